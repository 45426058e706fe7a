// The exit screen: its countdown, "直接退出", its shape and what does not
// stop it.
#include "shell/YDaoRu.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// m_programEnds counts calls of the replaced end-program handler.
class TestExitScreen : public QObject
{
    Q_OBJECT
    int m_programEnds = 0;

  private slots:
    void initTestCase()
    {
        // A real quit would end every later modal loop of this process.
        THDaoRu::endProgramHandler() = [this] { ++m_programEnds; };
    }
    // The handler is installed once for the whole run, so its count is reset before each test.
    void init() { m_programEnds = 0; }
    // The label starts at "8" and each ZiDongTimer call lowers it by one. The eighth call emits
    // ending, calls the handler once and stops the timer, leaving "1" on the label. Later ticks or
    // clicks must not end the program again.
    void countdownEndsTheProgramAtTheEighthTick()
    {
        THDaoRu d;
        QSignalSpy ending(&d, &THDaoRu::ending);
        QCOMPARE(d.DaoJiShi->text(), QStringLiteral("8"));
        QVERIFY(!d.ZiDong->isActive());
        d.startCountdown();
        QVERIFY(d.ZiDong->isActive());
        QCOMPARE(d.ZiDong->interval(), 1000);
        QCOMPARE(d.DaoJiShi->text(), QStringLiteral("8"));
        // After tick t the label reads 8 − t; after tick 3 it reads "5".
        for (int tick = 1; tick <= 7; ++tick) {
            d.ZiDongTimer();
            QCOMPARE(d.DaoJiShi->text(), QString::number(8 - tick));
            QCOMPARE(ending.count(), 0);
        }
        QCOMPARE(YDaoRu::s, 7);
        QCOMPARE(YDaoRu::s1, 1);
        d.ZiDongTimer();
        QCOMPARE(ending.count(), 1);
        QCOMPARE(m_programEnds, 1);
        QVERIFY(!d.ZiDong->isActive());
        QCOMPARE(d.DaoJiShi->text(), QStringLiteral("1"));
        // Nothing ends twice.
        d.ZiDongTimer();
        d.ZhiJieTuiChuClick();
        QCOMPARE(ending.count(), 1);
        QCOMPARE(m_programEnds, 1);
    }

    void directExitEndsAtOnce_data()
    {
        QTest::addColumn<int>("ticksBefore");
        QTest::newRow("at once") << 0;
        QTest::newRow("after three seconds") << 3;
        QTest::newRow("at the last number") << 7;
    }
    // Clicking "直接退出" ends the program at once, whatever the tick. The label keeps 8 −
    // ticksBefore, so "5" after three ticks. The fade is set to zero, but QTRY still waits for the
    // hide.
    void directExitEndsAtOnce()
    {
        QFETCH(int, ticksBefore);
        THDaoRu d;
        d.setFadeDuration(0);
        QSignalSpy ending(&d, &THDaoRu::ending);
        d.startCountdown();
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        for (int i = 0; i < ticksBefore; ++i)
            d.ZiDongTimer();
        QCOMPARE(d.ZhiJieTuiChu->text(), QStringLiteral("直接退出"));
        QCOMPARE(d.ZhiJieTuiChu->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(d.ZhiJieTuiChu, Qt::LeftButton);
        QCOMPARE(ending.count(), 1);
        QCOMPARE(m_programEnds, 1);
        QVERIFY(!d.ZiDong->isActive());
        QCOMPARE(d.DaoJiShi->text(), QString::number(8 - ticksBefore));
        QTRY_VERIFY(!d.isVisible());
    }

    void modalScreenReturnsWhenItEnds()
    {
        // Shown as the main window shows it: modally with the countdown
        // running; ending it lets the modal loop go.
        THDaoRu d;
        QSignalSpy ending(&d, &THDaoRu::ending);
        // Queued before exec() so that it runs inside the modal loop, where eight ticks end the
        // screen and let exec() return.
        QTimer::singleShot(0, &d, [&d] {
            for (int i = 0; i < 8; ++i)
                d.ZiDongTimer();
        });
        d.startCountdown();
        d.exec();
        QCOMPARE(ending.count(), 1);
        QCOMPARE(m_programEnds, 1);
        QVERIFY(!d.isVisible());
    }

    // For the 1158×658 screen, the centre (579,329) and a top-edge point 14 pixels from the left
    // are inside the mask, while all four corner pixels are outside.
    void shapeAndCaption()
    {
        THDaoRu d;
        QCOMPARE(d.windowTitle(), QStringLiteral("系统退出"));
        QCOMPARE(d.size(), QSize(1158, 658));
        QVERIFY(d.windowFlags() & Qt::FramelessWindowHint);
        const QRegion mask = d.mask();
        QVERIFY(!mask.isEmpty());
        QVERIFY(mask.contains(QPoint(579, 329)));
        QVERIFY(mask.contains(QPoint(14, 0)));
        for (const QPoint corner : {QPoint(0, 0), QPoint(1157, 0), QPoint(0, 657), QPoint(1157, 657)})
            QVERIFY(!mask.contains(corner));
    }

    // Dragging and Escape leave the countdown running. A close request ends the program once and
    // then hides the screen.
    void dragEscapeAndCloseAttempts()
    {
        THDaoRu d;
        d.setFadeDuration(0);
        QSignalSpy ending(&d, &THDaoRu::ending);
        d.startCountdown();
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // Dragging the background does not stop the countdown.
        QTest::mousePress(&d, Qt::LeftButton, {}, QPoint(300, 560));
        QTest::mouseRelease(&d, Qt::LeftButton, {}, QPoint(320, 560));
        QVERIFY(d.ZiDong->isActive());
        // Escape does not hide the screen while the countdown runs.
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(d.isVisible());
        QVERIFY(d.ZiDong->isActive());
        QCOMPARE(ending.count(), 0);
        // A close from the window system is taken as "直接退出".
        d.close();
        QCOMPARE(ending.count(), 1);
        QTRY_VERIFY(!d.isVisible());
    }
};

QTEST_MAIN(TestExitScreen)
#include "tst_exitscreen.moc"
