// The program's own message boxes, as shown on a screen: a dialog's title
// bar without minimise or maximise, wide enough for the whole caption, and
// in the middle of the screen for a window that cannot hold them.
#include "shared/MessageBox.h"
#include "shared/MessageWindows.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

class TstMessageWindows : public QObject
{
    Q_OBJECT
  private slots:
    void boxes_data();
    void boxes();
};

void TstMessageWindows::boxes_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("smallParent");
    QTest::newRow("您好, no window") << "您好" << false;
    QTest::newRow("long caption, in a strip at a corner") << "日志完整：操作日志未发现篡改的迹象" << true;
}

void TstMessageWindows::boxes()
{
    QFETCH(QString, caption);
    QFETCH(bool, smallParent);
    // Installed before each row's box is shown, because the test reads the title-bar flags and the
    // frame position of the box that Msg::show opens afterwards.
    velmo::installMessageWindows();
    QWidget strip;
    if (smallParent) {
        // The 346 by 40 strip is placed with its left edge 360 pixels in from the right of the
        // available area and its top 60 pixels above the bottom. That leaves a parent too small to
        // hold the box.
        strip.setFixedSize(346, 40);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        strip.move(screen.right() - 360, screen.bottom() - 60);
        strip.show();
    }
    Qt::WindowFlags flags;
    QRect at;
    int titleNeeds = 0;
    // Msg::show blocks in the box's modal loop, so this zero-delay timer fires only once the box
    // is up. It records the box's flags, frame and caption width, then clicks Ok to end the loop.
    // The captures by reference stay valid because show returns before this function does.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A failing QVERIFY here returns only from the lambda, so `at` stays invalid and the check
        // after show fails instead.
        QVERIFY(box);
        flags = box->windowFlags();
        at = box->frameGeometry();
        titleNeeds = box->fontMetrics().horizontalAdvance(caption);
        box->button(QMessageBox::Ok)->click();
    });
    velmo::Msg::show(smallParent ? &strip : nullptr, QStringLiteral("短"), velmo::MsgIcon::Information, false, caption);
    QVERIFY(at.isValid());
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(flags & Qt::WindowTitleHint);
    // The frame must be wider than the caption's own advance in the box's font plus a margin of
    // 100 pixels. The failure message prints the width it got.
    QVERIFY2(at.width() > titleNeeds + 100, qPrintable(QString::number(at.width())));
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // In both rows the box's centre lies within 4 pixels (Manhattan distance) of the available
    // screen's centre, whether there is no parent or only the small strip in the corner.
    QVERIFY2((at.center() - centre).manhattanLength() <= 4,
             qPrintable(QStringLiteral("%1,%2").arg(at.center().x()).arg(at.center().y())));
}

QTEST_MAIN(TstMessageWindows)
#include "tst_messagewindows.moc"
