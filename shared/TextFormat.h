#pragma once
// Dates and times travel as text: "yyyy-mm-dd", "hh:nn:ss", and both joined by
// one blank, whatever the machine's locale. Everything goes through here.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>

namespace velmo
{

QString formatDate(const QDate &d);          // 2017-08-18
QString formatTime(const QTime &t);          // 14:05:09
QString formatDateTime(const QDateTime &dt); // 2017-08-18 14:05:09
QString dateStamp(const QDate &d);           // 20170818
QDate parseDate(const QString &text);        // invalid QDate when not "yyyy-mm-dd"

// The one clock that proposals and time stamps read; tests may fix it.
struct Clock {
    static QDateTime now();
    static QDate today() { return now().date(); }
    static void setFixed(const QDateTime &dt); // an invalid QDateTime returns to the real clock
};

} // namespace velmo
