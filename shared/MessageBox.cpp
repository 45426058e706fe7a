#include "shared/MessageBox.h"

#include "shared/TestSwitches.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

namespace velmo
{
namespace
{

Msg::Responder &responder()
{
    static Msg::Responder r;
    return r;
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

} // namespace

MsgAnswer Msg::show(QWidget *parent, const QString &text, MsgIcon icon, bool yesNo, const QString &caption)
{
    const MsgCall call{text, caption, icon, yesNo};
    if (responder())
        return responder()(call);
    if (logToFile(call))
        return yesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    switch (icon) {
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    if (yesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否"));
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    }
    const int r = box.exec();
    if (!yesNo)
        return MsgAnswer::Ok;
    return r == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
}

void Msg::error(QWidget *parent, const QString &text)
{
    const QString caption = QApplication::applicationDisplayName().isEmpty() ? QApplication::applicationName()
                                                                             : QApplication::applicationDisplayName();
    show(parent, text, MsgIcon::Error, false, caption);
}

void Msg::setResponder(Responder r)
{
    responder() = std::move(r);
}

} // namespace velmo
