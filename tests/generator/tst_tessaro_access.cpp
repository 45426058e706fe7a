// Whether the generator produces a job's records: before it lays out
// anything it asks the access check, for each row of the job, about the
// account the row was written for (as that account is stored when the job
// runs) and the owner of the stored record. A refused row produces nothing,
// leaves an AccessRefused entry in the log and one message; the job's rows
// go as with any job. The jobs run in this process against a real database,
// as tst_tessaro runs them, with rows written under a job key as the client
// writes them.
#include "BatchExport.h"
#include "GenTestSupport.h"
#include "PreviewFolder.h"
#include "PreviewWindow.h"
#include "YTessaro.h"
#include "common/TestSupport.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/ProfileIni.h"
#include "shared/Seams.h"
#include "shared/access/Access.h"
#include "shared/audit/AuditLog.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/TempRecordTable.h"

#include <QDir>
#include <QtTest>

using namespace gentest;
using velmo::MsgIcon;
using velmo::audit::Event;

namespace
{
namespace op = velmo::OperatorTable::col;

// The practice: an administrator, two counsellors, a receptionist.
struct Person {
    const char *number, *name, *role;
};
// init creates one operator row per entry. refusalDetail also looks names up here, so an account
// missing from this list gets a refusal detail without a name.
const Person kPeople[] = {
    {"CZ001", "管理员甲", "管理员"}, {"CZ002", "王老师", "咨询师"}, {"CZ003", "李老师", "咨询师"}, {"CZ004", "前台小张", "前台"}};

// Its records: W1 and W2 are 王老师's (CZ002), L1 李老师's (CZ003), N1 nobody's.
struct Record {
    // The Record fields are number, stored as I_BianBho; client, as C_XingMing; counsellor, as
    // C_ZiXunShi; and owner, as I_SuoYouZhe. An empty owner stores a record with no owner, as N1
    // has.
    const char *number, *client, *counsellor, *owner;
};
const Record kRecords[] = {{"W1", "王一", "王老师", "CZ002"},
                           {"W2", "王二", "王老师", "CZ002"},
                           {"L1", "李一", "李老师", "CZ003"},
                           {"N1", "无主", "", ""}};

// A refused one-record job is expected to show this text followed by a newline and the record's
// line. For L1 that is kRefused + "\n编号 L1".
const QString kRefused = velmo::access::refusalText(velmo::access::Action::PrintExport);
} // namespace

// Each data row of each slot runs against a fresh database and workspace, built in init and
// dropped in cleanup, so no job sees another's rows, accounts or log entries.
class TstTessaroAccess : public QObject
{
    Q_OBJECT

    std::unique_ptr<velmo::test::TestDb> m_db;
    // Captures every message the generator shows. The tests read its texts, its calls with their
    // icons, and the last text.
    std::unique_ptr<velmo::test::ScriptedResponder> m_msgs;
    // Holds the out directory, where the print file, the saved document and the batch folder all
    // live.
    std::unique_ptr<gentest::Workspace> m_ws;
    // Collects the caption of each save-file request that goes through the shell hook. An empty
    // list means no file or folder was asked for.
    QStringList m_saveCalls;
    // The hook returns this path to each save request, so it must be set before runJob starts the
    // job.
    QString m_saveAnswer;
    // Collects the local paths the generator asked the shell to open. The hook opens nothing.
    QStringList m_opened;
    QHash<QString, qint64> m_accounts; // account number -> its row of table 003
    // Created anew by each runJob and deleted in cleanup. The global HTessaro points at it in
    // between.
    THTessaro *m_win = nullptr;
    // Holds the key of the latest job's rows, so the test can check afterwards that none of them
    // remain.
    QString m_jobKey;
    // Holds the log count taken just before the window exists. entries and
    // refusalsNameTheirRecords keep only entries whose seq is greater, which counts them as the
    // job's.
    qint64 m_before = 0;

    // init sets this path as the install's printPdfFile, so a print job's output can be looked for
    // here.
    QString printed() const { return m_ws->out.filePath(QStringLiteral("printed.pdf")); }

    // What happens to an account after its desk wrote the job's rows.
    void change(const QString &account, const QString &how)
    {
        // An empty change leaves the account as it was when its rows were written.
        if (how.isEmpty())
            return;
        // "disable" sets I_TingYong to "1". Any other non-empty value, which the data only ever
        // gives as "reception", sets the role to the reception role text.
        const velmo::Fields f = how == QLatin1String("disable")
                                    ? velmo::Fields{{op::I_TingYong, QStringLiteral("1")}}
                                    : velmo::Fields{{op::C_JueSe, velmo::access::roleText(velmo::access::Role::Reception)}};
        // A modification the table refuses fails the test here, instead of showing up later as a
        // wrong outcome of the check.
        QCOMPARE(velmo::OperatorTable::modify(velmo::db(), m_accounts.value(account), f), velmo::OperatorTable::Refusal::None);
    }

    // Writes the job's rows for `account` under a key of its own, then the
    // keys, as the client hands a job over, and runs it. A job that lays
    // out the row itself (001, 004, 007) gets the record's whole row.
    void runJob(const QString &code, const QString &number, const QStringList &list, const QString &account, const QString &how)
    {
        // A fresh key per job means the later emptiness check sees only this job's rows.
        m_jobKey = velmo::TempRecordTable::newJobKey();
        // For example, code "005" is not one of these three, so its rows carry only the record
        // number.
        const bool wholeRow = code == QLatin1String("001") || code == QLatin1String("004") || code == QLatin1String("007");
        // One-record jobs pass an empty list, so the single number becomes the only row. Batches
        // pass the list and an empty number.
        for (const QString &n : list.isEmpty() ? QStringList{number} : list) {
            // The list entries are written exactly as given. In a batch, " L1 " goes in with its
            // spaces.
            const auto f = wholeRow ? sampleFields({{QStringLiteral("I_BianBho"), n}})
                                    : QMap<QString, QString>{{QStringLiteral("I_BianBho"), n}};
            // Each row is stored under the job key, together with the account it was written for.
            velmo::TempRecordTable::append(velmo::db(), fieldsOf(f), m_jobKey, account);
        }
        // The account changes only after its rows exist, so the access check has to read the
        // account as stored when the job runs, not as it was when the rows were written.
        change(account, how);
        // The job's code, record number, job key and operator name go into the profile before the
        // window is built, so the job finds them when it starts.
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("GongNeng"), code);
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("ShuJuID"), number);
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("RenWuID"), m_jobKey);
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("CaoZuoYuan"), QStringLiteral("操作员"));
        // The count is taken before the window exists, so every entry the job writes has a higher
        // seq.
        m_before = velmo::audit::count(velmo::db(), {});
        m_win = new THTessaro;
        // The global is pointed at this window before the job is started.
        HTessaro = m_win;
        // The tests check the outcome right after this call, so the whole job runs within it.
        m_win->Timer1Timer();
    }

    // The job's entries of one event, oldest first: "number|detail", the
    // detail only for refusals and the job's end.
    QStringList entries(Event e)
    {
        // Holds "number|detail" for AccessRefused and JobEnded entries, and only the number for
        // other events.
        QStringList out;
        // This reads up to 1000 entries from the start. The loop walks the page from its end, so
        // the result comes oldest first; a batch refusing L1 and then N1 gives ["L1|…", "N1|…"].
        const QList<velmo::audit::Entry> all = velmo::audit::page(velmo::db(), {}, 0, 1000);
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->seq > m_before && it->event == e)
                out << (e == Event::AccessRefused || e == Event::JobEnded ? it->recordNumber + QLatin1Char('|') + it->detail
                                                                          : it->recordNumber);
        return out;
    }

    // Returns 0 when no stored record has the number.
    qint64 idOf(const QString &number)
    {
        bool found = false;
        const velmo::Row r = velmo::RecordTable::byNumber(velmo::db(), number, &found);
        return found ? r.integer(velmo::RecordTable::col::ID) : 0;
    }

    // The refusal entries' record IDs are the stored records'.
    bool refusalsNameTheirRecords()
    {
        // Checks every refusal written after m_before. The batch data expects " L1 " to be logged
        // as "L1", so recordNumber must be a number idOf can find.
        const QList<velmo::audit::Entry> all = velmo::audit::page(velmo::db(), {}, 0, 1000);
        for (const velmo::audit::Entry &e : all)
            if (e.seq > m_before && e.event == Event::AccessRefused && e.recordId != idOf(e.recordNumber))
                return false;
        return true;
    }

    // Builds the expected refusal detail. "CZ002" gives the account, a space and 王老师 before the
    // text. An unlisted account such as "CZ099", or an empty one, gives the account and a space
    // with no name.
    QString refusalDetail(const QString &account)
    {
        for (const Person &p : kPeople)
            if (account == QLatin1String(p.number))
                return QStringLiteral("%1 %2：打印或导出档案").arg(account, QString::fromUtf8(p.name));
        return QStringLiteral("%1 ：打印或导出档案").arg(account);
    }

  private slots:
    // init stores every operator's row key in m_accounts, which change needs in order to modify
    // the account later.
    void init()
    {
        m_db = std::make_unique<velmo::test::TestDb>();
        VELMO_REQUIRE_DB(*m_db);
        m_db->installDataModule();
        m_ws = std::make_unique<gentest::Workspace>();
        m_msgs = std::make_unique<velmo::test::ScriptedResponder>();
        m_saveCalls.clear();
        m_opened.clear();
        m_accounts.clear();
        // The hook records the caption and answers with whatever m_saveAnswer holds at the moment
        // of the call.
        velmo::Shell::hooks().getSaveFileName = [this](const QString &caption, const QString &, const QString &) {
            m_saveCalls << caption;
            return m_saveAnswer;
        };
        // The hook records the path and reports success without opening anything.
        velmo::Shell::hooks().openUrl = [this](const QUrl &url) {
            m_opened << url.toLocalFile();
            return true;
        };
        // The hook reports that Word documents can be opened. cleanup restores the real check.
        tessaro::DesktopOpensWordDocumentsHook() = [] { return true; };
        velmo::InstallSettings settings;
        settings.officeProgram = QStringLiteral("none"); // the page renderer: prints and PDF files at once
        // A print job writes its pages to printed(), where a produced print is looked for.
        settings.printPdfFile = printed();
        velmo::InstallSettings::setCurrent(settings);
        velmo::audit::setActor(QString(), QString());
        // The administrator, two counsellors and the receptionist are created first, so the
        // records' owners CZ002 and CZ003 exist as accounts.
        for (const Person &p : kPeople) {
            qint64 rowKey = 0;
            QCOMPARE(velmo::OperatorTable::create(velmo::db(),
                                                  {{op::I_YuanGongID, QString::fromUtf8(p.number)},
                                                   {op::C_XingMing, QString::fromUtf8(p.name)},
                                                   {op::C_JueSe, QString::fromUtf8(p.role)}},
                                                  &rowKey),
                     velmo::OperatorTable::Refusal::None);
            m_accounts.insert(QString::fromUtf8(p.number), rowKey);
        }
        // sampleFields fills the columns that are not given. Each record's owner is stored as
        // I_SuoYouZhe.
        for (const Record &r : kRecords)
            velmo::RecordTable::insert(
                velmo::db(), fieldsOf(sampleFields({{QStringLiteral("I_BianBho"), QString::fromUtf8(r.number)},
                                                    {QStringLiteral("C_XingMing"), QString::fromUtf8(r.client)},
                                                    {QStringLiteral("C_ZiXunShi"), QString::fromUtf8(r.counsellor)},
                                                    {velmo::RecordTable::col::I_SuoYouZhe, QString::fromUtf8(r.owner)}})));
    }
    // The window is deleted and HTessaro cleared before the hooks, settings and database are
    // dropped.
    void cleanup()
    {
        delete m_win;
        m_win = nullptr;
        HTessaro = nullptr;
        tessaro::DesktopOpensWordDocumentsHook() = [] { return tessaro::DesktopOpensWordDocuments(); };
        velmo::test::resetShellHooks();
        m_msgs.reset();
        velmo::InstallSettings::setCurrent(velmo::InstallSettings());
        velmo::audit::setActor(QString(), QString());
        m_ws.reset();
        m_db.reset();
    }

    // One-record jobs: print (003), previews (004 from the editor, 006 from
    // the list), Word exports (001, 005) and the Word edit (007).
    void oneRecordJobs_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("account"); // the row was written for it
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("change"); // what happened to the account since: "", "disable", "reception"
        QTest::addColumn<bool>("produced");
        const QString wang = QStringLiteral("CZ002"), admin = QStringLiteral("CZ001"), desk = QStringLiteral("CZ004");
        // This gives four rows for each of six codes, 24 in all, before the eight named cases
        // below.
        for (const char *code : {"003", "004", "005", "006", "001", "007"}) {
            const QString c = QString::fromLatin1(code);
            QTest::addRow("%s counsellor, another counsellor's record", code) << c << wang << "L1"
                                                                              << "" << false;
            QTest::addRow("%s counsellor, own record", code) << c << wang << "W1"
                                                             << "" << true;
            QTest::addRow("%s receptionist", code) << c << desk << "W1"
                                                   << "" << false;
            QTest::addRow("%s administrator, a counsellor's record", code) << c << admin << "L1"
                                                                           << "" << true;
        }
        // An unowned record is refused to a counsellor, but the next row produces it for the
        // administrator.
        QTest::newRow("counsellor, a record nobody owns") << "006" << wang << "N1"
                                                          << "" << false;
        QTest::newRow("administrator, a record nobody owns") << "005" << admin << "N1"
                                                             << "" << true;
        QTest::newRow("counsellor disabled after writing the row") << "006" << wang << "W1"
                                                                   << "disable" << false;
        QTest::newRow("counsellor disabled after writing the row, print") << "003" << wang << "W1"
                                                                          << "disable" << false;
        QTest::newRow("counsellor made receptionist after writing the row") << "005" << wang << "W1"
                                                                            << "reception" << false;
        QTest::newRow("administrator disabled after writing the row") << "004" << admin << "L1"
                                                                      << "disable" << false;
        // An empty account and an account with no stored row (CZ099) are both refused.
        QTest::newRow("a row without an account") << "006"
                                                  << ""
                                                  << "W1"
                                                  << "" << false;
        QTest::newRow("a row of an account not stored") << "006"
                                                        << "CZ099"
                                                        << "W1"
                                                        << "" << false;
    }
    void oneRecordJobs()
    {
        QFETCH(QString, code);
        QFETCH(QString, account);
        QFETCH(QString, number);
        QFETCH(QString, change);
        QFETCH(bool, produced);
        if (change == QLatin1String("disable") && account == QLatin1String("CZ001")) {
            // The last active administrator cannot be disabled: another one first.
            QCOMPARE(velmo::OperatorTable::create(velmo::db(), {{op::I_YuanGongID, QStringLiteral("CZ005")},
                                                                {op::C_XingMing, QStringLiteral("管理员乙")},
                                                                {op::C_JueSe, QStringLiteral("管理员")}}),
                     velmo::OperatorTable::Refusal::None);
        }
        // Word exports (001, 005, 007) save to this path. Print and preview jobs ignore it.
        m_saveAnswer = m_ws->out.filePath(QStringLiteral("档案.doc"));
        runJob(code, number, {}, account, change);

        const QString preview = THTessaro::PreviewFileName();
        const bool preview1 = code == QLatin1String("004") || code == QLatin1String("006");
        // The expected output depends on the code: "003" means the print file, "004" or "006" the
        // preview, and any other code the saved document. For example, "005" gives m_saveAnswer.
        const QString file = code == QLatin1String("003") ? printed() : preview1 ? preview : m_saveAnswer;
        const Event done = code == QLatin1String("003") ? Event::RecordPrinted
                           : preview1                   ? Event::RecordPreviewed
                                                        : Event::RecordExported;
        // The window must end whether the job produced its file or was refused.
        QVERIFY(m_win->Terminated());
        // However it ended, the job's rows are gone.
        QVERIFY(velmo::TempRecordTable::entries(velmo::db(), m_jobKey).isEmpty());
        if (produced) {
            // A produced job shows no message at all. Any text that did appear is joined into the
            // failure output.
            QVERIFY2(m_msgs->texts().isEmpty(), qPrintable(m_msgs->texts().join(QLatin1Char('|'))));
            QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));
            QCOMPARE(entries(Event::AccessRefused), QStringList());
            QCOMPARE(entries(done), QStringList{number});
            return;
        }
        // Nothing laid out, nothing saved, printed or opened; no file asked for.
        QVERIFY2(!QFile::exists(file), qPrintable(file));
        QVERIFY(!QFile::exists(preview));
        QVERIFY(!QFile::exists(printed()));
        QVERIFY(m_saveCalls.isEmpty());
        QVERIFY(m_opened.isEmpty());
        // One message naming the record, and the refusal in the log.
        const QString message = kRefused + QStringLiteral("\n编号 ") + number;
        QCOMPARE(m_msgs->texts(), QStringList{message});
        // A refusal is shown with the warning icon.
        QCOMPARE(m_msgs->calls().first().icon, MsgIcon::Warning);
        QCOMPARE(entries(Event::AccessRefused), QStringList{number + QLatin1Char('|') + refusalDetail(account)});
        QVERIFY(refusalsNameTheirRecords());
        QCOMPARE(entries(done), QStringList());
        // The job's end entry carries the message with its newline replaced by a space. Job 006 on
        // L1 gives "L1|任务 006 失败：" + kRefused + " 编号 L1".
        QCOMPARE(entries(Event::JobEnded),
                 QStringList{QStringLiteral("%1|任务 %2 失败：%3")
                                 .arg(number, code, QString(message).replace(QLatin1Char('\n'), QLatin1Char(' ')))});
    }

    // Batches (002 Word, 008 PDF): the rows allowed are exported, the ones
    // refused named in the one summary; a batch with every row refused asks
    // for no folder and writes nothing.
    void batches_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("exported");
        QTest::addColumn<QStringList>("refused");
        const QString wang = QStringLiteral("CZ002");
        // The padded " L1 " checks that spaces around a number neither hide the record from the
        // check nor change the number that gets logged.
        const QStringList mixed{QStringLiteral("W1"), QStringLiteral(" L1 "), QStringLiteral("W2"), QStringLiteral("N1")};
        for (const char *code : {"002", "008"}) {
            const QString c = QString::fromLatin1(code);
            QTest::addRow("%s counsellor: own records exported, the others refused", code)
                << c << wang << mixed << "" << QStringList{"W1", "W2"} << QStringList{"L1", "N1"};
            QTest::addRow("%s counsellor, own records only", code)
                << c << wang << QStringList{"W1", "W2"} << "" << QStringList{"W1", "W2"} << QStringList();
            QTest::addRow("%s receptionist: nothing", code)
                << c << "CZ004" << QStringList{"W1", "L1"} << "" << QStringList() << QStringList{"W1", "L1"};
            // The administrator's batch exports all four records, including the unowned N1, in
            // list order.
            QTest::addRow("%s administrator: every record", code)
                << c << "CZ001" << mixed << "" << QStringList{"W1", "L1", "W2", "N1"} << QStringList();
            // Both rows are refused because the account was disabled after the list was written,
            // so nothing is exported.
            QTest::addRow("%s counsellor disabled after writing the list", code)
                << c << wang << QStringList{"W1", "W2"} << "disable" << QStringList() << QStringList{"W1", "W2"};
        }
    }
    void batches()
    {
        QFETCH(QString, code);
        QFETCH(QString, account);
        QFETCH(QStringList, list);
        QFETCH(QString, change);
        QFETCH(QStringList, exported);
        QFETCH(QStringList, refused);
        // Code 002 writes .doc files and code 008 writes .pdf files.
        const QString extension = code == QLatin1String("002") ? QStringLiteral(".doc") : QStringLiteral(".pdf");
        const QString folder = m_ws->out.filePath(QStringLiteral("batch"));
        QVERIFY(QDir().mkpath(folder));
        // The answer serves as a file-name prefix inside the folder. The expected files are the
        // prefix plus the number plus the extension, such as 档案W1.pdf for 008.
        m_saveAnswer = folder + QStringLiteral("/档案");
        runJob(code, QString(), list, account, change);

        QVERIFY(m_win->Terminated());
        QVERIFY(velmo::TempRecordTable::entries(velmo::db(), m_jobKey).isEmpty());
        // Hidden files are listed too, so any stray file the batch writes makes the comparison
        // fail.
        QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        QStringList expectedFiles;
        for (const QString &n : exported)
            expectedFiles << QStringLiteral("档案") + n + extension;
        expectedFiles.sort();
        QCOMPARE(files, expectedFiles);
        // Exported entries appear in list order. For the mixed list they are W1 and then W2.
        QCOMPARE(entries(Event::RecordExported), exported);
        QStringList refusals;
        for (const QString &n : refused)
            refusals << n + QLatin1Char('|') + refusalDetail(account);
        QCOMPARE(entries(Event::AccessRefused), refusals);
        QVERIFY(refusalsNameTheirRecords());

        // Each batch shows exactly one message, whatever mix of rows was allowed or refused.
        QCOMPARE(m_msgs->calls().size(), 1);
        const QString text = m_msgs->last();
        QString names;
        for (const QString &n : refused)
            names += QStringLiteral("\n编号 ") + n;
        // There are three outcomes. With nothing refused, the save location is asked for once and
        // an information message follows. With everything refused, nothing is asked and the job
        // ends. With a mix, the save location is asked for once and a warning lists the refused
        // numbers.
        if (refused.isEmpty()) {
            QCOMPARE(m_saveCalls.size(), 1);
            QCOMPARE(text, QStringLiteral("批量导出完成，请在保存目录下查看导出文件"));
            QCOMPARE(m_msgs->calls().first().icon, MsgIcon::Information);
        } else if (exported.isEmpty()) {
            // Nobody is asked where to save what will not be written.
            QVERIFY(m_saveCalls.isEmpty());
            QCOMPARE(text,
                     QStringLiteral("您没有打印或导出以下%1份咨询档案的权限，未生成任何文件：").arg(refused.size()) + names);
            QCOMPARE(m_msgs->calls().first().icon, MsgIcon::Warning);
            QCOMPARE(entries(Event::JobEnded).size(), 1);
            // The end entry of a fully refused batch starts with "|", because the batch has no
            // single record number.
            QVERIFY(entries(Event::JobEnded).first().startsWith(QStringLiteral("|任务 %1 失败：您没有").arg(code)));
        } else {
            QCOMPARE(m_saveCalls.size(), 1);
            QCOMPARE(text,
                     QStringLiteral("批量导出未全部完成，您没有打印或导出以下%1份咨询档案的权限，未导出：").arg(refused.size()) +
                         names + QStringLiteral("\n其余档案已导出，请在保存目录下查看导出文件"));
            QCOMPARE(m_msgs->calls().first().icon, MsgIcon::Warning);
        }
    }
};

// QTEST_MAIN runs every private slot. It calls init and cleanup around each data row.
QTEST_MAIN(TstTessaroAccess)
#include "tst_tessaro_access.moc"
