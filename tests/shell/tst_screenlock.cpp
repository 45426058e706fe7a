// The lock screen: idle time on the test clock covers every window of the
// client, only the logged-in operator's password uncovers them, and nothing
// typed underneath changes on the way. Too many wrong passwords end the
// session through the program's own way out, whose questions keep what is
// typed when answered with "取消".
#include "MainWindowDriver.h"
#include "SampleRecord.h"
#include "ShellFixture.h"
#include "common/TestSupport.h"
#include "operators/Passwords.h"
#include "operators/YGongXiXinXi.h"
#include "records/RecordsUnit.h"
#include "records/RecordsWindowDriver.h"
#include "records/YDangAnGuanLi.h"
#include "records/editor/NewRecordEditor.h"
#include "records/editor/RecordDetailEditor.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/LoginIdentity.h"
#include "shared/Schema.h"
#include "shared/TextFormat.h"
#include "shared/audit/AuditLog.h"
#include "shared/tables/AuditTable.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordTable.h"
#include "shell/ScreenLock.h"
#include "shell/StartUp.h"
#include "shell/YDaoRu.h"
#include "shell/YDengLu.h"
#include "shell/YVelmoClien.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

using namespace velmo;
using velmo::screenlock::Cover;
using velmo::screenlock::ScreenLock;
using velmo::test::ScriptedResponder;
using velmo::test::TestDb;

namespace
{
const QString kPassword = QStringLiteral("Mi-ma 2017");
const QString kTyped = QStringLiteral("来访者今天谈到了考试前的紧张。");
const QString kRecordsQuestion = QStringLiteral("是否确定退出咨询档案系统");
const QString kSaveBeforeLeaving = QStringLiteral("退出前是否保存当前咨询档案");
const QString kLockedOut = QStringLiteral("您输入的密码错误次数已达3次，系统将退出");
const QDateTime kStart(QDate(2017, 8, 18), QTime(14, 0, 0));
} // namespace

class TstScreenLock : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<THVelmoClient> m_win;
    std::unique_ptr<velmo::test::MainWindowDriver> m_main;
    int m_programEnds = 0;

    THVelmoClient *shownWindow()
    {
        m_main.reset();
        m_win = std::make_unique<THVelmoClient>();
        m_main = std::make_unique<velmo::test::MainWindowDriver>(m_win.get());
        HVelmoClient = m_win.get();
        HDaoRu = new THDaoRu(m_win.get());
        HDaoRu->setFadeDuration(0);
        m_win->show();
        [&] { QTRY_VERIFY(!m_win->dateLine().isEmpty()); }();
        // The practice's administrator, with a password of their own.
        velmo::test::logInAsAdministrator();
        db().exec(QStringLiteral("UPDATE %1 SET C_MiMa = ? WHERE I_YuanGongID = 'CZ001'").arg(tbl::Operator),
                  {Passwords::hash(kPassword)});
        loginIdentity().C_XingMing = QStringLiteral("测试管理员");
        m_win->screenLock()->resetIdle();
        return m_win.get();
    }
    // The records tab with an editor open and typed text not yet stored.
    TRecordEditorBase *editorWithTypedText(const QString &editor)
    {
        velmo::test::insertSampleRecord();
        m_win->ZiXunDangAnClick();
        auto *rec = qobject_cast<THDangAnGuanLi *>(m_win->hostedWindow(1));
        const velmo::test::RecordsWindowDriver records(rec);
        TRecordEditorBase *ed = nullptr;
        if (editor == QLatin1String("new")) {
            records.newButton->click();
            ed = records.newEditor;
            ed->paper()->category->setText(QStringLiteral("学业"));
            YDangAnGuanLi::C_BuMenID = QStringLiteral("1");
        } else {
            records.selectRow(0);
            records.modifyButton->click();
            ed = records.detail;
        }
        ed->paper()->counsellor->setText(QStringLiteral("王老师"));
        ed->paper()->narrative()->setPlainText(kTyped);
        ed->paper()->narrative()->setFocus();
        return ed;
    }
    QStringList storedNarratives()
    {
        QStringList l;
        const Rows rows = db().query(QStringLiteral("SELECT C_JianYaoXuShu FROM %1 ORDER BY ID").arg(tbl::Record));
        for (const Row &r : rows)
            l << r.text(RecordTable::col::C_JianYaoXuShu);
        return l;
    }
    // The lock's entries of the log, "event|detail", oldest first.
    QStringList lockEntries()
    {
        QStringList out;
        const Rows rows =
            db().query(QStringLiteral("SELECT I_ShiJian, C_XiangQing FROM %1 WHERE I_ShiJian IN (2, 3, 61, 62) ORDER BY Seq")
                           .arg(tbl::AuditLog));
        for (const Row &r : rows) {
            audit::Event e = audit::Event::LoginRefused;
            if (!audit::eventFromCode(int(r.integer(AuditTable::col::I_ShiJian)), &e))
                out << QStringLiteral("?");
            out << audit::eventText(e) + QLatin1Char('|') + r.text(AuditTable::col::C_XiangQing);
        }
        return out;
    }
    // Every visible window of the client is covered, edge to edge.
    static bool allCovered()
    {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows) {
            if (!w->isVisible() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
                continue;
            auto *c = w->findChild<Cover *>(QStringLiteral("LockScreen"), Qt::FindDirectChildrenOnly);
            if (!c || !c->isVisible() || c->geometry() != w->rect())
                return false;
        }
        return true;
    }
    static int covers()
    {
        int n = 0;
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows)
            n += int(w->findChildren<Cover *>().size());
        return n;
    }
    Cover *coverOf(QWidget *window) { return m_win->screenLock()->coverOf(window); }
    void typePassword(Cover *c, const QString &pw)
    {
        QLineEdit *box = c->findChild<QLineEdit *>(QStringLiteral("LockPassword"));
        box->setText(pw);
        QTest::mouseClick(c->findChild<QPushButton *>(QStringLiteral("BtnJieSuo")), Qt::LeftButton);
    }
    void idleFor(int seconds)
    {
        Clock::setFixed(Clock::now().addSecs(seconds));
        m_win->screenLock()->checkIdle();
    }

  private slots:
    void initTestCase()
    {
        THDaoRu::endProgramHandler() = [this] { ++m_programEnds; };
        THDengLu::endProgramHandler() = [this] { ++m_programEnds; };
        QVERIFY(m_home.isValid());
        velmo::test::useHomeOf(m_home);
    }
    void cleanupTestCase() { velmo::releaseSingleInstance(); }

    void init()
    {
        m_db = std::make_unique<TestDb>();
        if (m_db->ok())
            m_db->installDataModule();
        m_programEnds = 0;
        Clock::setFixed(kStart);
        InstallSettings::setCurrent(InstallSettings());
    }
    void cleanup()
    {
        velmo::test::cancelModalActions();
        if (m_win && m_win->screenLock()->isLocked()) {
            // Let the frame go without its questions.
            Cover *c = coverOf(m_win.get());
            if (c && c->findChild<QLineEdit *>(QStringLiteral("LockPassword"))->isEnabled())
                typePassword(c, kPassword);
        }
        {
            ScriptedResponder msgs;
            msgs.answerNo();
            m_main.reset();
            m_win.reset();
        }
        HVelmoClient = nullptr;
        HDaoRu = nullptr;
        HGongXiXinXi = nullptr;
        loginIdentity().clear();
        Clock::setFixed(QDateTime());
        InstallSettings::setCurrent(InstallSettings());
        m_db.reset();
    }

    // The two settings as the file gives them; what does not read as a
    // number keeps the default.
    void settingsFromTheFile_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("attempts");
        QTest::newRow("none") << QByteArray() << 10 << 5;
        QTest::newRow("set") << QByteArray("LockMinutes=3\nLockAttempts=2\n") << 3 << 2;
        QTest::newRow("off") << QByteArray("LockMinutes=0\n") << 0 << 5;
        QTest::newRow("not numbers") << QByteArray("LockMinutes=abc\nLockAttempts=0\n") << 10 << 5;
        QTest::newRow("negative") << QByteArray("LockMinutes=-5\nLockAttempts=-1\n") << 10 << 5;
    }
    void settingsFromTheFile()
    {
        QFETCH(QByteArray, lines);
        QFETCH(int, minutes);
        QFETCH(int, attempts);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Velmo.conf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Client]\n" + lines);
        f.close();
        const InstallSettings s = InstallSettings::load(path);
        QCOMPARE(s.lockMinutes, minutes);
        QCOMPARE(s.lockAttempts, attempts);
    }

    // Idle time on the test clock locks every window; input held back
    // underneath; a wrong password, then the right one; the editor's text,
    // its focus and its window are exactly as they were, and nothing was
    // written but the log's entries.
    void idleLocksAndTheOperatorsPasswordUnlocks_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::newRow("new record") << QStringLiteral("new");
        QTest::newRow("modified record") << QStringLiteral("modify");
    }
    void idleLocksAndTheOperatorsPasswordUnlocks()
    {
        VELMO_REQUIRE_DB(*m_db);
        QFETCH(QString, editor);
        ScriptedResponder msgs;
        THVelmoClient *w = shownWindow();
        TRecordEditorBase *ed = editorWithTypedText(editor);
        QTextEdit *narrative = ed->paper()->narrative();
        ScreenLock *lock = w->screenLock();
        QVERIFY(w->findChild<QTimer *>(QStringLiteral("LockCheck"))->isActive());

        // Input restarts the count: 9 minutes, a key, 9 more: no lock.
        idleFor(9 * 60);
        QVERIFY(!lock->isLocked());
        QTest::keyClick(w, Qt::Key_Shift);
        idleFor(9 * 60);
        QVERIFY(!lock->isLocked());
        idleFor(60);
        QVERIFY(lock->isLocked());
        QVERIFY(allCovered());
        Cover *c = coverOf(w);
        QVERIFY(c);
        QCOMPARE(c->findChild<QLabel *>(QStringLiteral("LockOperator"))->text(), QStringLiteral("当前操作员：测试管理员"));
        QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget() : w->focusWidget(),
                 static_cast<QWidget *>(c->password()));

        // Keys and clicks meant for the window underneath never reach it.
        QTest::keyClicks(narrative, QStringLiteral("xyz"));
        QTest::keyClick(narrative, Qt::Key_Escape);
        QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("Nav_TuiChu")), Qt::LeftButton);
        QCOMPARE(narrative->toPlainText(), kTyped);
        QVERIFY(lock->isLocked());
        // Tab stays on the panel.
        c->password()->setFocus();
        QTest::keyClick(c->password(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : c, Qt::Key_Tab);
        QVERIFY(c->isAncestorOf(QApplication::focusWidget() ? QApplication::focusWidget() : w->focusWidget()));
        // The window manager's close is held back too.
        w->windowHandle()->close();
        QVERIFY(w->isVisible());
        QVERIFY(msgs.texts().isEmpty());

        typePassword(c, QStringLiteral("wrong"));
        QCOMPARE(msgs.texts(), QStringList{QStringLiteral("您输入的密码不正确，还可以再试4次")});
        QVERIFY(lock->isLocked());
        QVERIFY(c->password()->text().isEmpty());
        // The password is taken exactly as typed.
        typePassword(c, kPassword.toUpper());
        QVERIFY(lock->isLocked());
        msgs.clear();
        typePassword(c, kPassword);
        QVERIFY(!lock->isLocked());
        QVERIFY(msgs.texts().isEmpty());
        QCOMPARE(covers(), 0);
        QVERIFY(!ed->isHidden());
        QCOMPARE(narrative->toPlainText(), kTyped);
        QCOMPARE(w->focusWidget(), static_cast<QWidget *>(narrative));
        QCOMPARE(m_main->tabCount(), 2);
        QCOMPARE(storedNarratives(), QStringList{QStringLiteral("初次来访。")});
        QCOMPARE(lockEntries(),
                 (QStringList{QStringLiteral("锁定屏幕|10分钟无操作"),
                              audit::eventText(audit::Event::LoginRefused) + QStringLiteral("|解除锁定：密码不正确（第1次）"),
                              audit::eventText(audit::Event::LoginRefused) + QStringLiteral("|解除锁定：密码不正确（第2次）"),
                              QStringLiteral("解除锁定|此前密码错误2次")}));
        // The count starts again after the unlock.
        idleFor(9 * 60);
        QVERIFY(!lock->isLocked());
    }

    // A modal dialog open at lock time is covered as well, keeps what was
    // typed into it, and takes the password on its own panel.
    void aModalDialogIsCoveredAndKeepsItsText()
    {
        VELMO_REQUIRE_DB(*m_db);
        ScriptedResponder msgs;
        THVelmoClient *w = shownWindow();
        HGongXiXinXi = new THGongXiXinXi(w);
        bool checked = false;
        velmo::test::whenModal(
            [&](QWidget *m) {
                auto *box = m->findChild<QLineEdit *>();
                QVERIFY(box);
                box->setText(QStringLiteral("半句公司名"));
                idleFor(10 * 60);
                QVERIFY(w->screenLock()->isLocked());
                QVERIFY(allCovered());
                Cover *c = coverOf(m);
                QVERIFY(c);
                // Escape meant for the dialog does not close it.
                QTest::keyClick(c->password(), Qt::Key_Escape);
                QTest::keyClick(box, Qt::Key_Escape);
                QVERIFY(m->isVisible());
                typePassword(c, kPassword);
                QVERIFY(!w->screenLock()->isLocked());
                QCOMPARE(box->text(), QStringLiteral("半句公司名"));
                QVERIFY(m->isVisible());
                checked = true;
                static_cast<QDialog *>(m)->reject();
            },
            w);
        w->GongSiXinXiClick();
        QVERIFY(checked);
    }

    // 锁定 locks at once; three wrong passwords (LockAttempts=3) end the
    // session through the program's way out. "取消" at the save question keeps
    // the lock and the text; the panel then only offers the way out, and
    // leaving without saving ends the program.
    void wrongPasswordsEndTheSession_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::newRow("new record") << QStringLiteral("new");
        QTest::newRow("modified record") << QStringLiteral("modify");
    }
    void wrongPasswordsEndTheSession()
    {
        VELMO_REQUIRE_DB(*m_db);
        QFETCH(QString, editor);
        InstallSettings s;
        s.lockAttempts = 3;
        InstallSettings::setCurrent(s);
        ScriptedResponder msgs;
        THVelmoClient *w = shownWindow();
        TRecordEditorBase *ed = editorWithTypedText(editor);
        m_main->showTab(0);
        QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("BtnSuoDing")), Qt::LeftButton);
        QVERIFY(w->screenLock()->isLocked());
        QVERIFY(allCovered());
        Cover *c = coverOf(w);

        bool exitScreen = false;
        velmo::test::whenModal(
            [&](QWidget *m) {
                exitScreen = m == HDaoRu;
                if (m == HDaoRu)
                    QTest::mouseClick(HDaoRu->ZhiJieTuiChu, Qt::LeftButton);
            },
            w);
        msgs.clear();
        typePassword(c, QStringLiteral("a"));
        typePassword(c, QStringLiteral("b"));
        msgs.answer(MsgAnswer::Ok); // the session ends
        msgs.answerYes();           // the records window's question
        msgs.answerCancel();        // Escape at the save question
        typePassword(c, QStringLiteral("c"));
        QCOMPARE(msgs.texts(), (QStringList{QStringLiteral("您输入的密码不正确，还可以再试2次"),
                                            QStringLiteral("您输入的密码不正确，还可以再试1次"), kLockedOut, kRecordsQuestion,
                                            kSaveBeforeLeaving}));
        QVERIFY(msgs.calls().last().cancel);
        QVERIFY(w->screenLock()->isLocked());
        QVERIFY(allCovered());
        QVERIFY(!exitScreen);
        QCOMPARE(m_programEnds, 0);
        QVERIFY(!ed->isHidden());
        QCOMPARE(ed->paper()->narrative()->toPlainText(), kTyped);
        QCOMPARE(storedNarratives(), QStringList{QStringLiteral("初次来访。")});
        // No more tries in this lock, even the right password.
        QVERIFY(!c->password()->isEnabled());
        c->password()->setText(kPassword);
        w->screenLock()->tryUnlock(c);
        QVERIFY(w->screenLock()->isLocked());
        auto *leave = c->findChild<QPushButton *>(QStringLiteral("BtnTuiChuXiTong"));
        QVERIFY(leave->isVisible());

        msgs.clear();
        msgs.answerYes(); // the records window's question
        msgs.answerNo();  // leave without saving
        QTest::mouseClick(leave, Qt::LeftButton);
        QCOMPARE(msgs.texts(), (QStringList{kRecordsQuestion, kSaveBeforeLeaving}));
        QVERIFY(exitScreen);
        QCOMPARE(m_programEnds, 1);
        QCOMPARE(storedNarratives(), QStringList{QStringLiteral("初次来访。")});
        const QString refused = audit::eventText(audit::Event::LoginRefused);
        const QStringList entries = lockEntries();
        QCOMPARE(
            entries,
            (QStringList{QStringLiteral("锁定屏幕|手动锁定"), refused + QStringLiteral("|解除锁定：密码不正确（第1次）"),
                         refused + QStringLiteral("|解除锁定：密码不正确（第2次）"),
                         refused + QStringLiteral("|解除锁定：密码不正确（第3次）"),
                         audit::eventText(audit::Event::LoginLockedOut) + QStringLiteral("|解除锁定：密码错误3次，系统退出")}));
        for (const QString &e : entries)
            QVERIFY(!e.contains(kPassword));
    }

    // An account disabled, or given a passing password by an administrator,
    // while its desk was locked: no password opens the lock any more, and
    // each try counts.
    void anAccountChangedMeanwhileStaysLocked_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("told");
        QTest::newRow("disabled") << OperatorTable::col::I_TingYong << kPassword
                                  << QStringLiteral("该账户已停用，不能解除锁定，请与管理员联系");
        QTest::newRow("reset") << OperatorTable::col::I_GengGaiMiMa << QStringLiteral("linshi-1")
                               << QStringLiteral("管理员已重置该账户的密码，不能解除锁定，请退出系统后重新登录");
    }
    void anAccountChangedMeanwhileStaysLocked()
    {
        VELMO_REQUIRE_DB(*m_db);
        QFETCH(QString, column);
        QFETCH(QString, password);
        QFETCH(QString, told);
        ScriptedResponder msgs;
        THVelmoClient *w = shownWindow();
        w->SuoDingClick();
        QVERIFY(w->screenLock()->isLocked());
        db().exec(QStringLiteral("UPDATE %1 SET %2 = '1', C_MiMa = ? WHERE I_YuanGongID = 'CZ001'").arg(tbl::Operator, column),
                  {Passwords::hash(password)});
        msgs.clear();
        typePassword(coverOf(w), password);
        QCOMPARE(msgs.texts(), QStringList{told});
        QVERIFY(w->screenLock()->isLocked());
        typePassword(coverOf(w), QStringLiteral("x"));
        QCOMPARE(msgs.last(), column == QLatin1String("I_TingYong") ? told : QStringLiteral("您输入的密码不正确，还可以再试3次"));
        // Put back for the frame's end.
        db().exec(QStringLiteral("UPDATE %1 SET %2 = '0', C_MiMa = ? WHERE I_YuanGongID = 'CZ001'").arg(tbl::Operator, column),
                  {Passwords::hash(kPassword)});
    }

    // LockMinutes=0: no idle time locks; 锁定 still does. Nobody logged in:
    // nothing to lock.
    void lockMinutesZeroNeverLocks()
    {
        VELMO_REQUIRE_DB(*m_db);
        InstallSettings s;
        s.lockMinutes = 0;
        InstallSettings::setCurrent(s);
        ScriptedResponder msgs;
        THVelmoClient *w = shownWindow();
        idleFor(3 * 24 * 3600);
        QVERIFY(!w->screenLock()->isLocked());
        QCOMPARE(covers(), 0);
        QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("BtnSuoDing")), Qt::LeftButton);
        QVERIFY(w->screenLock()->isLocked());
        typePassword(coverOf(w), kPassword);
        QVERIFY(!w->screenLock()->isLocked());

        InstallSettings::setCurrent(InstallSettings());
        loginIdentity().clear();
        idleFor(60 * 60);
        QVERIFY(!w->screenLock()->isLocked());
        QCOMPARE(covers(), 0);
    }
};

QTEST_MAIN(TstScreenLock)
#include "tst_screenlock.moc"
