#include "shared/MessageWindows.h"

#include "shared/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <memory>

namespace velmo
{
namespace
{

MsgAnswer showBox(QWidget *parent, const MsgCall &call)
{
    QMessageBox box(parent);
    box.setWindowTitle(call.caption);
    box.setText(QString(call.text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    switch (call.icon) {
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
    if (call.yesNo) {
        box.setStandardButtons(call.cancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                           : QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否"));
        box.setDefaultButton(QMessageBox::Yes);
        if (call.cancel) {
            // Escape and the title bar's close button keep the unsaved work.
            box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
            box.setEscapeButton(QMessageBox::Cancel);
        }
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    }
    const int r = box.exec();
    if (!call.yesNo)
        return MsgAnswer::Ok;
    if (r == QMessageBox::Yes)
        return MsgAnswer::Yes;
    if (r == QMessageBox::No)
        return MsgAnswer::No;
    return call.cancel ? MsgAnswer::Cancel : MsgAnswer::No;
}

Msg::Progress progressBar(const QString &text, const QString &objectName)
{
    // The bar is made at the first report, and only in a program with windows.
    auto bar = std::make_shared<std::unique_ptr<QProgressDialog>>();
    return [bar, text, objectName](qint64 done, qint64 total) {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || total <= 0)
            return;
        if (!*bar) {
            *bar = std::make_unique<QProgressDialog>(text, QString(), 0, 1000);
            (*bar)->setObjectName(objectName);
            (*bar)->setWindowTitle(QStringLiteral("您好"));
            (*bar)->setWindowModality(Qt::ApplicationModal);
            (*bar)->setMinimumDuration(1500);
            (*bar)->setAutoClose(false);
        }
        (*bar)->setValue(int(done * 1000 / total));
    };
}

} // namespace

void installMessageWindows()
{
    Msg::setDisplay({showBox, progressBar});
}

} // namespace velmo
