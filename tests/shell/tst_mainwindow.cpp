// The main window: date line, the records tab, the modal windows of the
// navigation column, the help document and web page, and the way out.
#include "MainWindowDriver.h"
#include "SampleRecord.h"
#include "ShellFixture.h"
#include "audit/YCaoZuoRiZhi.h"
#include "categories/TreeIcons.h"
#include "categories/YDangAnLeiBie.h"
#include "common/TestSupport.h"
#include "operators/YCaoZuoYuanGongXiangXi.h"
#include "operators/YGongXiXinXi.h"
#include "records/ElidedLabel.h"
#include "records/RecordsUnit.h"
#include "records/RecordsWindowDriver.h"
#include "records/YDangAnGuanLi.h"
#include "records/editor/NewRecordEditor.h"
#include "records/editor/RecordDetailEditor.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/LoginIdentity.h"
#include "shared/Schema.h"
#include "shared/Seams.h"
#include "shared/TextFormat.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordTable.h"
#include "shell/StartUp.h"
#include "shell/YDaoRu.h"
#include "shell/YDengLu.h"
#include "shell/YVelmoClien.h"

#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

using namespace velmo;
using velmo::test::MainWindowDriver;
using velmo::test::RecordsWindowDriver;
using velmo::test::ScriptedResponder;
using velmo::test::TestDb;

namespace
{
// Message texts are compared verbatim, so the exit question must match what the main window asks
// character for character; any change to its wording has to be made here too.
const QString kExitQuestion = QStringLiteral("是否退出Velmo心理档案管理系统，请注意保存相关信息");
// The records window's own way out asks this question first. Every path that ends in the editor's
// questions passes through it, whether the user starts from the tab or from the program.
const QString kRecordsQuestion = QStringLiteral("是否确定退出咨询档案系统");
// An open editor that holds unsaved text asks this question. The tests branch here on Yes, No and
// Cancel, and each answer decides what is stored and what stays open.
const QString kSaveBeforeLeaving = QStringLiteral("退出前是否保存当前咨询档案");
// recordsWithTypedText types this narrative into an editor. Tests then look for it among the
// stored narratives to tell whether a save reached the database.
const QString kTyped = QStringLiteral("来访者今天谈到了考试前的紧张。");
} // namespace

// Each test function gets a fresh TestDb and a fresh main window through init and cleanup. The
// shell globals it assigns (HVelmoClient, HDaoRu, HDengLu, HGongXiXinXi) are put back to null in
// cleanup.
class TestMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // The database is recreated in init. Cleanup drops it last, after the windows that use it.
    std::unique_ptr<TestDb> m_db;
    // m_win owns the window under test. The exit screen and login window that tests create are
    // parented to it, so they go with it.
    std::unique_ptr<THVelmoClient> m_win;
    std::unique_ptr<MainWindowDriver> m_main;
    // Every URL passed to the openUrl hook that init installs lands here, in click order; nothing
    // is really opened.
    QList<QUrl> m_opened;
    // This counts the calls of the end-program handlers installed in initTestCase, which stand in
    // for the real quit. Init resets it to zero before each test.
    int m_programEnds = 0;

    // The window is built but not shown, so a test can inspect it before the show handler runs or
    // attach a login window first.
    THVelmoClient *makeWindow()
    {
        // The driver is released before m_win is reassigned, so it never outlives the window it
        // points into.
        m_main.reset();
        m_win = std::make_unique<THVelmoClient>();
        m_main = std::make_unique<MainWindowDriver>(m_win.get());
        // Code that reaches the main window through the global sees this instance. Cleanup clears
        // it again.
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
        // QTRY_VERIFY returns from the enclosing function on failure, which cannot compile in a
        // function returning a pointer. The void lambda gives the macro a place to return to,
        // while the failure is still recorded.
        [&] { QTRY_VERIFY(!w->dateLine().isEmpty()); }();
        return w;
    }
    // Shown, with an exit screen that fades at once.
    THVelmoClient *shownWindowWithExitScreen()
    {
        THVelmoClient *w = shownWindow();
        // The exit screen is a child of the window, so it is destroyed with m_win. A fade of zero
        // keeps the test from waiting out an animation.
        HDaoRu = new THDaoRu(w);
        HDaoRu->setFadeDuration(0);
        return w;
    }
    // The lookup is by object name among the current window's children.
    QToolButton *nav(const char *name) { return m_win->findChild<QToolButton *>(QLatin1String(name)); }

    // The records tab with an editor open and text typed that is not stored:
    // a new record ("new"), or a stored record being modified ("modify").
    // Without a counsellor the editor's own checks keep it open.
    THDangAnGuanLi *recordsWithTypedText(const QString &editor, bool withCounsellor)
    {
        // Records are opened and written by the practice's administrator.
        velmo::test::logInAsAdministrator();
        // This is the sample record. Its narrative is the first entry of every expected stored
        // list.
        velmo::test::insertSampleRecord();
        m_win->ZiXunDangAnClick();
        // Index 1 is the records tab, because index 0 is always the welcome tab.
        auto *rec = qobject_cast<THDangAnGuanLi *>(m_win->hostedWindow(1));
        const RecordsWindowDriver records(rec);
        TRecordEditorBase *ed = nullptr;
        // "new" opens the empty editor and "modify" opens the detail editor on the stored sample
        // record.
        if (editor == QLatin1String("new")) {
            records.newButton->click();
            ed = records.newEditor;
            // A category text and the static C_BuMenID are filled in. With them set, the data rows
            // expect a save to succeed whenever a counsellor is given.
            ed->paper()->category->setText(QStringLiteral("学业"));
            YDangAnGuanLi::C_BuMenID = QStringLiteral("1");
        } else {
            // Row 0 is the sample record. A successful modify therefore replaces its narrative,
            // which is why those rows expect only kTyped stored.
            records.selectRow(0);
            records.modifyButton->click();
            ed = records.detail;
        }
        // An empty counsellor is what the rows rely on to make the editor's own check refuse the
        // save.
        ed->paper()->counsellor->setText(withCounsellor ? QStringLiteral("王老师") : QString());
        // The text is typed but never saved. The tab-close test checks first that the records
        // window reports itself modified.
        ed->paper()->narrative()->setPlainText(kTyped);
        return rec;
    }
    // The narratives stored, by record number.
    QStringList storedNarratives()
    {
        QStringList l;
        // The first number is the sample record's and the second is the one the expected lists
        // give a newly saved record. A number that is not found is skipped, so the length of the
        // list shows how many of the two exist.
        for (const QString &n : {QStringLiteral("2017081801"), QStringLiteral("2017081802")}) {
            bool found = false;
            // byNumber reports through found whether the number exists, rather than through the
            // returned row.
            const Row r = RecordTable::byNumber(db(), n, &found);
            if (found)
                l << r.text(RecordTable::col::C_JianYaoXuShu);
        }
        return l;
    }

  private slots:
    void initTestCase()
    {
        // A real quit would end every later modal loop of this process.
        THDaoRu::endProgramHandler() = [this] { ++m_programEnds; };
        THDengLu::endProgramHandler() = [this] { ++m_programEnds; };
        // The temporary home must exist before anything is redirected into it.
        QVERIFY(m_home.isValid());
        // The single-instance lock released in cleanupTestCase lives under this home.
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
        // The data module is installed only when the database opened. Each test then checks the
        // database again with VELMO_REQUIRE_DB.
        m_db = std::make_unique<TestDb>();
        if (m_db->ok())
            m_db->installDataModule();
        m_opened.clear();
        m_programEnds = 0;
        // The hook records the URL and reports success. helpDocumentOrWebPageThatCannotBeOpened
        // swaps it for one that always reports failure.
        Shell::hooks().openUrl = [this](const QUrl &u) {
            m_opened << u;
            return true;
        };
        // Every test starts at the same fixed moment, and dateLineIsWrittenOnceAtShow overrides it
        // row by row. A fixed clock keeps the date line and anything else read from the clock
        // repeatable.
        Clock::setFixed(QDateTime(QDate(2017, 8, 18), QTime(14, 5, 9)));
    }

    void cleanup()
    {
        // Modal actions are cancelled first, while the windows they might act on still exist.
        velmo::test::cancelModalActions();
        // The driver goes before the window it wraps.
        m_main.reset();
        m_win.reset();
        HVelmoClient = nullptr;
        // HDaoRu, HDengLu and HGongXiXinXi were created as children of the main window and died
        // with it. Nulling them keeps later tests from reaching freed objects.
        HDaoRu = nullptr;
        HDengLu = nullptr;
        HGongXiXinXi = nullptr;
        velmo::test::resetShellHooks();
        Clock::setFixed(QDateTime());
        InstallSettings::setCurrent(InstallSettings());
        // The database goes last, once no window can use it.
        m_db.reset();
    }

    void dateLineIsWrittenOnceAtShow_data()
    {
        // Each row pairs a day with the exact expected line. The default locale is German, so a
        // weekday name taken from the locale instead of the program's own table would fail these
        // rows.
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("line");
        QTest::newRow("friday") << QDate(2017, 8, 18) << QStringLiteral("今天是：2017年08月18日    星期五");
        QTest::newRow("saturday") << QDate(2017, 8, 19) << QStringLiteral("今天是：2017年08月19日    星期六");
        QTest::newRow("sunday") << QDate(2017, 8, 20) << QStringLiteral("今天是：2017年08月20日    星期日");
        // A year's first day falling on a Monday checks both the month and day padding and the
        // start of the weekday table.
        QTest::newRow("new year monday") << QDate(2024, 1, 1) << QStringLiteral("今天是：2024年01月01日    星期一");
    }
    void dateLineIsWrittenOnceAtShow()
    {
        VELMO_REQUIRE_DB(*m_db);
        QFETCH(QDate, day);
        QFETCH(QString, line);
        // The clock sits one second before midnight. When the clock is moved past midnight below,
        // it lands on a different day.
        Clock::setFixed(QDateTime(day, QTime(23, 59, 59)));
        THVelmoClient *w = makeWindow();
        auto *label = w->findChild<QLabel *>(QStringLiteral("RiQi"));
        QVERIFY(label);
        // The label is still empty before show, which proves the text is written by the show
        // handler and not the constructor.
        QVERIFY(label->text().isEmpty());
        w->show();
        QTRY_COMPARE(label->text(), line);

        // The line stays as written, even when the window is shown again on
        // another day.
        Clock::setFixed(QDateTime(day.addDays(1), QTime(0, 0, 1)));
        w->hide();
        w->show();
        // FormShow is called directly as well as through hide and show, so neither path may
        // rewrite the line.
        w->FormShow();
        // The wait lets any queued update run before the label is compared.
        QTest::qWait(20);
        QCOMPARE(label->text(), line);
    }

    void windowLayout()
    {
        VELMO_REQUIRE_DB(*m_db);
        THVelmoClient *w = shownWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("Velmo心理档案管理系统2.0"));
        // The band, navigation column and bottom bar have fixed pixel sizes, and the fit check
        // below depends on these numbers.
        QCOMPARE(w->findChild<QWidget *>(QStringLiteral("TopBand"))->height(), 111);
        QCOMPARE(w->findChild<QWidget *>(QStringLiteral("DaoHang"))->width(), 109);
        QCOMPARE(w->findChild<QWidget *>(QStringLiteral("BottomBar"))->height(), 31);
        QCOMPARE(m_main->tabCount(), 1);
        QCOMPARE(m_main->tabText(0), QStringLiteral("欢迎使用"));
        const QStringList captions{QStringLiteral("咨询档案系统"),   QStringLiteral("档案类别管理"),
                                   QStringLiteral("操作员工管理"),   QStringLiteral("公司基本信息"),
                                   QStringLiteral("数据备份与恢复"), QStringLiteral("操作日志"),
                                   QStringLiteral("软件使用说明"),   QStringLiteral("退出")};
        QStringList shown;
        // findChildren returns the buttons in creation order, so this comparison also fixes the
        // order of the column.
        for (QToolButton *b : w->findChild<QWidget *>(QStringLiteral("DaoHang"))->findChildren<QToolButton *>())
            shown << b->text();
        QCOMPARE(shown, captions);
        // All eight fit a 768-pixel screen, with 70 pixels for the title bar
        // and a desktop panel, beside the top band and the bottom bar.
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("DaoHang"))->minimumSizeHint().height() <= 768 - 70 - 111 - 31);
        // There must be exactly three tree icons, and each must give a non-null 16×16 pixmap, so a
        // missing resource fails here.
        QCOMPARE(dirtree::treeIcons().size(), 3);
        for (const QIcon &icon : dirtree::treeIcons())
            QVERIFY(!icon.pixmap(16, 16).isNull());
    }

    void recordsWindowOpensOneTabOnly()
    {
        VELMO_REQUIRE_DB(*m_db);
        // The scripted responder catches message boxes so that none can block the test.
        ScriptedResponder msgs;
        THVelmoClient *w = shownWindow();
        QTabWidget *tabs = m_main->tabs;
        QTest::mouseClick(nav("Nav_ZiXunDangAn"), Qt::LeftButton);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->currentIndex(), 1);
        QCOMPARE(tabs->tabText(1), QStringLiteral("咨询档案系统"));
        // A QPointer turns null if the window is destroyed, so the later comparison also shows
        // that the same instance survived.
        QPointer<QWidget> records = w->hostedWindow(1);
        QVERIFY(qobject_cast<THDangAnGuanLi *>(records.data()));
        QVERIFY(records->isVisible());

        // A second choice brings the same tab to the front.
        tabs->setCurrentIndex(0);
        QTest::mouseClick(nav("Nav_ZiXunDangAn"), Qt::LeftButton);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->currentIndex(), 1);
        // A second click brings the hosted widget forward and creates no new one.
        QCOMPARE(w->hostedWindow(1), records.data());

        // The welcome tab cannot be closed.
        QVERIFY(!tabs->tabBar()->tabButton(0, QTabBar::RightSide));
        emit tabs->tabCloseRequested(0);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("欢迎使用"));
    }

    void logWindowOpensOneTabOnly()
    {
        VELMO_REQUIRE_DB(*m_db);
        ScriptedResponder msgs;
        THVelmoClient *w = shownWindow();
        // The log is the administrator's: the practice's first account.
        OperatorTable::insert(*TData->Adata(), {{OperatorTable::col::C_XingMing, QStringLiteral("王老师")}});
        velmo::loginIdentity().I_YuanGongID = QStringLiteral("CZ001");
        QTest::mouseClick(nav("Nav_CaoZuoRiZhi"), Qt::LeftButton);
        QCOMPARE(m_main->tabCount(), 2);
        QCOMPARE(m_main->tabText(1), QStringLiteral("操作日志"));
        QVERIFY(qobject_cast<THCaoZuoRiZhi *>(w->hostedWindow(1)));
        // Another tab is shown first, so the second click must bring the existing log tab forward
        // and not add a third.
        m_main->showTab(0);
        QTest::mouseClick(nav("Nav_CaoZuoRiZhi"), Qt::LeftButton);
        QCOMPARE(m_main->tabCount(), 2);
        QCOMPARE(m_main->currentTab(), 1);
        // Its tab's close button frees it, and the tab goes.
        QPointer<QWidget> log = w->hostedWindow(1);
        // Emitting tabCloseRequested takes the same path as the tab's close button.
        emit m_main->tabs->tabCloseRequested(1);
        // QTRY waits for the event loop, because the window may be freed only after control
        // returns to it.
        QTRY_VERIFY(log.isNull());
        QTRY_COMPARE(m_main->tabCount(), 1);
        // Neither opening nor closing the log may show any message.
        QVERIFY(msgs.texts().isEmpty());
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
        QTabWidget *tabs = m_main->tabs;
        w->ZiXunDangAnClick();
        QPointer<QWidget> first = w->hostedWindow(1);
        QVERIFY(first);
        // One row closes through the tab's close request and the other closes the hosted window
        // itself. Both must free the window and remove its tab.
        if (byTabButton)
            emit tabs->tabCloseRequested(1);
        else
            first->close();
        // The window must actually be destroyed and not just hidden, so that the next click builds
        // a new one.
        QTRY_VERIFY(first.isNull());
        QTRY_COMPARE(tabs->count(), 1);
        QCOMPARE(tabs->currentIndex(), 0);

        // Reopening after a close adds tab 1 again with a new records window, which becomes
        // current.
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
        // The factory runs because mine is null, and mine is still null afterwards, as checked
        // below.
        QWidget *hosted = w->PageAddForm(mine, [] {
            auto *page = new QWidget;
            page->setWindowTitle(QStringLiteral("另一个窗口"));
            // A minimum size of 4000×3000 is larger than any screen.
            page->setMinimumSize(4000, 3000);
            return page;
        });
        QVERIFY(hosted);
        // A window larger than the screen scrolls inside its tab instead of
        // stretching the main window.
        QVERIFY(w->minimumSizeHint().width() < 2000);
        QVERIFY(w->minimumSizeHint().height() < 2000);
        QVERIFY(!mine);
        QCOMPARE(m_main->tabCount(), 2);
        QCOMPARE(m_main->tabText(1), QStringLiteral("另一个窗口"));
        QCOMPARE(w->hostedWindow(m_main->currentTab()), hosted);
        // The tab text follows later windowTitle changes of the hosted widget, not just the title
        // at insertion.
        hosted->setWindowTitle(QStringLiteral("改名"));
        QCOMPARE(m_main->tabText(1), QStringLiteral("改名"));

        // A window that fails while being created reports it; nothing is added.
        ScriptedResponder msgs;
        // When the factory throws DbError, PageAddForm returns null, no tab is added, and the
        // error's text is the only message shown.
        QVERIFY(!w->PageAddForm(nullptr, []() -> QWidget * { throw DbError(QStringLiteral("连接已断开")); }));
        QCOMPARE(m_main->tabCount(), 2);
        QCOMPARE(msgs.texts(), QStringList{QStringLiteral("连接已断开")});
    }

    void modalWindowsOpenAsFreshInstances()
    {
        VELMO_REQUIRE_DB(*m_db);
        ScriptedResponder msgs;
        // The operator row and the login identity share the ID CZ001, so the operator window opens
        // on an existing account.
        OperatorTable::insert(*TData->Adata(), {{OperatorTable::col::I_YuanGongID, QStringLiteral("CZ001")},
                                                {OperatorTable::col::C_XingMing, QStringLiteral("王老师")}});
        THVelmoClient *w = shownWindow();
        velmo::loginIdentity().I_YuanGongID = QStringLiteral("CZ001");
        velmo::loginIdentity().C_XingMing = QStringLiteral("王老师");

        QString mode;
        bool wasOperatorWindow = false;
        // The callback receives each modal window as it opens and rejects it, so its exec returns
        // and the click completes.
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
        // No operator window remains a child after the click, so each click creates its own window
        // and frees it.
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
        // While the modal runs, the global points at a new window and not the start-up one.
        QVERIFY(whileOpen != startUpInstance);
        QCOMPARE(static_cast<QWidget *>(whileOpen), shownModal);
        // Once the modal closes, the global is restored to the start-up instance, so it never
        // names a destroyed window.
        QCOMPARE(HDangAnLeiBie, startUpInstance);
        // Only the start-up instance remains among the children.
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
        // The help document is opened first and the web page second, matching the click order.
        QCOMPARE(m_opened.size(), 2);
        QVERIFY(m_opened[0].isLocalFile());
        const QString help = m_opened[0].toLocalFile();
        // The help document is expected beside the executable, as a local file URL.
        QCOMPARE(help, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("使用说明书.html")));
        QCOMPARE(m_opened[1], QUrl(QStringLiteral("https://counselling.example.net/velmo/")));

        // No address set (the default): the icon says so, in one message, and opens nothing.
        for (const QString &none : {QString(), QStringLiteral("   ")}) {
            s.webAddress = none;
            InstallSettings::setCurrent(s);
            ScriptedResponder msgs;
            QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("WangYe")), Qt::LeftButton);
            QCOMPARE(msgs.texts(), QStringList{QStringLiteral("当前系统未设置产品网页地址，请在安装设置中填写")});
            QCOMPARE(msgs.calls()[0].caption, QStringLiteral("您好"));
            QCOMPARE(msgs.calls()[0].icon, MsgIcon::Information);
            // Still two URLs: a missing address adds nothing to m_opened.
            QCOMPARE(m_opened.size(), 2);
        }
        // A default-constructed InstallSettings has an empty web address, so a fresh installation
        // falls into the case above.
        QVERIFY(InstallSettings().webAddress.isEmpty());

        // The document is delivered beside the programs and is a manual.
        QFile f(help);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(help));
        const QString text = QString::fromUtf8(f.readAll());
        // Each topic is decoded from UTF-8 and must occur somewhere in the document's text.
        for (const char *topic : {"登录", "咨询档案系统", "档案类别管理", "操作员工管理", "公司基本信息", "打印", "退出"})
            QVERIFY2(text.contains(QString::fromUtf8(topic)), topic);
    }

    void helpDocumentOrWebPageThatCannotBeOpened()
    {
        VELMO_REQUIRE_DB(*m_db);
        InstallSettings s;
        s.webAddress = QStringLiteral("https://counselling.example.net/velmo/");
        InstallSettings::setCurrent(s);
        // With every open failing, each click gives one warning, and the text carries the path or
        // address that failed, in click order.
        Shell::hooks().openUrl = [](const QUrl &) { return false; };
        ScriptedResponder msgs;
        THVelmoClient *w = shownWindow();
        QTest::mouseClick(nav("Nav_ShiYongShuoMing"), Qt::LeftButton);
        QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("WangYe")), Qt::LeftButton);
        QCOMPARE(msgs.texts(),
                 QStringList({QStringLiteral("无法打开使用说明书：%1")
                                  .arg(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("使用说明书.html"))),
                              QStringLiteral("无法打开网页：https://counselling.example.net/velmo/")}));
        for (const MsgCall &c : msgs.calls())
            QCOMPARE(c.icon, MsgIcon::Warning);
    }

    void sharedRecordNumbersAreToldAfterLogin_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("logged in") << true;
        QTest::newRow("login failed or left") << false;
    }
    void sharedRecordNumbersAreToldAfterLogin()
    {
        // A database of the first version, where two records share each of two numbers.
        VELMO_REQUIRE_DB(*m_db);
        QFETCH(bool, loggedIn);
        {
            // The raw connection lives only inside this block, which ends before installDataModule
            // is called again.
            auto c = m_db->connect();
            // Every table is dropped and then rebuilt at schema version 1, which accepts repeated
            // record numbers.
            for (const QString &t : {QStringLiteral("VelmoSchema"), tbl::Company, tbl::Operator, tbl::Record, tbl::TempRecord,
                                     tbl::Dir, tbl::Generation})
                c->exec(QStringLiteral("DROP TABLE %1").arg(t));
            ensureSchema(*c, 1);
            // Five inserts: 01 twice, 02 once and 03 twice. That gives two repeated numbers, 01
            // and 03, and five rows in all.
            for (const char *n : {"2017081801", "2017081801", "2017081802", "2017081803", "2017081803"})
                c->exec(QStringLiteral("INSERT INTO %1 (I_BianBho) VALUES (?)").arg(tbl::Record), {QString::fromLatin1(n)});
        }
        // The upgrade is backed up first, into a folder of this test's own.
        InstallSettings settings;
        // The backup folder sits inside the temporary home, so the upgrade's backup leaves nothing
        // outside the test.
        settings.backupFolder = m_home.filePath(QStringLiteral("Backup"));
        InstallSettings::setCurrent(settings);
        m_db->installDataModule();
        // Each repeated number is listed once, here in ascending order, and a number that occurs
        // once (02) is left out.
        QCOMPARE(TData->duplicateNumbers(), QStringList({QStringLiteral("2017081801"), QStringLiteral("2017081803")}));
        ScriptedResponder msgs;
        THVelmoClient *w = makeWindow();
        HDengLu = new THDengLu(w);
        HDengLu->setFadeDuration(0);
        // The login window is accepted or rejected as soon as it opens, according to the row.
        velmo::test::whenModal([&](QWidget *) { HDengLu->done(loggedIn ? QDialog::Accepted : QDialog::Rejected); }, w);
        w->show();
        QTRY_VERIFY(!w->dateLine().isEmpty());
        QTRY_VERIFY(!HDengLu->isVisible());
        // The 50 ms wait gives a message that is queued after login time to appear before
        // counting.
        QTest::qWait(50);
        // The expected text is built by the same function the program uses, so only its content is
        // checked below.
        const QString told = velmo::duplicateNumbersMessage(TData->duplicateNumbers());
        QVERIFY(told.contains(QStringLiteral("2017081801、2017081803")));
        // The message is told once after a successful login and never after a failed one.
        QCOMPARE(msgs.texts().count(told), loggedIn ? 1 : 0);
        if (loggedIn)
            QCOMPARE(msgs.calls().at(msgs.texts().indexOf(told)).icon, MsgIcon::Warning);
        // Every record is still there.
        QCOMPARE(TData->Adata()->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tbl::Record)), 5);
        if (!loggedIn)
            return;
        msgs.clear();
        msgs.answerNo();
        // After a successful login, closing asks the exit question. A No keeps the window open, so
        // close returns false and cleanup destroys it.
        QVERIFY(!w->close());
    }

    // Closing the records tab with its close button, with an editor open,
    // asks what the window's own "退出" asks and then what the editor's
    // "退出" asks; whatever keeps the editor open keeps the tab.
    void tabCloseButtonTakesTheRecordsWindowsOwnWayOut_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<bool>("withCounsellor");
        // The answers are consumed one per question, in order. When the list runs out, the
        // questions stop.
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("tabStays");
        QTest::addColumn<QStringList>("stored");
        const QString first = QStringLiteral("初次来访。");
        const QString saveNew = QStringLiteral("是否保存当前咨询档案");
        QTest::newRow("new: stay") << "new" << true << QList<bool>{false} << QStringList{kRecordsQuestion} << true
                                   << QStringList{first};
        // Yes to leaving, Yes to saving and Yes to the new record's own confirmation: the success
        // message follows and the typed narrative is stored as a second record.
        QTest::newRow("new: save and leave")
            << "new" << true << QList<bool>{true, true, true}
            << QStringList{kRecordsQuestion, kSaveBeforeLeaving, saveNew, QStringLiteral("咨询档案保存成功")} << false
            << QStringList{first, kTyped};
        QTest::newRow("new: save refused by a check")
            << "new" << false << QList<bool>{true, true}
            << QStringList{kRecordsQuestion, kSaveBeforeLeaving, QStringLiteral("请输入咨询师")} << true << QStringList{first};
        // A No to the write confirmation stops the save. The tab stays, and only the sample
        // narrative remains stored.
        QTest::newRow("new: declines the write")
            << "new" << true << QList<bool>{true, true, false} << QStringList{kRecordsQuestion, kSaveBeforeLeaving, saveNew}
            << true << QStringList{first};
        QTest::newRow("new: leaves without saving")
            << "new" << true << QList<bool>{true, false} << QStringList{kRecordsQuestion, kSaveBeforeLeaving} << false
            << QStringList{first};
        QTest::newRow("modify: stay") << "modify" << true << QList<bool>{false} << QStringList{kRecordsQuestion} << true
                                      << QStringList{first};
        // A modify needs only two answers, because no confirmation like saveNew is asked before
        // its write.
        QTest::newRow("modify: save and leave")
            << "modify" << true << QList<bool>{true, true}
            << QStringList{kRecordsQuestion, kSaveBeforeLeaving, QStringLiteral("咨询档案修改成功")} << false
            << QStringList{kTyped};
        QTest::newRow("modify: save refused by a check")
            << "modify" << false << QList<bool>{true, true}
            << QStringList{kRecordsQuestion, kSaveBeforeLeaving, QStringLiteral("请输入咨询师")} << true << QStringList{first};
    }
    void tabCloseButtonTakesTheRecordsWindowsOwnWayOut()
    {
        VELMO_REQUIRE_DB(*m_db);
        QFETCH(QString, editor);
        QFETCH(bool, withCounsellor);
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, asked);
        QFETCH(bool, tabStays);
        QFETCH(QStringList, stored);
        ScriptedResponder msgs;
        THVelmoClient *w = shownWindow();
        QPointer<THDangAnGuanLi> rec = recordsWithTypedText(editor, withCounsellor);
        // The typed text must leave the records window marked modified, or the questions below
        // would not arise.
        QVERIFY(rec->isWindowModified());
        const RecordsWindowDriver records(rec);
        TRecordEditorBase *ed =
            editor == QLatin1String("new") ? static_cast<TRecordEditorBase *>(records.newEditor) : records.detail;
        // The answers are queued before the click that triggers the questions.
        for (bool yes : answers)
            msgs.answer(yes ? MsgAnswer::Yes : MsgAnswer::No);
        // The log of recorded messages is emptied, so texts() holds only what the click below
        // asks.
        msgs.clear();
        auto *closeButton = m_main->closeButton(1);
        QVERIFY(closeButton);
        // Tab 0 is in front while the button of tab 1 is pressed. The check below shows that the
        // records tab is brought forward for its questions.
        m_main->showTab(0); // the button of a tab behind another
        QTest::mouseClick(closeButton, Qt::LeftButton);
        QCOMPARE(msgs.texts(), asked);
        QCOMPARE(storedNarratives(), stored);
        if (tabStays) {
            QTest::qWait(10);
            QVERIFY(rec);
            QCOMPARE(m_main->tabCount(), 2);
            QCOMPARE(m_main->currentTab(), 1); // brought to the front for its questions
            // When the tab stays, the editor is still shown with the typed text intact.
            QVERIFY(!ed->isHidden());
            QCOMPARE(ed->paper()->narrative()->toPlainText(), kTyped);
        } else {
            QTRY_VERIFY(rec.isNull());
            QTRY_COMPARE(m_main->tabCount(), 1);
        }
    }

    // Leaving the program with an editor open passes through the same
    // questions after the program's own; a record that stays keeps the
    // program open.
    void programExitClosesAnOpenEditorItsOwnWay_data()
    {
        QTest::addColumn<bool>("withCounsellor");
        QTest::newRow("record saved, program ends") << true;
        QTest::newRow("check fails, program stays") << false;
    }
    void programExitClosesAnOpenEditorItsOwnWay()
    {
        VELMO_REQUIRE_DB(*m_db);
        QFETCH(bool, withCounsellor);
        ScriptedResponder msgs;
        // The exit screen fades in zero time, so an accepted exit completes inside close().
        THVelmoClient *w = shownWindowWithExitScreen();
        QPointer<THDangAnGuanLi> rec = recordsWithTypedText(QStringLiteral("new"), withCounsellor);
        const RecordsWindowDriver records(rec);
        m_main->showTab(0); // the user looks at another tab
        bool exitScreen = false;
        // When the exit screen opens, ZhiJieTuiChu is clicked so it ends at once, and the flag
        // records that it was the exit screen.
        velmo::test::whenModal(
            [&](QWidget *m) {
                exitScreen = m == HDaoRu;
                QTest::mouseClick(HDaoRu->ZhiJieTuiChu, Qt::LeftButton);
            },
            w);
        msgs.clear();
        // close() succeeds only when the editor's check lets the record be saved.
        QCOMPARE(w->close(), withCounsellor);
        // Only the first three questions are compared. In the saving row, the new record's
        // confirmation and success message follow them.
        QCOMPARE(msgs.texts().mid(0, 3), (QStringList{kExitQuestion, kRecordsQuestion, kSaveBeforeLeaving}));
        if (withCounsellor) {
            QVERIFY(exitScreen);
            // The end-program handler stands in for the quit and must run exactly once.
            QCOMPARE(m_programEnds, 1);
            QCOMPARE(storedNarratives(), (QStringList{QStringLiteral("初次来访。"), kTyped}));
        } else {
            QCOMPARE(msgs.texts().last(), QStringLiteral("请输入咨询师"));
            QVERIFY(!exitScreen);
            QCOMPARE(m_programEnds, 0);
            QVERIFY(rec);
            QCOMPARE(m_main->currentTab(), 1); // brought to the front for its questions
            QCOMPARE(records.newEditor->paper()->narrative()->toPlainText(), kTyped);
            QVERIFY(w->isVisible());
            // An opacity of 1.0 shows that no exit fade began.
            QCOMPARE(w->windowOpacity(), 1.0);
        }
    }

    // Escape (Cancel) on the editor's save question, whichever way out the
    // user took: the tab, the records window and the program all stay, with
    // the text as typed and nothing written.
    void cancelOnTheSaveQuestionKeepsEverything_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("asked");
        // Closing from the tab asks two questions, and the program's ways out ask the exit
        // question first, making three.
        const QStringList viaRecords{kRecordsQuestion, kSaveBeforeLeaving};
        const QStringList viaProgram{kExitQuestion, kRecordsQuestion, kSaveBeforeLeaving};
        for (const char *editor : {"new", "modify"}) {
            const QString e = QString::fromLatin1(editor);
            QTest::addRow("%s: tab close button", editor) << e << QStringLiteral("tab") << viaRecords;
            QTest::addRow("%s: program's 退出", editor) << e << QStringLiteral("exit") << viaProgram;
            QTest::addRow("%s: main window closed", editor) << e << QStringLiteral("close") << viaProgram;
        }
    }
    void cancelOnTheSaveQuestionKeepsEverything()
    {
        VELMO_REQUIRE_DB(*m_db);
        QFETCH(QString, editor);
        QFETCH(QString, how);
        QFETCH(QStringList, asked);
        ScriptedResponder msgs;
        THVelmoClient *w = shownWindowWithExitScreen();
        QPointer<THDangAnGuanLi> rec = recordsWithTypedText(editor, true);
        const RecordsWindowDriver records(rec);
        TRecordEditorBase *ed =
            editor == QLatin1String("new") ? static_cast<TRecordEditorBase *>(records.newEditor) : records.detail;
        m_main->showTab(0);
        // Any modal at all sets the flag, so the test fails instead of hanging.
        bool exitScreen = false; // a wrong way out ends here, not in a hung test
        velmo::test::whenModal(
            [&](QWidget *m) {
                exitScreen = true;
                if (m == HDaoRu)
                    QTest::mouseClick(HDaoRu->ZhiJieTuiChu, Qt::LeftButton);
            },
            w);
        msgs.clear();
        // Every question but the last gets Yes and the last gets Cancel. On the program path that
        // means Yes to exit, Yes to the records question, then Cancel on the save question.
        for (int i = 1; i < asked.size(); ++i)
            msgs.answerYes();
        msgs.answerCancel();
        if (how == QLatin1String("tab")) {
            auto *closeButton = m_main->closeButton(1);
            QVERIFY(closeButton);
            QTest::mouseClick(closeButton, Qt::LeftButton);
        } else if (how == QLatin1String("exit")) {
            w->TuiChuClick();
        } else {
            // Cancel anywhere in the chain makes close() refuse.
            QVERIFY(!w->close());
        }
        QCOMPARE(msgs.texts(), asked);
        // The last question offered a Cancel button, and that was the answer given.
        QVERIFY(msgs.calls().last().cancel);
        QTest::qWait(10);
        QVERIFY(rec);
        QCOMPARE(m_main->tabCount(), 2);
        QCOMPARE(m_main->currentTab(), 1);
        QVERIFY(!ed->isHidden());
        QCOMPARE(ed->paper()->narrative()->toPlainText(), kTyped);
        // Only the sample narrative is stored, so the cancelled save wrote nothing.
        QCOMPARE(storedNarratives(), QStringList{QStringLiteral("初次来访。")});
        QCOMPARE(m_programEnds, 0);
        QVERIFY(w->isVisible());
        QVERIFY(!exitScreen);
        QCOMPARE(w->windowOpacity(), 1.0);
    }

    // On a 1366x768 screen with the main window maximised every control of
    // the records window is reachable without sideways scrolling, and a
    // change of the status line's text moves nothing.
    void recordsWindowFitsA1366x768Screen()
    {
        VELMO_REQUIRE_DB(*m_db);
        ScriptedResponder msgs;
        THVelmoClient *w = shownWindow();
        // The window is sized to the full 1366×768 screen.
        w->resize(1366, 768);
        w->ZiXunDangAnClick();
        auto *rec = qobject_cast<THDangAnGuanLi *>(w->hostedWindow(1));
        // Each hosted window sits inside a QScrollArea, so the tab's current widget is that page.
        auto *page = qobject_cast<QScrollArea *>(m_main->tabs->currentWidget());
        QVERIFY(rec && page);
        const RecordsWindowDriver records(rec);
        // QTRY waits for the layout to make the records window exactly as wide as the page's
        // viewport.
        QTRY_COMPARE(rec->width(), page->viewport()->width());
        // QVERIFY returns from this void lambda on failure. Each named control must be visible and
        // lie wholly inside the viewport, with no horizontal scroll bar.
        const auto reachable = [&](const QStringList &names) {
            QVERIFY2(
                rec->minimumSizeHint().width() <= page->viewport()->width(),
                qPrintable(QStringLiteral("needs %1 of %2").arg(rec->minimumSizeHint().width()).arg(page->viewport()->width())));
            QVERIFY(!page->horizontalScrollBar()->isVisible());
            for (const QString &name : names) {
                auto *c = rec->findChild<QWidget *>(name);
                QVERIFY2(c && c->isVisible(), qPrintable(name));
                const QRect r(c->mapTo(page->viewport(), QPoint(0, 0)), c->size());
                QVERIFY2(page->viewport()->rect().contains(r), qPrintable(name));
            }
        };
        const QStringList listControls{QStringLiteral("ToolButton0"),  QStringLiteral("ToolButton6"),
                                       QStringLiteral("ToolButton13"), QStringLiteral("ColorBox2"),
                                       QStringLiteral("SpinEdit2"),    QStringLiteral("Label34"),
                                       QStringLiteral("BtnShouYe"),    QStringLiteral("Edits"),
                                       QStringLiteral("Edit"),         QStringLiteral("BtnTiaoZhuan")};
        const QString longest =
            QStringLiteral("系统提示：当前系统共有咨询档案 123456789 条，合计：4115227 页，每页 30 条咨询档案。");
        QRect pager;
        // A long status, a short one and an almost empty one are tried, and each leaves the
        // controls reachable and the pager in place.
        for (const QString &status : {longest, QStringLiteral("系统提示：当前共选择 3 条档案。"), QStringLiteral("系统提示：")}) {
            records.status->setText(status);
            QTest::qWait(20);
            reachable(listControls);
            // The column "咨询师" is in view, with no sideways scrolling in the list.
            QHeaderView *header = records.list->header();
            QVERIFY(header->sectionViewportPosition(6) + header->sectionSize(6) <= records.list->viewport()->width());
            QVERIFY(!records.list->horizontalScrollBar()->isVisible());
            const QRect now(records.jumpButton->mapTo(rec, QPoint(0, 0)), records.jumpButton->size());
            // The first status fixes the jump button's place, and every later status must leave it
            // exactly there.
            if (pager.isNull())
                pager = now;
            QCOMPARE(now, pager);
        }
        // The whole text is the tooltip; what is shown fits the line.
        records.status->setText(longest);
        auto *status = static_cast<ElidedLabel *>(records.status);
        // shownText is the elided form, and its advance must fit the label's content width.
        QVERIFY(status->fontMetrics().horizontalAdvance(status->shownText()) <= status->contentsRect().width());
        // A synthetic tooltip event at (5, 5) makes the label show its tooltip, which must be the
        // whole status text.
        QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), status->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(status, &tip);
        QTRY_COMPARE(QToolTip::text(), longest);
        QToolTip::hideText();

        // Both editors, with their bars.
        records.newButton->click();
        QTest::qWait(20);
        reachable({QStringLiteral("SpeedButton13"), QStringLiteral("SpeedButton32"), QStringLiteral("SpeedButton12"),
                   QStringLiteral("SpeedButton9"), QStringLiteral("Label36")});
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
        // The exit screen exists but must not be shown, and its timer must not start, after a No.
        HDaoRu = new THDaoRu(w);
        // The geometry is recorded so that a No is shown to leave size and position untouched.
        const QRect before = w->geometry();
        msgs.answerNo();
        if (byCloseButton)
            QVERIFY(!w->close());
        else
            QTest::mouseClick(nav("Nav_TuiChu"), Qt::LeftButton);
        // A No gives exactly one message: the question itself, with the caption, Question icon and
        // Yes/No buttons checked below.
        QCOMPARE(msgs.calls().size(), 1);
        QCOMPARE(msgs.calls()[0].text, kExitQuestion);
        QCOMPARE(msgs.calls()[0].caption, QStringLiteral("您好"));
        QCOMPARE(msgs.calls()[0].icon, MsgIcon::Question);
        QVERIFY(msgs.calls()[0].yesNo);
        QVERIFY(w->isVisible());
        QCOMPARE(w->geometry(), before);
        QCOMPARE(w->windowOpacity(), 1.0);
        QCOMPARE(m_main->tabCount(), 2);
        QVERIFY(!HDaoRu->isVisible());
        // ZiDong, the exit screen's timer, stays inactive.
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
        THVelmoClient *w = shownWindowWithExitScreen();
        // The spy counts the exit screen's ending signal, which must fire once.
        QSignalSpy ending(HDaoRu, &THDaoRu::ending);
        bool countdownRan = false;
        QString shownNumber;
        velmo::test::whenModal(
            [&](QWidget *m) {
                // The timer must already be running when the exit screen opens, and DaoJiShi's
                // text is read at that same moment.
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
        // The number shown at opening is compared as text.
        QCOMPARE(shownNumber, QStringLiteral("8"));
        QCOMPARE(ending.count(), 1);
        QCOMPARE(m_programEnds, 1);
        QCOMPARE(msgs.texts(), QStringList{kExitQuestion});
        // The main window went away, and a later close does not ask again.
        QTRY_VERIFY(!w->isVisible());
        // After the exit has run, a further close succeeds and asks nothing.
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
                // The login window must open only after the date line is written, meaning after
                // the main window's show handler.
                loginShownOverDate = m == HDengLu && !w->dateLine().isEmpty();
                HDengLu->done(loggedIn ? QDialog::Accepted : QDialog::Rejected);
            },
            w);
        w->show();
        QTRY_VERIFY(loginShownOverDate);
        // The login window is gone before the close is attempted.
        QTRY_VERIFY(!HDengLu->isVisible());
        msgs.clear();
        msgs.answerNo();
        if (loggedIn) {
            // After a login, close asks the exit question, and a No keeps the window open.
            QVERIFY(!w->close());
            QCOMPARE(msgs.texts(), QStringList{kExitQuestion});
        } else {
            // Without a login, close succeeds with no question and the end-program handler is
            // called once.
            QVERIFY(w->close());
            QVERIFY(msgs.texts().isEmpty());
        }
        QCOMPARE(m_programEnds, loggedIn ? 0 : 1);
    }
};

// QTEST_MAIN supplies main() and runs the slots. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
