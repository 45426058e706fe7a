// The login window, driven offscreen through its controls, on a real database.
#include "common/TestSupport.h"
#include "shared/LoginIdentity.h"

#include "operators/Passwords.h"
#include "operators/YCaoZuoYuanGongXiangXi.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/ProfileIni.h"
#include "shared/Seams.h"
#include "shared/audit/AuditLog.h"
#include "shared/tables/CompanyTable.h"
#include "shared/tables/OperatorTable.h"
#include "shell/StartUp.h"
#include "shell/YDengLu.h"
#include "shell/YVelmoClien.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace velmo;
using velmo::test::ScriptedResponder;
using velmo::test::TestDb;

namespace
{

// Set as the install settings' xorKey before every test. The legacy tests store Enc of a password
// with it, so the login window meets the stored form the tests' own comments call the old
// program's scrambled password.
const QByteArray kKey = QByteArray::fromHex("5A3C9E1F7B2D4A68");

// One input box the getText hook was asked to show: its prompt and echo mode. Tests use it to
// check that password boxes hide what is typed.
struct Prompt {
    QString prompt;
    QLineEdit::EchoMode echo;
};

} // namespace

// Each test gets its own working folder holding PeiZhi.ini, a fresh TestDb with the data module
// installed, and a scripted responder that records every message box. The login window is built in
// the test itself, through open() or directly. cleanup() destroys them in reverse, window first.
class TstLogin : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Recreated by init() and made the current directory, so the PeiZhi.ini written here and read
    // by the window belongs to one test only.
    std::unique_ptr<QTemporaryDir> m_cwd;
    std::unique_ptr<TestDb> m_db;
    // Records each message box the window raises (text, caption, icon, yes/no) and gives the
    // scripted answer. It is replaced per test, so texts() holds only the current test's boxes.
    std::unique_ptr<ScriptedResponder> m_msgs;
    std::unique_ptr<THDengLu> m_win;
    // Each of these counters must reach exactly 1 when the program is ended, so both are reset per
    // test.
    int m_ended = 0;                         // calls of the end-of-program handler
    int m_signals = 0;                       // programEnding signals
    // Consumed front first by the getText hook. A nullopt entry, or an empty list, stands for a
    // cancelled box.
    QList<std::optional<QString>> m_answers; // for input boxes
    QList<Prompt> m_prompts;

    // The same connection the window uses, so rows inserted here are the ones the login reads.
    Connection &conn() { return velmo::db(); }

    // Aborts the whole run with qFatal if the control is missing. QVERIFY cannot be used here
    // because it returns from the function, and this one must return a T*.
    template <typename T> T *get(const char *name) const
    {
        T *w = m_win->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QLineEdit *name() const { return get<QLineEdit>("YongHuMing"); }
    QLineEdit *password() const { return get<QLineEdit>("Mima"); }

    // Writes into the current directory, which init() has pointed at this test's folder. A failed
    // open ends only this helper, though the test is still marked failed.
    void writeIni(const QString &text)
    {
        QFile f(QDir::current().filePath(QStringLiteral("PeiZhi.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

    // A fade of 0 makes accept and reject hide the window at once, so loggedIn() can be checked
    // right after a click. closingFadesOut sets a real duration to test the other path. show()
    // starts the splash countdown and refreshes the launchers.
    void open()
    {
        m_win = std::make_unique<THDengLu>();
        m_win->setFadeDuration(0);
        connect(m_win.get(), &THDengLu::programEnding, this, [this] { ++m_signals; });
        m_win->show();
    }
    // Clicks TiaoGuo to skip the countdown, as skipAreaShowsLoginAtOnce verifies. After this the
    // name and password boxes are on screen.
    void openAtLoginPanel()
    {
        open();
        get<QToolButton>("TiaoGuo")->click();
    }
    // Types into both boxes and clicks DengLu. With the fade at 0 the outcome is settled by the
    // time this returns.
    void login(const QString &user, const QString &pw)
    {
        name()->setText(user);
        password()->setText(pw);
        get<QPushButton>("DengLu")->click();
    }
    // Needs both checks: a rejected window is hidden too, so only the Accepted result tells a
    // login from an exit.
    bool loggedIn() const { return !m_win->isVisible() && m_win->result() == QDialog::Accepted; }

    // The password and recovery phrase are stored exactly as passed. Tests pass a Passwords::hash,
    // an Enc result, or plain text to imitate each stored form. A second operator needs its own
    // number, such as CZ002.
    qint64 addOperator(const QString &user, const QString &miMa, const QString &weiXin,
                       const QString &number = QStringLiteral("CZ001"))
    {
        Fields f;
        f.insert(OperatorTable::col::I_YuanGongID, number);
        f.insert(OperatorTable::col::C_XingMing, user);
        f.insert(OperatorTable::col::C_MiMa, miMa);
        f.insert(OperatorTable::col::C_WeiXin, weiXin);
        return OperatorTable::insert(conn(), f);
    }
    // Scans every operator row for the key and returns an empty Row if none matches.
    Row operatorRow(qint64 key)
    {
        const Rows rows = OperatorTable::all(conn());
        for (const Row &r : rows)
            if (r.integer(OperatorTable::col::RowKey) == key)
                return r;
        return Row();
    }

    // Runs `fill` on the operator window once the login window has opened it
    // modally; the window is closed afterwards whatever happened, so a failed
    // expectation cannot leave the test waiting.
    void onOperatorWindow(std::function<void(THCaoZuoYuanGongXiangXi *)> fill)
    {
        // Queued with a zero timeout now. It runs only once an event loop turns, which is inside
        // the modal operator window, because the login's click does not return while that window
        // is open.
        QTimer::singleShot(0, this, [fill] {
            THCaoZuoYuanGongXiangXi *w = nullptr;
            // Of all the top-level widgets, the last visible THCaoZuoYuanGongXiangXi found is the
            // one filled.
            const auto tops = QApplication::topLevelWidgets();
            for (QWidget *t : tops)
                if (auto *o = qobject_cast<THCaoZuoYuanGongXiangXi *>(t); o && o->isVisible())
                    w = o;
            // With no such window, fill never runs. The values it would capture keep their
            // defaults, and the test's comparisons fail instead of hanging.
            if (!w)
                return;
            fill(w);
            // A save that succeeds may already have closed the window. Only a window still open is
            // rejected.
            if (w->isVisible())
                w->reject();
        });
    }

  private slots:
    // Runs once before any window exists. The environment, the end-of-program handler and the
    // input-box hook stay in place for every test.
    void initTestCase()
    {
        // Launchers go into a home of the test's own.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        // Both XDG folders point inside the temporary home, so launchers written by the window
        // never reach the real user's folders.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        // Replaces the real end of the program with a counter, so a forced exit or an exit click
        // leaves the test process running.
        THDengLu::endProgramHandler() = [this] { ++m_ended; };
        // Every input box the login shows comes here. The prompt and echo mode are recorded, and
        // the next scripted answer is returned, or nullopt (cancelled) once the list is empty.
        Shell::hooks().getText = [this](const QString &, const QString &prompt, QLineEdit::EchoMode echo) {
            m_prompts.append({prompt, echo});
            return m_answers.isEmpty() ? std::optional<QString>() : m_answers.takeFirst();
        };
    }

    void init()
    {
        // Rebuilt from defaults every test, because creation() sets presetPassword on the current
        // settings and that would otherwise leak into later tests.
        InstallSettings s;
        s.xorKey = kKey;
        InstallSettings::setCurrent(s);
        // The failed-attempt count is static on YDengLu and outlives each window, so it and the
        // other statics are zeroed before every test.
        YDengLu::ci_shu = 0;
        YDengLu::s = 0;
        YDengLu::s1 = 0;
        m_ended = m_signals = 0;
        m_answers.clear();
        m_prompts.clear();
        m_cwd = std::make_unique<QTemporaryDir>();
        QDir::setCurrent(m_cwd->path());
        // A settings file with an empty GongNeng, so the window starts normally. Only creation's
        // "no settings file" row removes it.
        writeIni(QStringLiteral("[CanShu]\r\nGongNeng=\r\n"));
        m_db = std::make_unique<TestDb>();
        VELMO_REQUIRE_DB(*m_db);
        // Tables exist before any window is built; the first-use path relies on the operator table
        // being empty here.
        m_db->installDataModule();
        m_msgs = std::make_unique<ScriptedResponder>();
    }

    // The window goes first, while the database and responder it uses still exist. The current
    // directory moves off m_cwd before that folder is deleted.
    void cleanup()
    {
        m_win.reset();
        m_msgs.reset();
        m_db.reset();
        QDir::setCurrent(m_home.path());
        m_cwd.reset();
    }

    // Each row sets the settings file content and a preset password, then the name, password and
    // message boxes expected right after construction.
    void creation_data()
    {
        QTest::addColumn<QString>("ini"); // empty: no PeiZhi.ini at all
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("no settings file") << QString() << QString() << QString()
                                          << QStringList{QStringLiteral("系统加载失败，问题#002")};
        // The name remembered under DengLuXinZi/ZhangHao is filled into the name box.
        QTest::newRow("remembered name") << QStringLiteral("[DengLuXinZi]\r\nZhangHao=张三\r\n") << QString()
                                         << QStringLiteral("张三") << QStringList();
        // A settings file that exists but lacks the remembered-name key gives an empty name and no
        // message.
        QTest::newRow("file without the key")
            << QStringLiteral("[CanShu]\r\nGongNeng=001\r\n") << QString() << QString() << QStringList();
        // A preset password from the install settings appears in the password box, still shown
        // masked.
        QTest::newRow("pre-set password") << QStringLiteral("[DengLuXinZi]\r\nZhangHao=admin\r\n") << QStringLiteral("abcde")
                                          << QStringLiteral("admin") << QStringList();
    }
    // The window is constructed but never shown, so no splash runs and no launchers are written.
    // Every check describes the state straight after construction.
    void creation()
    {
        QFETCH(QString, ini);
        QFETCH(QString, preset);
        QFETCH(QString, expectedName);
        QFETCH(QStringList, messages);
        if (ini.isEmpty())
            QVERIFY(QFile::remove(QStringLiteral("PeiZhi.ini")));
        else
            writeIni(ini);
        InstallSettings s = InstallSettings::current();
        s.presetPassword = preset;
        InstallSettings::setCurrent(s);
        m_win = std::make_unique<THDengLu>();
        QCOMPARE(m_msgs->texts(), messages);
        QCOMPARE(name()->text(), expectedName);
        QCOMPARE(password()->text(), preset);
        QCOMPARE(password()->echoMode(), QLineEdit::Password);
        // Fixed size of the frameless window. Its mask leaves out the top-left corner pixel, which
        // is what checks the rounded corners.
        QCOMPARE(m_win->size(), QSize(981, 494));
        QVERIFY(m_win->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!m_win->mask().isEmpty());
        QVERIFY(!m_win->mask().contains(QPoint(0, 0))); // rounded corners
        QCOMPARE(get<QPushButton>("DengLu")->toolTip(), QStringLiteral("系统登陆"));
        QCOMPARE(get<QPushButton>("TuiChu")->toolTip(), QStringLiteral("系统退出"));
        QCOMPARE(get<QPushButton>("ZhaoHuiMiMa")->text(), QStringLiteral("找回密码"));
    }

    // The timer is only checked to be running at 1000 ms. The test then calls ZiDongTimer
    // directly, so no real seconds pass.
    void splashCountsDownThenShowsLogin()
    {
        QFile::remove(desktopLauncherPath());
        QFile::remove(menuLauncherPath());
        open();
        QVERIFY(QFile::exists(desktopLauncherPath())); // refreshed when shown
        QVERIFY(QFile::exists(menuLauncherPath()));
        auto *panel1 = get<QWidget>("Panel1");
        auto *panel3 = get<QWidget>("Panel3");
        auto *label = get<QLabel>("DaoJiShi");
        auto *timer = m_win->findChild<QTimer *>(QStringLiteral("ZiDong"));
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        QCOMPARE(label->text(), QStringLiteral("5"));
        // Ticks 1 to 4 count the label from 5 down to 1 while the splash stays up.
        for (const char *expected : {"4", "3", "2", "1"}) {
            m_win->ZiDongTimer();
            QCOMPARE(label->text(), QString::fromLatin1(expected));
            QVERIFY(panel1->isVisible());
            QVERIFY(!panel3->isVisible());
        }
        // The fifth tick swaps Panel1 for Panel3, stops the timer and puts focus in the password
        // box.
        m_win->ZiDongTimer();
        QVERIFY(!panel1->isVisible());
        QVERIFY(panel3->isVisible());
        QVERIFY(!timer->isActive());
        QCOMPARE(m_win->focusWidget(), password());
    }

    void skipAreaShowsLoginAtOnce()
    {
        open();
        // Clicking the skip area gives the same end state as the fifth tick, without any tick.
        get<QToolButton>("TiaoGuo")->click();
        QVERIFY(!get<QWidget>("Panel1")->isVisible());
        QVERIFY(get<QWidget>("Panel3")->isVisible());
        QVERIFY(!m_win->findChild<QTimer *>(QStringLiteral("ZiDong"))->isActive());
        QCOMPARE(m_win->focusWidget(), password());
    }

    // The focus column names the box that must receive focus after the warning, which is the empty
    // one.
    void emptyFieldsAreRefused_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pw");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no name") << QString() << QStringLiteral("x") << QStringLiteral("请输入用户名")
                                 << QStringLiteral("YongHuMing");
        QTest::newRow("no password") << QStringLiteral("admin") << QString() << QStringLiteral("请输入管理密码")
                                     << QStringLiteral("Mima");
    }
    void emptyFieldsAreRefused()
    {
        QFETCH(QString, user);
        QFETCH(QString, pw);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // An operator exists, so the empty table's first-use path is not taken.
        addOperator(QStringLiteral("admin"), Passwords::hash(QStringLiteral("x")), Passwords::hash(QStringLiteral("p")));
        openAtLoginPanel();
        login(user, pw);
        QCOMPARE(m_msgs->texts(), QStringList{message});
        QCOMPARE(m_msgs->calls().last().icon, MsgIcon::Warning);
        QCOMPARE(m_win->focusWidget()->objectName(), focus);
        // A refusal for an empty field does not count as a failed attempt.
        QCOMPARE(YDengLu::ci_shu, 0);
        QVERIFY(m_win->isVisible());
    }

    // Empty table: the login opens the operator window in add mode; the new
    // account can log in at once. Password and recovery phrase are each typed
    // twice: a slip in either is refused, with nothing stored, and the
    // window stays for the corrected entry.
    void firstUseCreatesTheFirstAccount()
    {
        // The operator table is empty, so the login click opens the operator window in add mode.
        // onOperatorWindow is armed before that click because the click blocks.
        openAtLoginPanel();
        QString title, mode;
        QList<int> rowsAfterRefusals;
        QList<QLineEdit::EchoMode> phraseEcho;
        onOperatorWindow([&](THCaoZuoYuanGongXiangXi *o) {
            auto box = [o](const char *name) { return o->findChild<QLineEdit *>(QLatin1String(name)); };
            auto save = [o] { o->findChild<QPushButton *>(QStringLiteral("BaoCun"))->click(); };
            title = o->windowTitle();
            mode = o->Var_GongNeng;
            phraseEcho = {box("ZhaoHui")->echoMode(), box("QueRenZhaoHui")->echoMode()};
            box("YongHuMing")->setText(QStringLiteral("管理员"));
            box("GuanLiMiMa")->setText(QStringLiteral("first-pw"));
            // Deliberate misspelling of the first password, so the first save is refused and no
            // row is written.
            box("QueRenMiMa")->setText(QStringLiteral("frist-pw"));
            box("ZhaoHui")->setText(QStringLiteral("phrase"));
            box("QueRenZhaoHui")->setText(QStringLiteral("phrase"));
            save();
            // After each refused save the table is still empty: {0, 0} is what the test expects.
            rowsAfterRefusals << OperatorTable::all(velmo::db()).size();
            box("QueRenMiMa")->setText(QStringLiteral("first-pw"));
            // The password pair now matches, but the phrase pair differs, which refuses the second
            // save.
            box("QueRenZhaoHui")->setText(QStringLiteral("phrsae"));
            save();
            rowsAfterRefusals << OperatorTable::all(velmo::db()).size();
            box("QueRenZhaoHui")->setText(QStringLiteral("phrase"));
            // The third save matches in both pairs; the scripted responder answers its
            // confirmation box.
            save();
        });
        // After the operator window closes, the login window is still up and no attempt is
        // counted. A second DengLu click, with the boxes still filled, is what logs in.
        login(QStringLiteral("管理员"), QStringLiteral("first-pw"));
        QCOMPARE(title, QStringLiteral("操作员工详细"));
        QCOMPARE(mode, QStringLiteral("1"));
        QVERIFY(phraseEcho == (QList<QLineEdit::EchoMode>{QLineEdit::Normal, QLineEdit::Normal}));
        QCOMPARE(rowsAfterRefusals, (QList<int>{0, 0}));
        QCOMPARE(m_msgs->texts(),
                 (QStringList{QStringLiteral("欢迎使用本软件，初次使用，请设置管理员信息"),
                              QStringLiteral("两次输入的密码不一致，请重新输入"),
                              QStringLiteral("两次输入的找回信息不一致，请重新输入"), QStringLiteral("是否添加当前操作员工信息"),
                              QStringLiteral("操作员工添加成功！")}));
        QVERIFY(m_win->isVisible());
        QCOMPARE(YDengLu::ci_shu, 0);
        QCOMPARE(OperatorTable::all(conn()).size(), 1);
        QVERIFY(
            Passwords::verify(OperatorTable::all(conn()).first().text(OperatorTable::col::C_WeiXin), QStringLiteral("phrase")));

        get<QPushButton>("DengLu")->click();
        QVERIFY(loggedIn());
        // A successful login writes the typed name to PeiZhi.ini under DengLuXinZi/ZhangHao.
        QCOMPARE(ProfileIni::read(QStringLiteral("DengLuXinZi"), QStringLiteral("ZhangHao")), QStringLiteral("管理员"));
    }

    // Each wrong password raises the count by one, clears the password box and refocuses it. Once
    // three are counted, any further attempt ends the program.
    void threeFailuresThenForcedExit()
    {
        addOperator(QStringLiteral("admin"), Passwords::hash(QStringLiteral("right")), Passwords::hash(QStringLiteral("p")));
        openAtLoginPanel();
        for (int i = 1; i <= 3; ++i) {
            login(QStringLiteral("admin"), QStringLiteral("wrong"));
            QCOMPARE(m_msgs->last(), QStringLiteral("您输入的用户名或密码不正确!"));
            QCOMPARE(YDengLu::ci_shu, i);
            QVERIFY(password()->text().isEmpty());
            QCOMPARE(m_win->focusWidget(), password());
        }
        QCOMPARE(m_ended, 0);
        m_msgs->clear();
        // Correct credentials are still refused once three failures are counted. The program ends
        // through both the handler and the signal, and no name is remembered.
        login(QStringLiteral("admin"), QStringLiteral("right")); // even a correct fourth attempt
        QCOMPARE(m_msgs->texts(), QStringList{QStringLiteral("您输入的密码次数已超过三次，系统强制退出")});
        QCOMPARE(m_msgs->calls().last().caption, QStringLiteral("对不起"));
        QCOMPARE(m_msgs->calls().last().icon, MsgIcon::Warning);
        QCOMPARE(m_ended, 1);
        QCOMPARE(m_signals, 1);
        QVERIFY(!m_win->isVisible());
        QCOMPARE(m_win->result(), int(QDialog::Rejected));
        QVERIFY(ProfileIni::read(QStringLiteral("DengLuXinZi"), QStringLiteral("ZhangHao")).isEmpty());
    }

    // Names match with outer blanks trimmed and letter case ignored, and single quotes go through.
    // Password blanks are significant.
    void nameMatching_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pw");
        QTest::newRow("blanks around the name") << QStringLiteral("admin") << QStringLiteral("  admin ") << QStringLiteral("pw");
        QTest::newRow("letter case ignored") << QStringLiteral("Admin") << QStringLiteral("aDMIN") << QStringLiteral("pw");
        QTest::newRow("single quote") << QStringLiteral("O'Brien") << QStringLiteral("O'Brien") << QStringLiteral("it's");
        QTest::newRow("password blanks count") << QStringLiteral("李四") << QStringLiteral("李四") << QStringLiteral(" p w ");
    }
    void nameMatching()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, pw);
        // An earlier operator with the same password hash, so a lookup that took the first row
        // instead of matching the name would fail.
        addOperator(QStringLiteral("someone"), Passwords::hash(pw), Passwords::hash(QStringLiteral("p")));
        addOperator(stored, Passwords::hash(pw), Passwords::hash(QStringLiteral("p")), QStringLiteral("CZ002"));
        openAtLoginPanel();
        // A near miss before the real attempt. "pw" is tried as "pwx"; " p w " is tried as "p w",
        // which is refused, so the password is shown not to be trimmed.
        login(typed, pw.trimmed() == pw ? pw + QLatin1Char('x') : pw.trimmed()); // a near miss first
        QCOMPARE(m_msgs->last(), QStringLiteral("您输入的用户名或密码不正确!"));
        login(typed, pw);
        QVERIFY(loggedIn());
        // Remembered as typed, blanks included.
        QCOMPARE(ProfileIni::read(QStringLiteral("DengLuXinZi"), QStringLiteral("ZhangHao")), typed);
    }

    // A disabled account gets its own message, and the attempt counts as a
    // failed one: the fourth attempt ends the program.
    void disabledAccountIsRefusedAndCounts()
    {
        // Cleared so the test can show that refused logins of a disabled account never fill in the
        // identity.
        velmo::loginIdentity().clear();
        addOperator(QStringLiteral("admin"), Passwords::hash(QStringLiteral("pw")), Passwords::hash(QStringLiteral("p")));
        const qint64 lee = addOperator(QStringLiteral("lee"), Passwords::hash(QStringLiteral("pw")),
                                       Passwords::hash(QStringLiteral("p")), QStringLiteral("CZ002"));
        // I_TingYong = "1" disables lee's account; admin stays usable for the fourth attempt.
        OperatorTable::update(conn(), lee, {{OperatorTable::col::I_TingYong, QStringLiteral("1")}});
        openAtLoginPanel();
        for (int attempt = 1; attempt <= 3; ++attempt) {
            login(QStringLiteral("lee"), QStringLiteral("pw"));
            QCOMPARE(m_msgs->last(), QStringLiteral("该账户已停用，不能登录，请与管理员联系"));
            QVERIFY(!loggedIn());
            QCOMPARE(YDengLu::ci_shu, attempt);
            QVERIFY(password()->text().isEmpty());
        }
        // Each refusal writes one LoginRefused audit event, three in all.
        audit::Filter f;
        f.event = audit::Event::LoginRefused;
        QCOMPARE(audit::count(conn(), f), 3);
        QVERIFY(velmo::loginIdentity().I_YuanGongID.isEmpty());
        // Admin's correct password is the fourth attempt overall, and it ends the program.
        login(QStringLiteral("admin"), QStringLiteral("pw"));
        QCOMPARE(m_msgs->last(), QStringLiteral("您输入的密码次数已超过三次，系统强制退出"));
        QCOMPARE(m_ended, 1);
    }

    // After an administrator's reset the passing password only leads to
    // setting a new one; nothing else opens the program.
    void resetPasswordMustBeReplaced_data()
    {
        // One answer per input box in turn. The message column holds the last message box
        // expected, or is empty when the login should succeed.
        QTest::addColumn<QList<std::optional<QString>>>("answers");
        QTest::addColumn<QString>("message"); // the last box; empty: logged in
        using Answers = QList<std::optional<QString>>;
        QTest::newRow("cancelled") << Answers{std::nullopt} << QStringLiteral("管理员已重置您的密码，请设置新的管理密码后登录");
        QTest::newRow("empty") << Answers{QString()} << QStringLiteral("请输入管理密码");
        QTest::newRow("the passing one again")
            << Answers{QStringLiteral("tmp-1")} << QStringLiteral("新密码不能与管理员设置的临时密码相同");
        QTest::newRow("not repeated") << Answers{QStringLiteral("mine-2"), QStringLiteral("mine-3")}
                                      << QStringLiteral("两次输入的密码不一致，密码未修改");
        QTest::newRow("set") << Answers{QStringLiteral("mine-2"), QStringLiteral("mine-2")} << QString();
    }
    void resetPasswordMustBeReplaced()
    {
        QFETCH(QList<std::optional<QString>>, answers);
        QFETCH(QString, message);
        addOperator(QStringLiteral("admin"), Passwords::hash(QStringLiteral("pw")), Passwords::hash(QStringLiteral("p")));
        Fields lee{{OperatorTable::col::C_XingMing, QStringLiteral("lee")},
                   {OperatorTable::col::C_MiMa, Passwords::hash(QStringLiteral("old"))},
                   {OperatorTable::col::C_JueSe, QStringLiteral("咨询师")}};
        const qint64 key = OperatorTable::insert(conn(), lee);
        // The AdminReset change stores a hash of the temporary password and sets I_GengGaiMiMa,
        // the flag mustChangePassword reads.
        OperatorTable::update(conn(), key,
                              {{OperatorTable::col::C_MiMa, Passwords::hash(QStringLiteral("tmp-1"))},
                               {OperatorTable::col::I_GengGaiMiMa, QStringLiteral("1")}},
                              OperatorTable::Change::AdminReset);
        openAtLoginPanel();
        m_answers = answers;
        // The temporary password passes, so the next step is the new-password boxes fed from
        // m_answers.
        login(QStringLiteral("lee"), QStringLiteral("tmp-1"));
        const Row stored = operatorRow(key);
        // On every refusal the reset flag and the temporary hash stay stored, and the count stays
        // 0.
        if (!message.isEmpty()) {
            QCOMPARE(m_msgs->last(), message);
            QVERIFY(!loggedIn());
            QVERIFY(OperatorTable::mustChangePassword(stored));
            QCOMPARE(Passwords::checkPassword(stored.text(OperatorTable::col::C_MiMa), QStringLiteral("tmp-1")),
                     Passwords::Match::Hash);
            QCOMPARE(YDengLu::ci_shu, 0); // the right password is no failed attempt
            return;
        }
        QVERIFY(loggedIn());
        // Two boxes were asked, the first with hidden input; the stored hash now verifies the new
        // password and the flag is cleared.
        QVERIFY(m_prompts.size() == 2 && m_prompts.at(0).echo == QLineEdit::Password);
        QVERIFY(!OperatorTable::mustChangePassword(stored));
        QCOMPARE(Passwords::checkPassword(stored.text(OperatorTable::col::C_MiMa), QStringLiteral("mine-2")),
                 Passwords::Match::Hash);
        QCOMPARE(velmo::loginIdentity().I_YuanGongID, QStringLiteral("CZ002"));
        QCOMPARE(velmo::loginIdentity().C_JueSe, QStringLiteral("咨询师"));
    }

    void loginIdentity_data()
    {
        QTest::addColumn<bool>("company");
        QTest::newRow("with company") << true;
        QTest::newRow("no company row") << false;
    }
    void loginIdentity()
    {
        // The data row decides whether a company row exists before login. Without one, the company
        // fields of the identity stay empty.
        QFETCH(bool, company);
        // The main window takes a per-user lock: give it a runtime folder of its own.
        QTemporaryDir runtime;
        // Set before THVelmoClient is built, so its lock lands in this temporary folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // Set as the global main window before the login runs, and deleted at the end of this
        // test.
        HVelmoClient = new THVelmoClient;
        QVERIFY(!HVelmoClient->refusedSecondCopy());
        if (company) {
            Fields f;
            f.insert(CompanyTable::col::C_MingCheng, QStringLiteral("安心咨询"));
            f.insert(CompanyTable::col::I_DianHua, QStringLiteral("010-1234"));
            f.insert(CompanyTable::col::C_DiZhi, QStringLiteral("北京路1号"));
            f.insert(CompanyTable::col::C_JianCheng, QStringLiteral("安心"));
            CompanyTable::insert(conn(), f);
        }
        addOperator(QStringLiteral("admin"), Passwords::hash(QStringLiteral("pw")), Passwords::hash(QStringLiteral("p")));
        openAtLoginPanel();
        // Blanks around the typed name are trimmed for matching, while the identity takes the
        // stored name "admin" and number CZ001.
        login(QStringLiteral(" admin "), QStringLiteral("pw"));
        QVERIFY(loggedIn());
        QCOMPARE(velmo::loginIdentity().C_XingMing, QStringLiteral("admin"));
        QCOMPARE(velmo::loginIdentity().I_YuanGongID, QStringLiteral("CZ001"));
        QCOMPARE(velmo::loginIdentity().C_MingCheng, company ? QStringLiteral("安心咨询") : QString());
        QCOMPARE(velmo::loginIdentity().I_DianHua, company ? QStringLiteral("010-1234") : QString());
        QCOMPARE(velmo::loginIdentity().C_DiZhi, company ? QStringLiteral("北京路1号") : QString());
        // C_JianCheng stays empty even when the company row has one.
        QVERIFY(velmo::loginIdentity().C_JianCheng.isEmpty());
        delete HVelmoClient;
        HVelmoClient = nullptr;
        // Releases the single-instance lock taken by the main window, so a later THVelmoClient in
        // this process is not refused.
        releaseSingleInstance();
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // A database of the old program: the password scrambled, the phrase in the clear.
    void legacyPasswordAcceptedOnceAndUpgraded()
    {
        // The stored password is Enc of "Old-pass1" with kKey, and the phrase is plain text.
        const qint64 key =
            addOperator(QStringLiteral("admin"), Enc(QStringLiteral("Old-pass1"), kKey), QStringLiteral("old phrase"));
        openAtLoginPanel();
        // Differs from the stored password only in letter case and is refused. The stored value is
        // left untouched afterwards.
        login(QStringLiteral("admin"), QStringLiteral("old-pass1"));
        QCOMPARE(m_msgs->last(), QStringLiteral("您输入的用户名或密码不正确!"));
        QCOMPARE(operatorRow(key).text(OperatorTable::col::C_MiMa), Enc(QStringLiteral("Old-pass1"), kKey));

        // The exact legacy password logs in and rewrites both fields as hashes: the password, and
        // the plain phrase as well.
        login(QStringLiteral("admin"), QStringLiteral("Old-pass1"));
        QVERIFY(loggedIn());
        const Row r = operatorRow(key);
        QVERIFY(Passwords::isHash(r.text(OperatorTable::col::C_MiMa)));
        QVERIFY(Passwords::verify(r.text(OperatorTable::col::C_MiMa), QStringLiteral("Old-pass1")));
        QVERIFY(Passwords::isHash(r.text(OperatorTable::col::C_WeiXin)));
        QVERIFY(Passwords::verify(r.text(OperatorTable::col::C_WeiXin), QStringLiteral("old phrase")));

        // From now on the hash is what logs in.
        m_win.reset();
        // A fresh window logs in against the new hash. The stored hash is compared unchanged, so a
        // hash login writes nothing back.
        openAtLoginPanel();
        login(QStringLiteral("admin"), QStringLiteral("Old-pass1"));
        QVERIFY(loggedIn());
        QCOMPARE(operatorRow(key).text(OperatorTable::col::C_MiMa), r.text(OperatorTable::col::C_MiMa));
    }

    // Two operators share one phrase: the first added is the one reset.
    void recoveryResetsThePassword()
    {
        // A single quote in the phrase and name. Both operators hash this same phrase, and only
        // the first added is reset.
        const QString phrase = QStringLiteral("it's mine");
        const qint64 first =
            addOperator(QStringLiteral("O'Brien"), Passwords::hash(QStringLiteral("forgotten")), Passwords::hash(phrase));
        const qint64 second = addOperator(QStringLiteral("other"), Passwords::hash(QStringLiteral("kept")),
                                          Passwords::hash(phrase), QStringLiteral("CZ002"));
        const QString secondHash = operatorRow(second).text(OperatorTable::col::C_MiMa);
        openAtLoginPanel();
        // The name box starts empty; recovery fills in the name of the reset account, O'Brien.
        name()->clear();
        // Phrase, new password, repeat. The blanks around the phrase are trimmed before it is
        // compared.
        m_answers = {QStringLiteral("  it's mine "), QStringLiteral("new pw"), QStringLiteral("new pw")};
        get<QPushButton>("ZhaoHuiMiMa")->click();

        QCOMPARE(m_prompts.size(), 3);
        QCOMPARE(m_prompts[0].prompt, QStringLiteral("请输入找回信息"));
        QCOMPARE(m_prompts[1].echo, QLineEdit::Password);
        QCOMPARE(m_prompts[2].echo, QLineEdit::Password);
        QCOMPARE(m_msgs->texts(), QStringList{QStringLiteral("密码已重新设置，请牢记新的管理密码")});
        QCOMPARE(m_msgs->calls().last().icon, MsgIcon::Information);
        QVERIFY(loggedIn());
        QCOMPARE(name()->text(), QStringLiteral("O'Brien"));
        const QString stored = operatorRow(first).text(OperatorTable::col::C_MiMa);
        QVERIFY(Passwords::verify(stored, QStringLiteral("new pw")));
        // The new password is stored only as a hash; the second operator's hash is unchanged.
        QVERIFY(!stored.contains(QStringLiteral("new pw")));
        QCOMPARE(operatorRow(second).text(OperatorTable::col::C_MiMa), secondHash);
    }

    void recoveryRefusals_data()
    {
        // Answers of the input boxes in turn; "<cancel>" cancels the box.
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("messages");
        // How many input boxes were asked, which shows at which step recovery stopped.
        QTest::addColumn<int>("prompts");
        const QString cancel = QStringLiteral("<cancel>");
        QTest::newRow("cancelled") << QStringList{cancel} << QStringList() << 1;
        QTest::newRow("empty answer") << QStringList{QString()} << QStringList() << 1;
        // "Secret" against the hashed "secret" is refused, so a hashed phrase is case-sensitive.
        QTest::newRow("wrong phrase") << QStringList{QStringLiteral("Secret")}
                                      << QStringList{QStringLiteral("找回信息错误，请从新输入找回信息")} << 1;
        QTest::newRow("new password cancelled") << QStringList{QStringLiteral("secret"), cancel} << QStringList() << 2;
        QTest::newRow("new password empty") << QStringList{QStringLiteral("secret"), QString()}
                                            << QStringList{QStringLiteral("请输入管理密码")} << 2;
        QTest::newRow("second entry differs") << QStringList{QStringLiteral("secret"), QStringLiteral("a"), QStringLiteral("b")}
                                              << QStringList{QStringLiteral("两次输入的密码不一致，密码未修改")} << 3;
    }
    void recoveryRefusals()
    {
        QFETCH(QStringList, answers);
        QFETCH(QStringList, messages);
        QFETCH(int, prompts);
        const qint64 key = addOperator(QStringLiteral("admin"), Passwords::hash(QStringLiteral("pw")),
                                       Passwords::hash(QStringLiteral("secret")));
        const QString before = operatorRow(key).text(OperatorTable::col::C_MiMa);
        openAtLoginPanel();
        name()->setText(QStringLiteral("typed"));
        // "<cancel>" becomes nullopt, which the hook returns as a cancelled box.
        for (const QString &a : answers)
            m_answers.append(a == QLatin1String("<cancel>") ? std::optional<QString>() : std::optional<QString>(a));
        get<QPushButton>("ZhaoHuiMiMa")->click();
        QCOMPARE(m_msgs->texts(), messages);
        QCOMPARE(m_prompts.size(), prompts);
        // No refusal touches the stored password, the name box or the window.
        QCOMPARE(operatorRow(key).text(OperatorTable::col::C_MiMa), before);
        QCOMPARE(name()->text(), QStringLiteral("typed"));
        QVERIFY(m_win->isVisible());
    }

    // An old plain-text phrase still recovers, and is hashed with the new password.
    void recoveryWithOldPlainPhrase()
    {
        // Password in the legacy Enc form and phrase in plain text "Blue Sky".
        const qint64 key = addOperator(QStringLiteral("admin"), Enc(QStringLiteral("old"), kKey), QStringLiteral("Blue Sky"));
        openAtLoginPanel();
        // The lower-case "blue sky" still matches the plain phrase, unlike the hashed case at
        // "wrong phrase".
        m_answers = {QStringLiteral("blue sky"), QStringLiteral("n3w"), QStringLiteral("n3w")};
        get<QPushButton>("ZhaoHuiMiMa")->click();
        QVERIFY(loggedIn());
        const Row r = operatorRow(key);
        QVERIFY(Passwords::verify(r.text(OperatorTable::col::C_MiMa), QStringLiteral("n3w")));
        // The phrase is hashed from the stored "Blue Sky", not from the lower-case answer typed.
        QVERIFY(Passwords::verify(r.text(OperatorTable::col::C_WeiXin), QStringLiteral("Blue Sky")));
    }

    void exitButton()
    {
        openAtLoginPanel();
        // "No" keeps the window open without calling the handler; "Yes" then rejects it and ends
        // the program once.
        m_msgs->answerNo();
        get<QPushButton>("TuiChu")->click();
        QCOMPARE(m_msgs->texts(), QStringList{QStringLiteral("是否确定退出Velmo心理档案管理系统")});
        QVERIFY(m_msgs->calls().last().yesNo);
        QCOMPARE(m_msgs->calls().last().icon, MsgIcon::Question);
        QVERIFY(m_win->isVisible());
        QCOMPARE(m_ended, 0);

        m_msgs->answerYes();
        get<QPushButton>("TuiChu")->click();
        QVERIFY(!m_win->isVisible());
        QCOMPARE(m_win->result(), int(QDialog::Rejected));
        QCOMPARE(m_ended, 1);
        QCOMPARE(m_signals, 1);
    }

    void closingOtherwiseEndsTheProgram()
    {
        openAtLoginPanel();
        // Escape does not close the login window. A plain close() ends the program at once, with
        // no question asked.
        QTest::keyClick(password(), Qt::Key_Escape); // no way out by Escape
        QVERIFY(m_win->isVisible());
        m_win->close();
        QVERIFY(!m_win->isVisible());
        QCOMPARE(m_win->result(), int(QDialog::Rejected));
        QCOMPARE(m_ended, 1);
        QVERIFY(m_msgs->texts().isEmpty());
    }

    void closingFadesOut()
    {
        addOperator(QStringLiteral("admin"), Passwords::hash(QStringLiteral("pw")), Passwords::hash(QStringLiteral("p")));
        openAtLoginPanel();
        // A real fade: right after the accepting click the window is still visible until finished
        // is emitted.
        m_win->setFadeDuration(1000);
        QSignalSpy finished(m_win.get(), &QDialog::finished);
        login(QStringLiteral("admin"), QStringLiteral("pw"));
        QVERIFY(m_win->isVisible()); // still fading
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        QVERIFY(!m_win->isVisible());
        // The opacity is back to 1.0 once the fade ends, and the program was not ended.
        QCOMPARE(m_win->windowOpacity(), 1.0);
        QCOMPARE(m_ended, 0);
    }

    void enterMovesOnAndLogsInFromThePassword()
    {
        addOperator(QStringLiteral("admin"), Passwords::hash(QStringLiteral("pw")), Passwords::hash(QStringLiteral("p")));
        openAtLoginPanel();
        name()->setText(QStringLiteral("admin"));
        name()->setFocus();
        // Return in the name box only moves focus to the password; Enter in the password box logs
        // in.
        QTest::keyClick(name(), Qt::Key_Return);
        QCOMPARE(m_win->focusWidget(), password());
        QVERIFY(m_win->isVisible());
        password()->setText(QStringLiteral("pw"));
        QTest::keyClick(password(), Qt::Key_Enter);
        QVERIFY(loggedIn());
    }

    void databaseErrorKeepsTheWindow()
    {
        openAtLoginPanel();
        // Closing the data module's connection makes the login's query fail. That gives exactly
        // one error box, no counted attempt, and the window stays up.
        TData->close();
        login(QStringLiteral("admin"), QStringLiteral("pw"));
        QCOMPARE(m_msgs->calls().size(), 1);
        QCOMPARE(m_msgs->calls().last().icon, MsgIcon::Error);
        QVERIFY(m_win->isVisible());
        QCOMPARE(YDengLu::ci_shu, 0);
        QCOMPARE(m_ended, 0);
    }
};

// QTEST_MAIN creates the QApplication and runs every private slot in order, calling init and
// cleanup around each test.
QTEST_MAIN(TstLogin)
#include "tst_login.moc"
