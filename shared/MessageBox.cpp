#include "shared/MessageBox.h"

#include "shared/TestSwitches.h"

#include <QCoreApplication>
#include <QFile>

namespace velmo
{
namespace
{

Msg::Responder &responder()
{
    static Msg::Responder r;
    return r;
}

Msg::Display &display()
{
    static Msg::Display d;
    return d;
}

// A second process started by an end-to-end test has no person in front of
// it: the test copy of a program writes each box to a file and answers Yes.
bool logToFile(const MsgCall &call)
{
    const QString path = testswitch::messageLog();
    if (path.isEmpty())
        return false;
    QFile f(path);
    if (f.open(QIODevice::Append)) {
        QString line = call.text;
        line.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\r'), QLatin1String("\\r"));
        f.write((call.caption + QLatin1Char('\t') + line + QLatin1Char('\n')).toUtf8());
    }
    return true;
}

MsgAnswer answer(QWidget *parent, const MsgCall &call)
{
    if (responder())
        return responder()(call);
    if (logToFile(call))
        return call.yesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
    if (display().box)
        return display().box(parent, call);
    qWarning("%s: %s", qPrintable(call.caption), qPrintable(call.text));
    if (call.cancel)
        return MsgAnswer::Cancel;
    return call.yesNo ? MsgAnswer::No : MsgAnswer::Ok;
}

} // namespace

MsgAnswer Msg::show(QWidget *parent, const QString &text, MsgIcon icon, bool yesNo, const QString &caption)
{
    return answer(parent, MsgCall{text, caption, icon, yesNo, false});
}

MsgAnswer Msg::askSave(QWidget *parent, const QString &text, MsgIcon icon)
{
    const MsgAnswer a = answer(parent, MsgCall{text, QStringLiteral("您好"), icon, true, true});
    return a == MsgAnswer::Ok ? MsgAnswer::Cancel : a;
}

void Msg::error(QWidget *parent, const QString &text)
{
    // The programs set no display name: the caption is the program's name.
    show(parent, text, MsgIcon::Error, false, QCoreApplication::applicationName());
}

void Msg::setResponder(Responder r)
{
    responder() = std::move(r);
}

Msg::Progress Msg::progress(const QString &text, const QString &objectName)
{
    if (display().progress)
        return display().progress(text, objectName);
    return [](qint64, qint64) {};
}

void Msg::setDisplay(Display d)
{
    display() = std::move(d);
}

} // namespace velmo
