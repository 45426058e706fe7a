/*
 * Writes and reads dates and times with the C locale in fixed patterns, so the text never depends
 * on the machine's locale, and keeps one clock that a caller can pin to a fixed moment.
 */
#include "shared/TextFormat.h"

#include <QLocale>

namespace velmo
{
namespace
{
QDateTime g_fixed;
}

QString formatDate(const QDate &d)
{
    return QLocale::c().toString(d, QStringLiteral("yyyy-MM-dd"));
}

QString formatTime(const QTime &t)
{
    return QLocale::c().toString(t, QStringLiteral("HH:mm:ss"));
}

QString formatDateTime(const QDateTime &dt)
{
    return formatDate(dt.date()) + QLatin1Char(' ') + formatTime(dt.time());
}

QString dateStamp(const QDate &d)
{
    return QLocale::c().toString(d, QStringLiteral("yyyyMMdd"));
}

QDate parseDate(const QString &text)
{
    return QLocale::c().toDate(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
}

QDateTime Clock::now()
{
    // An invalid g_fixed, the default, falls through to the system clock; a valid one set by
    // setFixed makes every later now() and today() return that same moment.
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
}

void Clock::setFixed(const QDateTime &dt)
{
    g_fixed = dt;
}

} // namespace velmo
