// Two desks on one database (PostgreSQL, or one SQLite file), each with its
// own connection, working directory (PeiZhi.ini) and copy of the generator.
// Their print and export jobs share table 008: each job reads, and removes,
// only its own rows. Also what a desk leaves behind when its generator
// cannot be started, and several programs starting on a new database.
#include "GenTestSupport.h"
#include "common/TestSupport.h"
#include "records/handoff/JobHandoff.h"
#include "shared/DataModule.h"
#include "shared/LoginIdentity.h"
#include "shared/ProfileIni.h"
#include "shared/Schema.h"
#include "shared/Seams.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/TempRecordTable.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using velmo::test::ScriptedResponder;
using velmo::test::TestDb;

namespace
{

// The PeiZhi.ini section that holds the job keys (GongNeng, ShuJuID, RenWuID). Each desk's client
// writes them, and that desk's generator reads them from its working directory.
const QString kSection = QStringLiteral("CanShu");

// Turns a document read back by gentest::readDocx into one JSON string, so a test can look for a
// text anywhere in it without knowing which paragraph or row holds it.
QString allText(const QJsonObject &doc)
{
    return QString::fromUtf8(QJsonDocument(doc).toJson());
}

// One desk's own surroundings: temporary folders for its working directory, its generator copy,
// its outputs and its runtime files, plus a data module of its own. All of these go when the Desk
// is destroyed.
struct Desk {
    QTemporaryDir work, bin, out, run; // run: the desk user's private runtime folder
    // Each desk has its own TTData, so each one holds a separate connection to the shared
    // database. sitAt makes it the global TData.
    std::unique_ptr<TTData> data = std::make_unique<TTData>();
    // Where init copies the built generator. Each desk runs its own copy from its own folder.
    QString exe() const { return bin.filePath(QStringLiteral("Tessaro")); }
    QString ini() const { return work.filePath(QStringLiteral("PeiZhi.ini")); }
    // Where this desk's generator puts a print preview. It lies under run because runGenerators
    // passes run as that generator's runtime folder.
    QString preview() const { return run.filePath(QStringLiteral("velmo-preview/Word.doc")); }
    // Reads a key from this desk's PeiZhi.ini by explicit path, so it gives the same answer
    // whichever desk the process is sitting at.
    QString key(const QString &name) const { return velmo::ProfileIni::read(kSection, name, ini()); }
};

} // namespace

// init gives each test a fresh database and two fresh desks. The client side runs in this process
// and moves between desks with sitAt; the generators are real processes started later by
// runGenerators.
class TstDesks : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    // Both desks are created in init and destroyed in cleanup, so no job keys or files carry over
    // between tests.
    std::unique_ptr<Desk> m_a, m_b;
    QString m_oldCwd;
    // Filled by the startGenerator hook from init, which records the directory instead of
    // launching anything. Tests compare its order with the order of the sends.
    QStringList m_started; // working directories the generator was asked to start in

    // This process acts as the desk until the next call.
    void sitAt(Desk &d)
    {
        // The handoff code uses the global TData and the PeiZhi.ini of the current directory.
        // Switching only one of them would write one desk's keys next to rows sent through the
        // other desk's connection.
        TData = d.data.get();
        QDir::setCurrent(d.work.path());
    }

    // Runs each desk's generator, all at once, as the client would have
    // started it; the batch files go to `saveAs` in the desk's output folder.
    void runGenerators(const QString &saveAs)
    {
        // Every process is started before any is awaited, so both generators work on table 008 at
        // the same time.
        std::vector<std::unique_ptr<QProcess>> running;
        for (Desk *d : {m_a.get(), m_b.get()}) {
            // Each generator gets its desk's working directory (and so its desk's PeiZhi.ini), an
            // install settings file, its runtime folder and its two log files. saveAs, inside the
            // desk's output folder, answers its save dialog.
            auto p = gentest::generatorProcess({d->exe(), d->work.path(),
                                                m_db->writeInstallSettings(d->out.filePath(QStringLiteral("Velmo.conf"))),
                                                m_db->dbSettings(), d->run.path(), d->out.filePath(QStringLiteral("open.log")),
                                                d->out.filePath(QStringLiteral("msg.log")), d->out.filePath(saveAs)});
            p->start();
            running.push_back(std::move(p));
        }
        for (auto &p : running) {
            // Allows each process up to 120000 ms, two minutes. A generator that hangs then fails
            // the test instead of stopping the run.
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitCode(), 0);
        }
    }

    // Sorted, so the comparisons do not depend on the order in which the directory lists its
    // files.
    QStringList files(Desk &d, const QString &folder)
    {
        QStringList f = QDir(d.out.filePath(folder)).entryList(QDir::Files);
        f.sort();
        return f;
    }

    // Inserts a record through the current desk's connection into the shared database. The first
    // page is the name plus a fixed suffix, so an exported document can be matched to its record.
    void addRecord(const QString &number, const QString &name)
    {
        velmo::RecordTable::insert(*TData->Adata(), {{velmo::RecordTable::col::I_BianBho, number},
                                                     {velmo::RecordTable::col::C_MingCheng, QStringLiteral("咨询记录：000001")},
                                                     {velmo::RecordTable::col::C_XingMing, name},
                                                     {velmo::RecordTable::col::C_LieBie, QStringLiteral("个体咨询")},
                                                     {velmo::RecordTable::col::C_ZiXunShi, QStringLiteral("王老师")},
                                                     {velmo::RecordTable::col::D_RiQi, QStringLiteral("2017-08-18")},
                                                     {velmo::RecordTable::col::C_ZiXunJiLu1, name + QStringLiteral("的记录")}});
    }

    // Counts every row of table 008, for all jobs and both desks, through the current desk's
    // connection.
    qint64 rowsIn008() { return velmo::TempRecordTable::all(*TData->Adata()).size(); }

  private slots:
    void init()
    {
        // When PostgreSQL is the engine and no server is named, VELMO_REQUIRE_DB skips the test
        // here, before any desk exists.
        m_db = std::make_unique<TestDb>();
        VELMO_REQUIRE_DB(*m_db);
        // Saved so cleanup can restore it, because sitAt moves the process's current directory.
        m_oldCwd = QDir::currentPath();
        m_a = std::make_unique<Desk>();
        m_b = std::make_unique<Desk>();
        for (Desk *d : {m_a.get(), m_b.get()}) {
            // Both desks open the same database settings, but each keeps its own connection.
            d->data->open(m_db->dbSettings());
            QVERIFY2(d->data->isOpen(), qPrintable(d->data->openError()));
            // VELMO_TESSARO_EXE is the generator's build path, fixed when this test is compiled.
            QVERIFY(QFile::copy(QStringLiteral(VELMO_TESSARO_EXE), d->exe()));
            QFile ini(d->ini());
            QVERIFY(ini.open(QIODevice::WriteOnly));
            // Each PeiZhi.ini starts with a CanShu section holding empty GongNeng and ShuJuID,
            // with CRLF line ends. RenWuID is absent until a job writes it.
            ini.write("[CanShu]\r\nGongNeng=\r\nShuJuID=\r\n");
            // One output subfolder for each of the two rounds in eachDeskExportsItsOwnRecords; the
            // save names passed to runGenerators point into them.
            QDir(d->out.path()).mkpath(QStringLiteral("first"));
            QDir(d->out.path()).mkpath(QStringLiteral("second"));
        }
        m_started.clear();
        // Sends return Started without launching anything: the hook only records the current
        // directory and reports pid 0. runGenerators runs the real programs later, both at once.
        velmo::Shell::hooks().startGenerator = [this](qint64 *pid) {
            m_started << QDir::currentPath();
            if (pid)
                *pid = 0;
            return true;
        };
        // Every test begins sitting at desk A, logged in as the administrator.
        sitAt(*m_a);
        // Both desks' jobs are written for the practice's administrator, who
        // may print and export every record.
        velmo::test::logInAsAdministrator();
    }
    void cleanup()
    {
        // Restores the default hooks first, so the hook that captures this object stops running
        // before the desks go.
        velmo::test::resetShellHooks();
        // Done before the desks, and so their temporary working folders, are deleted.
        QDir::setCurrent(m_oldCwd);
        // Cleared before the desks are reset, because TData points at a data module owned by a
        // desk.
        TData = nullptr;
        m_a.reset();
        m_b.reset();
        m_db.reset();
    }

    void eachDeskExportsItsOwnRecords()
    {
        ScriptedResponder answers;
        addRecord(QStringLiteral("2017081801"), QStringLiteral("甲"));
        addRecord(QStringLiteral("2017081802"), QStringLiteral("乙"));
        addRecord(QStringLiteral("2017081803"), QStringLiteral("丙"));

        // Desk A prints the record on its screen; desk B queues a batch 50 ms later.
        handoff::EditorSnapshot shown;
        // The snapshot is what the editor shows, not what is stored. The preview must carry
        // shown.name, not the stored name of record 2017081801.
        shown.number = QStringLiteral("2017081801");
        shown.title = QStringLiteral("咨询记录：000001");
        shown.name = QStringLiteral("甲桌屏幕上的甲");
        QCOMPARE(handoff::sendEditorPrint(nullptr, shown), handoff::Result::Started);
        // Waits 50 ms so the two jobs are written at different moments.
        QTest::qWait(50);
        sitAt(*m_b);
        QCOMPARE(handoff::sendBatchExport(nullptr, {QStringLiteral("2017081802"), QStringLiteral("2017081803")}),
                 handoff::Result::Started);
        // One start for each desk, in the order of the sends, each from that desk's working
        // directory.
        QCOMPARE(m_started, QStringList({m_a->work.path(), m_b->work.path()}));
        // Each job gets its own RenWuID, which keeps the two desks' rows in table 008 apart.
        QVERIFY(m_a->key(QStringLiteral("RenWuID")) != m_b->key(QStringLiteral("RenWuID")));
        // Three rows: one for A's print and two for B's batch.
        QCOMPARE(rowsIn008(), 3);
        // Both generators run at once, and each may take only the rows under its own RenWuID.
        runGenerators(QStringLiteral("first/档案"));

        QString error;
        const QJsonObject preview = gentest::readDocx(m_a->preview(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A's preview shows the snapshot's name and none of B's records.
        QCOMPARE(gentest::rowTexts(preview, 2).value(0), QStringLiteral("甲桌屏幕上的甲"));
        QVERIFY(!allText(preview).contains(QStringLiteral("乙")));
        // A only printed, so it saved nothing. B saved one file per record, named after the save
        // name plus the record number.
        QCOMPARE(files(*m_a, QStringLiteral("first")), QStringList());
        QCOMPARE(files(*m_b, QStringLiteral("first")),
                 QStringList({QStringLiteral("档案2017081802.doc"), QStringLiteral("档案2017081803.doc")}));
        // Each generator removed its own job's rows after reading them.
        QCOMPARE(rowsIn008(), 0);

        // Both desks export at once.
        sitAt(*m_a);
        // Second round: both desks queue their batches before either generator runs.
        QCOMPARE(handoff::sendBatchExport(nullptr, {QStringLiteral("2017081801")}), handoff::Result::Started);
        sitAt(*m_b);
        QCOMPARE(handoff::sendBatchExport(nullptr, {QStringLiteral("2017081802"), QStringLiteral("2017081803")}),
                 handoff::Result::Started);
        runGenerators(QStringLiteral("second/档案"));
        QCOMPARE(files(*m_a, QStringLiteral("second")), QStringList{QStringLiteral("档案2017081801.doc")});
        QCOMPARE(files(*m_b, QStringLiteral("second")),
                 QStringList({QStringLiteral("档案2017081802.doc"), QStringLiteral("档案2017081803.doc")}));
        // A batch export takes the stored page text of the record, here the name plus its suffix.
        QVERIFY(allText(gentest::readDocx(m_a->out.filePath(QStringLiteral("second/档案2017081801.doc")), &error))
                    .contains(QStringLiteral("甲的记录")));
        QCOMPARE(rowsIn008(), 0);
        // No message box appeared on the client side in either round.
        QVERIFY(answers.texts().isEmpty());
    }

    void aDeskEmptiesOnlyItsOwnEarlierJob()
    {
        ScriptedResponder answers;
        // Desk B's job is pending; desk A's earlier job never ran; a row was
        // abandoned two days ago.
        sitAt(*m_b);
        // B1, B2 and A1 need not be existing records; the test only looks at the rows of table
        // 008.
        QCOMPARE(handoff::sendBatchExport(nullptr, {QStringLiteral("B1"), QStringLiteral("B2")}), handoff::Result::Started);
        const QString bKey = m_b->key(QStringLiteral("RenWuID"));
        sitAt(*m_a);
        QCOMPARE(handoff::sendBatchExport(nullptr, {QStringLiteral("A1")}), handoff::Result::Started);
        // The key of A's first job. Its generator never ran, because the hook does not launch
        // anything.
        const QString earlier = m_a->key(QStringLiteral("RenWuID"));
        velmo::Connection &c = *TData->Adata();
        // A row under another job key, which is then backdated through T_ShiJian to 2000-01-01 so
        // that it is long abandoned.
        velmo::TempRecordTable::append(c, {{velmo::TempRecordTable::col::I_BianBho, QStringLiteral("old")}},
                                       QStringLiteral("gone-desk"));
        c.exec(QStringLiteral("UPDATE %1 SET T_ShiJian = '2000-01-01 00:00:00' WHERE I_BianBho = 'old'")
                   .arg(velmo::tbl::TempRecord));

        // A new send from the same desk replaces that desk's earlier job with a new key.
        QCOMPARE(handoff::sendBatchExport(nullptr, {QStringLiteral("A2")}), handoff::Result::Started);
        const QString now = m_a->key(QStringLiteral("RenWuID"));
        QVERIFY(now != earlier);
        // Job keys are 32 characters long.
        QCOMPARE(now.size(), 32);
        QVERIFY(velmo::TempRecordTable::numbers(c, earlier).isEmpty());
        QCOMPARE(velmo::TempRecordTable::numbers(c, now), QStringList{QStringLiteral("A2")});
        QCOMPARE(velmo::TempRecordTable::numbers(c, bKey), QStringList({QStringLiteral("B1"), QStringLiteral("B2")}));
        // Three rows remain: B1, B2 and A2. A1 and the backdated row are gone, while B's pending
        // job, newer than them, stays.
        QCOMPARE(rowsIn008(), 3);

        // A list print writes the one row naming its record, and tidies this
        // desk's earlier job too.
        QCOMPARE(handoff::sendListPrint(nullptr, QStringLiteral("A3")), handoff::Result::Started);
        // A2's rows are removed, and the new key holds only A3.
        QVERIFY(velmo::TempRecordTable::numbers(c, now).isEmpty());
        QCOMPARE(velmo::TempRecordTable::numbers(c, m_a->key(QStringLiteral("RenWuID"))), QStringList{QStringLiteral("A3")});
        // Still three rows: B1, B2 and A3.
        QCOMPARE(rowsIn008(), 3);
        QVERIFY(answers.texts().isEmpty());
    }

    // Every row a job writes names the account logged in at the desk: the
    // generator produces nothing for a row without one.
    void everyJobRowNamesTheAccount_data()
    {
        // The GongNeng code each case is expected to send; the test body picks the send call by
        // this code.
        QTest::addColumn<QString>("job");
        QTest::addColumn<QStringList>("numbers"); // the job's rows, as written
        // Each row label starts with the code its send writes.
        QTest::newRow("004 editor print") << "004" << QStringList{QStringLiteral("2017081801")};
        QTest::newRow("006 list print") << "006" << QStringList{QStringLiteral("2017081801")};
        // The second number keeps its surrounding spaces. The exact comparison below requires the
        // rows to hold them as written.
        QTest::newRow("002 batch export") << "002" << QStringList{QStringLiteral("2017081801"), QStringLiteral(" 2017081802 ")};
        // Any code not matched in the test body goes to sendBatchPdfExport, with a counsellor name
        // as its extra argument.
        QTest::newRow("008 PDF batch") << "008" << QStringList{QStringLiteral("2017081801"), QStringLiteral("2017081803")};
    }
    void everyJobRowNamesTheAccount()
    {
        QFETCH(QString, job);
        QFETCH(QStringList, numbers);
        ScriptedResponder answers;
        // Replaces the administrator account from init, so the rows must take the identity current
        // at the moment of sending.
        velmo::loginIdentity().I_YuanGongID = QStringLiteral("CZ007");
        handoff::Result r = handoff::Result::Failed;
        if (job == QLatin1String("004")) {
            handoff::EditorSnapshot s;
            s.number = numbers.first();
            r = handoff::sendEditorPrint(nullptr, s);
        } else if (job == QLatin1String("006")) {
            r = handoff::sendListPrint(nullptr, numbers.first());
        } else if (job == QLatin1String("002")) {
            r = handoff::sendBatchExport(nullptr, numbers);
        } else {
            r = handoff::sendBatchPdfExport(nullptr, numbers, QStringLiteral("王老师"));
        }
        QCOMPARE(r, handoff::Result::Started);
        // Reads back only this job's rows, by the RenWuID that desk A's PeiZhi.ini now holds.
        const QList<velmo::TempRecordTable::Entry> rows =
            velmo::TempRecordTable::entries(*TData->Adata(), m_a->key(QStringLiteral("RenWuID")));
        QStringList written, accounts;
        for (const auto &e : rows) {
            written << e.number;
            accounts << e.account;
        }
        QCOMPARE(written, numbers);
        // There is one account per row, and each one is CZ007.
        QCOMPARE(accounts, QStringList(numbers.size(), QStringLiteral("CZ007")));
        QVERIFY(answers.texts().isEmpty());
    }

    void severalProgramsStartOnADatabaseNotThereYet()
    {
        // Five generators started at once on a database that does not exist
        // yet (SQLite: no file; PostgreSQL: no tables): each opens it.
        constexpr int kCopies = 5;
        // withSchema false: no SQLite file, or an empty PostgreSQL database, which the generators
        // themselves must set up.
        TestDb fresh(QStringLiteral("fresh"), false);
        VELMO_REQUIRE_DB(fresh);
        QTemporaryDir out;
        // All five generators share this one settings file.
        const QString conf = fresh.writeInstallSettings(out.filePath(QStringLiteral("Velmo.conf")));
        std::vector<std::unique_ptr<QProcess>> running;
        // Kept as shared pointers in the list, so each working folder lives until its process has
        // ended.
        QList<std::shared_ptr<QTemporaryDir>> works;
        for (int i = 0; i < kCopies; ++i) {
            auto work = std::make_shared<QTemporaryDir>();
            // Each PeiZhi.ini has an empty GongNeng and no RenWuID; the test checks only exit
            // codes, message logs and the schema.
            velmo::ProfileIni::write(kSection, QStringLiteral("GongNeng"), QString(),
                                     work->filePath(QStringLiteral("PeiZhi.ini")));
            works << work;
            // No runtime folder, open log or save name. Only the numbered message log is given, to
            // catch any error shown.
            running.push_back(gentest::generatorProcess({m_a->exe(), work->path(), conf, fresh.dbSettings(), QString(), QString(),
                                                         out.filePath(QStringLiteral("msg%1.log").arg(i)), QString()}));
        }
        // Every process is started before any is awaited, so their openings of the new database
        // overlap.
        for (auto &p : running)
            p->start();
        for (auto &p : running) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
        }
        // Nobody was shown an error, and the schema exists once.
        for (int i = 0; i < kCopies; ++i) {
            QFile log(out.filePath(QStringLiteral("msg%1.log").arg(i)));
            // An absent or empty log means no message was shown. Otherwise the log's content
            // becomes the failure text.
            QVERIFY2(!log.exists() || log.size() == 0,
                     qPrintable(log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString()));
        }
        auto c = fresh.connect();
        // Exactly one VelmoSchema row, so the overlapping starts did not record the schema twice,
        // and its version is kSchemaVersion.
        QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM VelmoSchema")), 1);
        QCOMPARE(c->scalar(QStringLiteral("SELECT MAX(Version) FROM VelmoSchema")), velmo::kSchemaVersion);
    }

    // Two ways of failing for each of three jobs, six rows in all.
    void generatorThatCannotStart_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("how");
        for (const char *job : {"004", "006", "002"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 missing").arg(QLatin1String(job))))
                << QString::fromLatin1(job) << QStringLiteral("missing");
            QTest::newRow(qPrintable(QStringLiteral("%1 not executable").arg(QLatin1String(job))))
                << QString::fromLatin1(job) << QStringLiteral("notExecutable");
        }
    }
    void generatorThatCannotStart()
    {
        QFETCH(QString, job);
        QFETCH(QString, how);
        ScriptedResponder answers;
        // A finished earlier job left its keys; another desk has a job pending.
        velmo::ProfileIni::write(kSection, QStringLiteral("GongNeng"), QStringLiteral("006"));
        velmo::ProfileIni::write(kSection, QStringLiteral("ShuJuID"), QStringLiteral("2017081809"));
        velmo::ProfileIni::write(kSection, QStringLiteral("RenWuID"), QStringLiteral("earlier"));
        // A row of another desk's job, which the failed send must leave alone.
        velmo::TempRecordTable::append(*TData->Adata(), {{velmo::TempRecordTable::col::I_BianBho, QStringLiteral("B1")}},
                                       QStringLiteral("other-desk"));
        // Either a path where no file exists, or a file the test writes as plain data without
        // setting any execute permission.
        const QString path = how == QLatin1String("missing") ? m_a->bin.filePath(QStringLiteral("nothing-here"))
                                                             : m_a->bin.filePath(QStringLiteral("plain-file"));
        if (how != QLatin1String("missing")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a program");
        }
        // startGenerator is emptied so the handoff takes its own start path, and generatorPath
        // points that path at the unusable file.
        velmo::test::resetShellHooks();
        velmo::Shell::hooks().startGenerator = {};
        velmo::Shell::hooks().generatorPath = [path] { return path; };

        handoff::Result r = handoff::Result::Started;
        if (job == QLatin1String("004")) {
            handoff::EditorSnapshot s;
            s.number = QStringLiteral("2017081801");
            r = handoff::sendEditorPrint(nullptr, s);
        } else if (job == QLatin1String("006")) {
            r = handoff::sendListPrint(nullptr, QStringLiteral("2017081801"));
        } else {
            r = handoff::sendBatchExport(nullptr, {QStringLiteral("2017081801")});
        }
        // The send fails and shows exactly one warning, which starts with a fixed prefix and names
        // the path.
        QCOMPARE(r, handoff::Result::Failed);
        QCOMPARE(answers.texts().size(), 1);
        QVERIFY2(answers.last().startsWith(QStringLiteral("无法启动打印程序 Tessaro：")), qPrintable(answers.last()));
        QVERIFY2(answers.last().contains(path), qPrintable(answers.last()));
        QCOMPARE(answers.calls().first().icon, velmo::MsgIcon::Warning);
        // No pending job: the keys as they were, no rows of this job.
        QCOMPARE(m_a->key(QStringLiteral("GongNeng")), QStringLiteral("006"));
        QCOMPARE(m_a->key(QStringLiteral("ShuJuID")), QStringLiteral("2017081809"));
        QCOMPARE(m_a->key(QStringLiteral("RenWuID")), QStringLiteral("earlier"));
        const velmo::Rows rows = velmo::TempRecordTable::all(*TData->Adata());
        // Only the other desk's row remains in table 008.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().text(velmo::TempRecordTable::col::I_RenWuID), QStringLiteral("other-desk"));
        // A failed start leaves no generator tracked as running.
        QVERIFY(!handoff::generatorBusy());
    }
};

// QTEST_MAIN runs the slots in this order: init, then a test (once per data row), then cleanup.
QTEST_MAIN(TstDesks)
#include "tst_desks.moc"
