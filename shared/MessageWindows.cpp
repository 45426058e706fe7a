#include "shared/MessageWindows.h"

#include "shared/MessageBox.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <memory>

namespace velmo
{
namespace
{

// A box is a dialog: a title and a close button, no minimise or maximise;
// wide enough for its whole caption; in the middle of its window, or of the
// screen where that window is too small to hold it (the generator's strip)
// or not shown.
void placeBox(QMessageBox &box, QWidget *parent)
{
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The title bar's buttons and margins take about this much beside the caption.
    const int captionWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(box.windowTitle()) +
                             box.fontMetrics().averageCharWidth() * 24;
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    box.adjustSize();
    QWidget *window = parent ? parent->window() : nullptr;
    QRect area;
    if (window && window->isVisible() && window->width() >= box.width() && window->height() >= box.height())
        area = window->frameGeometry();
    else if (QScreen *screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid()) {
        QRect frame(QPoint(), box.size());
        frame.moveCenter(area.center());
        box.move(frame.topLeft());
    }
}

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
    placeBox(box, parent);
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
