// The main window: date line, the records tab, the modal windows of the
// navigation column, the help document and web page, and the way out.
#include "ShellFixture.h"
#include "categories/YDangAnLeiBie.h"
#include "common/TestSupport.h"
#include "operators/YCaoZuoYuanGongXiangXi.h"
#include "operators/YGongXiXinXi.h"
#include "records/YDangAnGuanLi.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/Seams.h"
#include "shared/TextFormat.h"
#include "shared/tables/OperatorTable.h"
#include "shell/StartUp.h"
#include "shell/YDaoRu.h"
#include "shell/YDengLu.h"
#include "shell/YVelmoClien.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace velmo;
using velmo::test::ScriptedResponder;
using velmo::test::TestDb;

namespace
{
const QString kExitQuestion = QStringLiteral("是否退出Velmo心理档案管理系统，请注意保存相关信息");
}

class TestMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<THVelmoClient> m_win;
    QList<QUrl> m_opened;
    int m_programEnds = 0;

    THVelmoClient *makeWindow()
    {
        m_win = std::make_unique<THVelmoClient>();
        HVelmoClient = m_win.get();
        return m_win.get();
    }
    // Shown and past its show handler (no login window in these tests
    // unless one is set).
    THVelmoClient *shownWindow()
    {
        THVelmoClient *w = makeWindow();
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            qWarning("window not exposed");
        [&] { QTRY_VERIFY(!w->dateLine().isEmpty()); }();
        return w;
    }
    QToolButton *nav(const char *name) { return m_win->findChild<QToolButton *>(QLatin1String(name)); }

  private slots:
    void initTestCase()
    {
        // A real quit would end every later modal loop of this process.
        THDaoRu::endProgramHandler() = [this] { ++m_programEnds; };
        THDengLu::endProgramHandler() = [this] { ++m_programEnds; };
        QVERIFY(m_home.isValid());
        velmo::test::useHomeOf(m_home);
        // The date line must not depend on the language of the machine.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void cleanupTestCase()
    {
        // The lock lives in the temporary home, which goes before the statics.
        velmo::releaseSingleInstance();
    }

    void init()
    {
        m_db = std::make_unique<TestDb>();
        if (m_db->ok())
            m_db->installDataModule();
        m_opened.clear();
        m_programEnds = 0;
        Shell::hooks().openUrl = [this](const QUrl &u) {
            m_opened << u;
            return true;
        };
        Clock::setFixed(QDateTime(QDate(2017, 8, 18), QTime(14, 5, 9)));
    }

    void cleanup()
    {
        velmo::test::cancelModalActions();
        m_win.reset();
        HVelmoClient = nullptr;
        HDaoRu = nullptr;
        HDengLu = nullptr;
        HGongXiXinXi = nullptr;
        velmo::test::resetShellHooks();
        Clock::setFixed(QDateTime());
        InstallSettings::setCurrent(InstallSettings());
        m_db.reset();
    }

    void dateLineIsWrittenOnceAtShow_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("line");
        QTest::newRow("friday") << QDate(2017, 8, 18) << QStringLiteral("今天是：2017年08月18日    星期五");
        QTest::newRow("saturday") << QDate(2017, 8, 19) << QStringLiteral("今天是：2017年08月19日    星期六");
        QTest::newRow("sunday") << QDate(2017, 8, 20) << QStringLiteral("今天是：2017年08月20日    星期日");
        QTest::newRow("new year monday") << QDate(2024, 1, 1) << QStringLiteral("今天是：2024年01月01日    星期一");
    }
    void dateLineIsWrittenOnceAtShow()
    {
        VELMO_REQUIRE_DB(*m_db);
        QFETCH(QDate, day);
        QFETCH(QString, line);
        Clock::setFixed(QDateTime(day, QTime(23, 59, 59)));
        THVelmoClient *w = makeWindow();
        auto *label = w->findChild<QLabel *>(QStringLiteral("RiQi"));
        QVERIFY(label);
        QVERIFY(label->text().isEmpty());
        w->show();
        QTRY_COMPARE(label->text(), line);

        // The line stays as written, even when the window is shown again on
        // another day.
        Clock::setFixed(QDateTime(day.addDays(1), QTime(0, 0, 1)));
        w->hide();
        w->show();
        w->FormShow();
        QTest::qWait(20);
        QCOMPARE(label->text(), line);
    }

    void windowLayout()
    {
        VELMO_REQUIRE_DB(*m_db);
        THVelmoClient *w = shownWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("Velmo心理档案管理系统2.0"));
        QCOMPARE(w->findChild<QWidget *>(QStringLiteral("TopBand"))->height(), 111);
        QCOMPARE(w->findChild<QWidget *>(QStringLiteral("DaoHang"))->width(), 109);
        QCOMPARE(w->findChild<QWidget *>(QStringLiteral("BottomBar"))->height(), 31);
        QCOMPARE(w->PageControl1->count(), 1);
        QCOMPARE(w->PageControl1->tabText(0), QStringLiteral("欢迎使用"));
        const QStringList captions{
            QStringLiteral("咨询档案系统"), QStringLiteral("档案类别管理"),   QStringLiteral("操作员工管理"),
            QStringLiteral("公司基本信息"), QStringLiteral("数据备份与恢复"), QStringLiteral("软件使用说明"),
            QStringLiteral("退出")};
        QStringList shown;
        for (QToolButton *b : w->findChild<QWidget *>(QStringLiteral("DaoHang"))->findChildren<QToolButton *>())
            shown << b->text();
        QCOMPARE(shown, captions);
        QCOMPARE(w->Imag_ShuXing.size(), 3);
        for (const QIcon &icon : w->Imag_ShuXing)
            QVERIFY(!icon.pixmap(16, 16).isNull());
    }

    void recordsWindowOpensOneTabOnly()
    {
        VELMO_REQUIRE_DB(*m_db);
        ScriptedResponder msgs;
        THVelmoClient *w = shownWindow();
        QTabWidget *tabs = w->PageControl1;
        QTest::mouseClick(nav("Nav_ZiXunDangAn"), Qt::LeftButton);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->currentIndex(), 1);
        QCOMPARE(tabs->tabText(1), QStringLiteral("咨询档案系统"));
        QPointer<QWidget> records = w->hostedWindow(1);
        QVERIFY(qobject_cast<THDangAnGuanLi *>(records.data()));
        QVERIFY(records->isVisible());

        // A second choice brings the same tab to the front.
        tabs->setCurrentIndex(0);
        QTest::mouseClick(nav("Nav_ZiXunDangAn"), Qt::LeftButton);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->currentIndex(), 1);
        QCOMPARE(w->hostedWindow(1), records.data());

        // The welcome tab cannot be closed.
        QVERIFY(!tabs->tabBar()->tabButton(0, QTabBar::RightSide));
        emit tabs->tabCloseRequested(0);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("欢迎使用"));
    }

    void closedRecordsWindowTakesItsTabAndComesBackFresh_data()
    {
        QTest::addColumn<bool>("byTabButton");
        QTest::newRow("window closes itself") << false;
        QTest::newRow("close button of the tab") << true;
    }
    void closedRecordsWindowTakesItsTabAndComesBackFresh()
    {
        VELMO_REQUIRE_DB(*m_db);
        QFETCH(bool, byTabButton);
        ScriptedResponder msgs;
        THVelmoClient *w = shownWindow();
        QTabWidget *tabs = w->PageControl1;
        w->ZiXunDangAnClick();
        QPointer<QWidget> first = w->hostedWindow(1);
        QVERIFY(first);
        if (byTabButton)
            emit tabs->tabCloseRequested(1);
        else
            first->close();
        QTRY_VERIFY(first.isNull());
        QTRY_COMPARE(tabs->count(), 1);
        QCOMPARE(tabs->currentIndex(), 0);

        w->ZiXunDangAnClick();
        QCOMPARE(tabs->count(), 2);
        QPointer<QWidget> second = w->hostedWindow(1);
        QVERIFY(qobject_cast<THDangAnGuanLi *>(second.data()));
        QCOMPARE(tabs->currentIndex(), 1);
    }

    void pageAddFormHostsAnyWindowClass()
    {
        VELMO_REQUIRE_DB(*m_db);
        THVelmoClient *w = shownWindow();
        QWidget *mine = nullptr;
        QWidget *hosted = w->PageAddForm(mine, [] {
            auto *page = new QWidget;
            page->setWindowTitle(QStringLiteral("另一个窗口"));
            page->setMinimumSize(4000, 3000);
            return page;
        });
        QVERIFY(hosted);
        // A window larger than the screen scrolls inside its tab instead of
        // stretching the main window.
        QVERIFY(w->minimumSizeHint().width() < 2000);
        QVERIFY(w->minimumSizeHint().height() < 2000);
        QVERIFY(!mine);
        QCOMPARE(w->PageControl1->count(), 2);
        QCOMPARE(w->PageControl1->tabText(1), QStringLiteral("另一个窗口"));
        QCOMPARE(w->hostedWindow(w->PageControl1->currentIndex()), hosted);
        hosted->setWindowTitle(QStringLiteral("改名"));
        QCOMPARE(w->PageControl1->tabText(1), QStringLiteral("改名"));

        // A window that fails while being created reports it; nothing is added.
        ScriptedResponder msgs;
        QVERIFY(!w->PageAddForm(nullptr, []() -> QWidget * { throw DbError(QStringLiteral("连接已断开")); }));
        QCOMPARE(w->PageControl1->count(), 2);
        QCOMPARE(msgs.texts(), QStringList{QStringLiteral("连接已断开")});
    }

    void modalWindowsOpenAsFreshInstances()
    {
        VELMO_REQUIRE_DB(*m_db);
        ScriptedResponder msgs;
        OperatorTable::insert(*TData->Adata(), {{QStringLiteral("I_YuanGongID"), QStringLiteral("CZ001")},
                                                {QStringLiteral("C_XingMing"), QStringLiteral("王老师")}});
        THVelmoClient *w = shownWindow();
        w->I_YuanGongID = QStringLiteral("CZ001");
        w->C_XingMing = QStringLiteral("王老师");

        QString mode;
        bool wasOperatorWindow = false;
        velmo::test::whenModal([&](QWidget *m) {
            auto *op = qobject_cast<THCaoZuoYuanGongXiangXi *>(m);
            wasOperatorWindow = op;
            if (op)
                mode = op->Var_GongNeng;
            static_cast<QDialog *>(m)->reject();
        });
        QTest::mouseClick(nav("Nav_CaoZuoYuanGong"), Qt::LeftButton);
        QVERIFY(wasOperatorWindow);
        QCOMPARE(mode, QStringLiteral("2"));
        QVERIFY(w->findChildren<THCaoZuoYuanGongXiangXi *>().isEmpty());

        // The category window: the global names the open one, and afterwards
        // no destroyed window.
        auto *startUpInstance = new THDangAnLeiBie(w);
        HDangAnLeiBie = startUpInstance;
        THDangAnLeiBie *whileOpen = nullptr;
        QWidget *shownModal = nullptr;
        velmo::test::whenModal([&](QWidget *m) {
            shownModal = m;
            whileOpen = HDangAnLeiBie;
            static_cast<QDialog *>(m)->reject();
        });
        QTest::mouseClick(nav("Nav_DangAnLeiBie"), Qt::LeftButton);
        QVERIFY(whileOpen);
        QVERIFY(whileOpen != startUpInstance);
        QCOMPARE(static_cast<QWidget *>(whileOpen), shownModal);
        QCOMPARE(HDangAnLeiBie, startUpInstance);
        QCOMPARE(w->findChildren<THDangAnLeiBie *>().size(), 1);

        // The company window is the one created at start-up.
        HGongXiXinXi = new THGongXiXinXi(w);
        QWidget *company = nullptr;
        velmo::test::whenModal([&](QWidget *m) {
            company = m;
            static_cast<QDialog *>(m)->reject();
        });
        QTest::mouseClick(nav("Nav_GongSiXinXi"), Qt::LeftButton);
        QCOMPARE(company, static_cast<QWidget *>(HGongXiXinXi));
    }

    void helpDocumentAndWebPage()
    {
        VELMO_REQUIRE_DB(*m_db);
        InstallSettings s;
        s.webAddress = QStringLiteral("https://counselling.example.net/velmo/");
        InstallSettings::setCurrent(s);
        THVelmoClient *w = shownWindow();
        QTest::mouseClick(nav("Nav_ShiYongShuoMing"), Qt::LeftButton);
        QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("WangYe")), Qt::LeftButton);
        QCOMPARE(m_opened.size(), 2);
        QVERIFY(m_opened[0].isLocalFile());
        const QString help = m_opened[0].toLocalFile();
        QCOMPARE(help, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("使用说明书.html")));
        QCOMPARE(m_opened[1], QUrl(QStringLiteral("https://counselling.example.net/velmo/")));

        // The document is delivered beside the programs and is a manual.
        QFile f(help);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(help));
        const QString text = QString::fromUtf8(f.readAll());
        for (const char *topic : {"登录", "咨询档案系统", "档案类别管理", "操作员工管理", "公司基本信息", "打印", "退出"})
            QVERIFY2(text.contains(QString::fromUtf8(topic)), topic);
    }

    void noToTheExitQuestionKeepsEverything_data()
    {
        QTest::addColumn<bool>("byCloseButton");
        QTest::newRow("close button") << true;
        QTest::newRow("exit entry") << false;
    }
    void noToTheExitQuestionKeepsEverything()
    {
        VELMO_REQUIRE_DB(*m_db);
        QFETCH(bool, byCloseButton);
        ScriptedResponder msgs;
        THVelmoClient *w = shownWindow();
        w->ZiXunDangAnClick();
        HDaoRu = new THDaoRu(w);
        const QRect before = w->geometry();
        msgs.answerNo();
        if (byCloseButton)
            QVERIFY(!w->close());
        else
            QTest::mouseClick(nav("Nav_TuiChu"), Qt::LeftButton);
        QCOMPARE(msgs.calls().size(), 1);
        QCOMPARE(msgs.calls()[0].text, kExitQuestion);
        QCOMPARE(msgs.calls()[0].caption, QStringLiteral("您好"));
        QCOMPARE(msgs.calls()[0].icon, MsgIcon::Question);
        QVERIFY(msgs.calls()[0].yesNo);
        QVERIFY(w->isVisible());
        QCOMPARE(w->geometry(), before);
        QCOMPARE(w->windowOpacity(), 1.0);
        QCOMPARE(w->PageControl1->count(), 2);
        QVERIFY(!HDaoRu->isVisible());
        QVERIFY(!HDaoRu->ZiDong->isActive());

        // Asked again at the next attempt.
        msgs.answerNo();
        QVERIFY(!w->close());
        QCOMPARE(msgs.calls().size(), 2);
    }

    void yesShowsTheExitScreenThatEndsTheProgram_data()
    {
        QTest::addColumn<bool>("byCloseButton");
        QTest::newRow("close button") << true;
        QTest::newRow("exit entry") << false;
    }
    void yesShowsTheExitScreenThatEndsTheProgram()
    {
        VELMO_REQUIRE_DB(*m_db);
        QFETCH(bool, byCloseButton);
        ScriptedResponder msgs;
        THVelmoClient *w = shownWindow();
        HDaoRu = new THDaoRu(w);
        HDaoRu->setFadeDuration(0);
        QSignalSpy ending(HDaoRu, &THDaoRu::ending);
        bool countdownRan = false;
        QString shownNumber;
        velmo::test::whenModal(
            [&](QWidget *m) {
                countdownRan = m == HDaoRu && HDaoRu->ZiDong->isActive();
                shownNumber = HDaoRu->DaoJiShi->text();
                QTest::mouseClick(HDaoRu->ZhiJieTuiChu, Qt::LeftButton);
            },
            w);
        msgs.answerYes();
        if (byCloseButton)
            QVERIFY(w->close());
        else
            QTest::mouseClick(nav("Nav_TuiChu"), Qt::LeftButton);
        QVERIFY(countdownRan);
        QCOMPARE(shownNumber, QStringLiteral("8"));
        QCOMPARE(ending.count(), 1);
        QCOMPARE(m_programEnds, 1);
        QCOMPARE(msgs.texts(), QStringList{kExitQuestion});
        // The main window went away, and a later close does not ask again.
        QTRY_VERIFY(!w->isVisible());
        QVERIFY(w->close());
        QCOMPARE(msgs.calls().size(), 1);
    }

    void withoutLoginTheProgramEndsWithoutTheQuestion_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("login failed or left") << false;
        QTest::newRow("logged in") << true;
    }
    void withoutLoginTheProgramEndsWithoutTheQuestion()
    {
        VELMO_REQUIRE_DB(*m_db);
        QFETCH(bool, loggedIn);
        ScriptedResponder msgs;
        THVelmoClient *w = makeWindow();
        HDengLu = new THDengLu(w);
        HDengLu->setFadeDuration(0);
        bool loginShownOverDate = false;
        velmo::test::whenModal(
            [&](QWidget *m) {
                loginShownOverDate = m == HDengLu && !w->dateLine().isEmpty();
                HDengLu->done(loggedIn ? QDialog::Accepted : QDialog::Rejected);
            },
            w);
        w->show();
        QTRY_VERIFY(loginShownOverDate);
        QTRY_VERIFY(!HDengLu->isVisible());
        msgs.clear();
        msgs.answerNo();
        if (loggedIn) {
            QVERIFY(!w->close());
            QCOMPARE(msgs.texts(), QStringList{kExitQuestion});
        } else {
            QVERIFY(w->close());
            QVERIFY(msgs.texts().isEmpty());
        }
        QCOMPARE(m_programEnds, loggedIn ? 0 : 1);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
