// Each thing a user does in the client leaves exactly its log entry, written
// through the real windows: the login window, the main window's way out, the
// records window with its detail editor and its print hand-over, and the
// backup window. A table of actions and the entries they must leave.
#include "audit/LogViewRules.h"
#include "audit/YCaoZuoRiZhi.h"
#include "common/TestSupport.h"
#include "operators/Passwords.h"
#include "records/RecordsWindowDriver.h"
#include "records/YDangAnGuanLi.h"
#include "records/editor/RecordDetailEditor.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/LoginIdentity.h"
#include "shared/ProfileIni.h"
#include "shared/Seams.h"
#include "shared/TextFormat.h"
#include "shared/Version.h"
#include "shared/audit/AuditLog.h"
#include "shared/tables/AuditTable.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordTable.h"
#include "shell/StartUp.h"
#include "shell/YDaoRu.h"
#include "shell/YDengLu.h"
#include "shell/YVelmoClien.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace velmo;
using velmo::test::ScriptedResponder;
using velmo::test::TestDb;

namespace
{
const QString kNumber = QStringLiteral("2017081801");
const QString kPassword = QStringLiteral("秘密pass1");
const QString kPhrase = QStringLiteral("找回短语");
const QString kCounsellor = QStringLiteral("王老师");
} // namespace

class TstAuditClient : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // A fresh directory for each row: init makes it the current directory, and cleanup switches
    // back to m_home before deleting it, so the directory being removed is never the current one.
    std::unique_ptr<QTemporaryDir> m_cwd;
    // Each row gets its own database, built in init and dropped in cleanup. Log entries therefore
    // never carry over from one row to the next.
    std::unique_ptr<TestDb> m_db;
    // Records the messages the windows show. Rows read the most recent one through last(), and the
    // exit row tells it to answer yes to the confirmation.
    std::unique_ptr<ScriptedResponder> m_msgs;
    // Queue read by the getText hook installed in init, taking from the front. Once it is empty,
    // every further input box gets an empty optional.
    QList<std::optional<QString>> m_answers; // input boxes
    // Returned by the startGenerator hook. The "print fails" row sets it to false so the print
    // hand-over cannot start.
    bool m_generatorStarts = true;
    // Id of the record inserted in init. entriesAfter prints it as "id" so the expected rows need
    // not know its value.
    qint64 m_recordId = 0;
    // Counts calls to the end-program handlers set in initTestCase. The lockout row waits for it
    // to reach 1.
    int m_programEnds = 0;

    // The entries written since `afterSeq`, oldest first, one line each:
    // event|account|number|detail|id ("id" when it is the stored record's), the
    // account as the log window shows it ("CZ001 admin", or a name alone).
    QStringList entriesAfter(qint64 afterSeq)
    {
        QStringList out;
        // Counting with an empty filter gives the total, so the page below fetches every entry in
        // one go.
        const qint64 n = audit::count(db(), {});
        const QList<audit::Entry> all = audit::page(db(), {}, 0, int(n));
        // Walking the page from its end gives the oldest-first order that entriesAfter promises.
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            // Entries at or before the baseline are skipped. entriesAfter(0) therefore returns
            // every entry with a positive seq.
            if (it->seq <= afterSeq)
                continue;
            // The extra `&& m_recordId` matters when the id is still 0: an entry with recordId 0
            // then prints "0", not "id". A login entry gives "0", while a view of the stored
            // record gives "id".
            const QString id = it->recordId == m_recordId && m_recordId ? QStringLiteral("id") : QString::number(it->recordId);
            // Empty fields leave adjacent bars. A login entry has no record number, so it reads
            // "登录|CZ001 admin||版本 …|0".
            out << QStringList{audit::eventText(it->event), logview::accountText(*it), it->recordNumber, it->detail, id}.join(
                QLatin1Char('|'));
        }
        return out;
    }
    // Seq of the newest entry. It is taken before an action as the baseline, so only that action's
    // entries are compared.
    qint64 lastSeq() { return AuditTable::last(db()).seq; }

    // The login window at its login panel, with the name and password typed.
    std::unique_ptr<THDengLu> loginWith(const QString &name, const QString &password)
    {
        auto w = std::make_unique<THDengLu>();
        // A fade duration of 0 keeps any fade from running while the test drives the window.
        w->setFadeDuration(0);
        w->show();
        // Clicking this button takes the window to its login panel. Only then are the name and
        // password fields filled.
        w->findChild<QToolButton *>(QStringLiteral("TiaoGuo"))->click();
        w->findChild<QLineEdit *>(QStringLiteral("YongHuMing"))->setText(name);
        w->findChild<QLineEdit *>(QStringLiteral("Mima"))->setText(password);
        return w;
    }
    // Nothing is checked until this click. Callers read the outcome from result(), the message log
    // or the end-program counter.
    void clickLogin(THDengLu *w) { w->findChild<QPushButton *>(QStringLiteral("DengLu"))->click(); }

    // The records window with the stored record chosen in its list.
    std::unique_ptr<THDangAnGuanLi> recordsWindow()
    {
        auto w = std::make_unique<THDangAnGuanLi>();
        w->show();
        // Called before the row is selected. Row 0 is the record inserted in init, the only record
        // in the table.
        w->ToolButton0Click();
        velmo::test::RecordsWindowDriver(w.get()).selectRow(0);
        return w;
    }

  private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Home, runtime, data and config locations all point into m_home, so anything the program
        // writes there stays inside the temporary directory.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        // Counting stands in for ending the program, so the lockout row can observe the forced
        // exit without the test process stopping.
        THDengLu::endProgramHandler() = [this] { ++m_programEnds; };
        THDaoRu::endProgramHandler() = [this] { ++m_programEnds; };
    }
    // Releases the single-instance hold that the program's windows may have taken, once all rows
    // are done.
    void cleanupTestCase() { velmo::releaseSingleInstance(); }

    void init()
    {
        // The lockout row sets this to 3, so it is reset before every row.
        YDengLu::ci_shu = 0;
        m_cwd = std::make_unique<QTemporaryDir>();
        // Each test's database has a backup folder of its own, as each
        // practice has: the log's check compares the log with the backups there.
        InstallSettings settings;
        // The backup folder sits inside this row's own directory, which the log verification
        // compares against.
        settings.backupFolder = m_cwd->filePath(QStringLiteral("Backup"));
        InstallSettings::setCurrent(settings);
        QDir::setCurrent(m_cwd->path());
        // Clears GongNeng, so the "004" that the editor-print row reads can only come from its own
        // click.
        QVERIFY(ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("GongNeng"), QString()));
        m_db = std::make_unique<TestDb>();
        VELMO_REQUIRE_DB(*m_db);
        m_db->installDataModule();
        // A fixed clock keeps the times the log writes the same on every run.
        Clock::setFixed(QDateTime(QDate(2017, 8, 18), QTime(14, 5, 9)));
        // No actor at first. The login rows start from an anonymous session and expect an empty
        // account until a login succeeds.
        audit::setActor(QString(), QString());
        // Password and recovery phrase are stored only as hashes. The closing check of each row
        // searches the log for the plain typed values.
        OperatorTable::insert(db(), {{OperatorTable::col::I_YuanGongID, QStringLiteral("CZ001")},
                                     {OperatorTable::col::C_XingMing, QStringLiteral("admin")},
                                     {OperatorTable::col::C_MiMa, Passwords::hash(kPassword)},
                                     {OperatorTable::col::C_WeiXin, Passwords::hash(kPhrase)}});
        RecordTable::insert(db(), {{RecordTable::col::I_BianBho, kNumber},
                                   {RecordTable::col::C_MingCheng, QStringLiteral("咨询记录：000001")},
                                   {RecordTable::col::D_RiQi, QStringLiteral("2017-08-18")},
                                   {RecordTable::col::C_LieBie, QStringLiteral("学业")},
                                   {RecordTable::col::I_LeibieID, QStringLiteral("1")},
                                   {RecordTable::col::C_XingMing, QStringLiteral("李四")},
                                   {RecordTable::col::C_ZiXunShi, kCounsellor},
                                   {RecordTable::col::C_ZiXunJiLu1, QStringLiteral("第一页的记录。")},
                                   {RecordTable::col::C_ZiXunJiLu2, QStringLiteral("第二页的记录。")}});
        // Looked up by number after insertion, because entriesAfter needs the stored id.
        m_recordId = RecordTable::byNumber(db(), kNumber, nullptr).integer(RecordTable::col::ID);
        // The records are opened by the practice's administrator, "CZ001" above.
        velmo::loginIdentity().I_YuanGongID = QStringLiteral("CZ001");
        m_msgs = std::make_unique<ScriptedResponder>();
        m_answers.clear();
        m_generatorStarts = true;
        m_programEnds = 0;
        // Title, label and echo mode are ignored. Each call just takes the next queued answer.
        Shell::hooks().getText = [this](const QString &, const QString &, QLineEdit::EchoMode) {
            return m_answers.isEmpty() ? std::optional<QString>() : m_answers.takeFirst();
        };
        // A non-null pid is set to 0, and the start succeeds or fails as m_generatorStarts says.
        Shell::hooks().startGenerator = [this](qint64 *pid) {
            if (pid)
                *pid = 0;
            return m_generatorStarts;
        };
    }

    // The database is released before the current directory moves back to m_home. Only then is the
    // row's directory deleted.
    void cleanup()
    {
        m_msgs.reset();
        velmo::test::resetShellHooks();
        handoff::resetGeneratorTracking();
        Clock::setFixed(QDateTime());
        audit::setActor(QString(), QString());
        m_db.reset();
        QDir::setCurrent(m_home.path());
        m_cwd.reset();
    }

    // Each row gives an action and every entry it must leave, oldest first. The version number and
    // record number are filled in with arg.
    void eachActionWritesExactlyItsEntries_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("entries");
        const QString n = kNumber;
        QTest::newRow("login") << "login"
                               << QStringList{QStringLiteral("登录|CZ001 admin||版本 %1|0").arg(velmo::programVersion())};
        QTest::newRow("login refused, the name typed and never the password")
            << "refused" << QStringList{QStringLiteral("登录被拒|||用户名：admin|0")};
        QTest::newRow("forced exit after three failures")
            << "lockout" << QStringList{QStringLiteral("三次登录失败退出|||用户名：admin|0")};
        QTest::newRow("password reset by recovery phrase, then the login")
            << "reset"
            << QStringList{QStringLiteral("找回密码|||CZ001 admin|0"),
                           QStringLiteral("登录|CZ001 admin||版本 %1|0").arg(velmo::programVersion())};
        QTest::newRow("leaving the program") << "exit" << QStringList{QStringLiteral("退出程序|王老师|||0")};
        QTest::newRow("查看档案") << "view" << QStringList{QStringLiteral("查看档案|王老师|%1|第 1 页|id").arg(n)};
        QTest::newRow("修改档案") << "modify" << QStringList{QStringLiteral("修改档案|王老师|%1|第 1 页|id").arg(n)};
        QTest::newRow("each page shown") << "pages"
                                         << QStringList{QStringLiteral("查看档案|王老师|%1|第 1 页|id").arg(n),
                                                        QStringLiteral("显示页面|王老师|%1|第 2 页|id").arg(n),
                                                        QStringLiteral("显示页面|王老师|%1|第 1 页|id").arg(n)};
        QTest::newRow("a view that fails") << "view missing"
                                           << QStringList{
                                                  QStringLiteral("查看档案|王老师|2099010101|打开失败：档案不存在或已删除|0")};
        QTest::newRow("print from the detail editor")
            << "editor print"
            << QStringList{QStringLiteral("查看档案|王老师|%1|第 1 页|id").arg(n),
                           QStringLiteral("任务开始|王老师|%1|任务 004 预览打印|id").arg(n)};
        QTest::newRow("print from the list")
            << "list print" << QStringList{QStringLiteral("任务开始|王老师|%1|任务 006 直接预览|id").arg(n)};
        QTest::newRow("batch export") << "batch export"
                                      << QStringList{QStringLiteral("任务开始|王老师||任务 002 批量导出，共 1 份档案|0")};
        QTest::newRow("a print that cannot start")
            << "print fails"
            << QStringList{
                   QStringLiteral("任务结束|王老师|%1|任务 006 直接预览 未能开始：无法启动打印程序 Tessaro：程序未能运行|id")
                       .arg(n)};
        QTest::newRow("verification of the log") << "verify" << QStringList{QStringLiteral("验证日志|王老师||日志完整|0")};
    }
    void eachActionWritesExactlyItsEntries()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, entries);
        // Only the four login-window rows run without an actor. Every other row acts as the
        // counsellor with no staff number, so the account shows the name alone, "王老师".
        if (action != QLatin1String("login") && action != QLatin1String("refused") && action != QLatin1String("lockout") &&
            action != QLatin1String("reset"))
            audit::setActor(QString(), kCounsellor);
        // Baseline taken before the action, so entries written by init are left out of the
        // comparison.
        const qint64 before = lastSeq();

        if (action == QLatin1String("login")) {
            auto w = loginWith(QStringLiteral("admin"), kPassword);
            clickLogin(w.get());
            QCOMPARE(w->result(), int(QDialog::Accepted));
            QCOMPARE(audit::actor(), QStringLiteral("admin"));
            QCOMPARE(audit::actorNumber(), QStringLiteral("CZ001"));
        } else if (action == QLatin1String("refused")) {
            // The name is typed with spaces around it. The expected entry records "用户名：admin",
            // without them.
            auto w = loginWith(QStringLiteral(" admin "), QStringLiteral("wrong-秘密"));
            clickLogin(w.get());
            QCOMPARE(m_msgs->last(), QStringLiteral("您输入的用户名或密码不正确!"));
        } else if (action == QLatin1String("lockout")) {
            // Three failures are already counted, so this click ends the program even with the
            // right password. QTRY_COMPARE then waits for the handler.
            YDengLu::ci_shu = 3;
            auto w = loginWith(QStringLiteral("admin"), kPassword);
            clickLogin(w.get());
            QTRY_COMPARE(m_programEnds, 1);
        } else if (action == QLatin1String("reset")) {
            // Three answers in order: the recovery phrase, then the new password twice. The login
            // field is left empty.
            m_answers = {kPhrase, QStringLiteral("new-pass"), QStringLiteral("new-pass")};
            auto w = loginWith(QStringLiteral("admin"), QString());
            w->findChild<QPushButton *>(QStringLiteral("ZhaoHuiMiMa"))->click();
            QCOMPARE(w->result(), int(QDialog::Accepted));
        } else if (action == QLatin1String("exit")) {
            THVelmoClient main;
            // The global points at a window on the stack. It is cleared before the block ends, so
            // it never outlives the window.
            HVelmoClient = &main;
            m_msgs->answerYes();
            QVERIFY(main.ExitSequence());
            HVelmoClient = nullptr;
        } else if (action == QLatin1String("view") || action == QLatin1String("pages") ||
                   action == QLatin1String("editor print")) {
            auto w = recordsWindow();
            const velmo::test::RecordsWindowDriver records(w.get());
            records.viewButton->click();
            QVERIFY(records.detail->isVisible());
            if (action == QLatin1String("pages")) {
                // Going to page 2 and then back to page 1 gives the two "显示页面" entries after the
                // first view.
                records.detail->SpeedButton34Click();
                records.detail->SpeedButton33Click();
            } else if (action == QLatin1String("editor print")) {
                records.detail->SpeedButton14Click();
                QCOMPARE(ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng")), QStringLiteral("004"));
                // The generator learns who asked for the job, whatever the job.
                QCOMPARE(ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("CaoZuoYuan")), kCounsellor);
            }
        } else if (action == QLatin1String("modify")) {
            auto w = recordsWindow();
            const velmo::test::RecordsWindowDriver records(w.get());
            records.modifyButton->click();
            QVERIFY(records.detail->isModifying());
        } else if (action == QLatin1String("view missing")) {
            auto w = recordsWindow();
            velmo::test::RecordsWindowDriver(w.get()).detail->openForView(QStringLiteral("2099010101"));
            QCOMPARE(m_msgs->last(), QStringLiteral("当前档案不存在或已删除"));
        } else if (action == QLatin1String("list print") || action == QLatin1String("print fails")) {
            // Only "list print" lets the generator start. For "print fails", CaoZuoYuan is
            // expected to stay empty.
            m_generatorStarts = action == QLatin1String("list print");
            auto w = recordsWindow();
            velmo::test::RecordsWindowDriver(w.get()).printButton->click();
            QCOMPARE(ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("CaoZuoYuan")),
                     m_generatorStarts ? kCounsellor : QString());
        } else if (action == QLatin1String("batch export")) {
            // A single record number, so the entry reads "共 1 份档案" with no record number and id 0.
            QCOMPARE(handoff::sendBatchExport(nullptr, {kNumber}), handoff::Result::Started);
        } else if (action == QLatin1String("verify")) {
            // Through the window; its own tests cover what it shows.
            THCaoZuoRiZhi w;
            w.YanZhengClick();
            // The check may finish after the click returns, so the test waits until the window
            // stops verifying.
            QTRY_VERIFY(!w.isVerifying());
            QCOMPARE(m_msgs->last(), QStringLiteral("日志完整"));
        } else {
            QFAIL("unknown action");
        }
        // An exact list comparison: a missing, extra or reordered entry fails the row.
        QCOMPARE(entriesAfter(before), entries);
        // Whatever was typed as a password never reaches the log.
        for (const QString &e : entriesAfter(0))
            QVERIFY2(!e.contains(kPassword) && !e.contains(QStringLiteral("wrong-秘密")) &&
                         !e.contains(QStringLiteral("new-pass")),
                     qPrintable(e));
    }
};

// Runs every row of the data table against a fresh database and directory.
QTEST_MAIN(TstAuditClient)
#include "tst_audit_client.moc"
