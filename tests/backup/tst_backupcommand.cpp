// `VelmoClien --backup` as a timer job runs it: no desktop, exit code 0 and
// a verified backup with its log entry on success, one line and code 1 on
// failure, one line and code 2 for a backup whose entry could not be written.
// And what it sees of a database that the client backed up while it had it open.
#include "BackupFixture.h"
#include "shared/DataModule.h"
#include "shared/Schema.h"
#include "shared/audit/AuditLog.h"
#include "shared/backup/Backup.h"
#include "shared/backup/BackupStore.h"
#include "shared/backup/BackupTexts.h"
#include "shared/tables/AuditTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace velmo;
using velmo::test::TestDb;

class TstBackupCommand : public QObject
{
    Q_OBJECT
  private slots:
    void exitCodes_data();
    void exitCodes();
    void entryWaitsForADeskSaving();
    void entryThatCannotBeWrittenFailsTheRun();
    void clientStaysOnItsDatabaseAfterItsOwnBackup();
    void noDatabaseYetLeavesNothing();
};

namespace
{

// Installation settings for `VelmoClien --backup` on the test's database.
QString writeConf(const QTemporaryDir &dir, const ConnectionSettings &dbSettings, const QString &folder, const QString &password)
{
    const QString conf = dir.filePath(QStringLiteral("Velmo.conf"));
    QSettings s(conf, QSettings::IniFormat);
    s.setValue(QStringLiteral("Database/Engine"), dbSettings.engine == Engine::PostgreSQL ? "postgresql" : "sqlite");
    s.setValue(QStringLiteral("Database/Password"), password);
    s.setValue(QStringLiteral("Database/SqlitePath"), dbSettings.sqlitePath);
    s.setValue(QStringLiteral("Database/Host"), dbSettings.host);
    s.setValue(QStringLiteral("Database/Port"), dbSettings.port);
    s.setValue(QStringLiteral("Database/Name"), dbSettings.database);
    s.setValue(QStringLiteral("Database/User"), dbSettings.user);
    s.setValue(QStringLiteral("Backup/Folder"), folder);
    return conf;
}

// Starts the backup as a timer job would: no desktop at all, as under cron.
// `asUser`: even when the tests run as root, file modes hold for the run.
void startBackup(QProcess &p, const QString &conf, bool asUser = false)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PGPASSWORD"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("VELMO_CONF"), conf);
    p.setProcessEnvironment(env);
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("VelmoClien"));
    if (asUser && ::geteuid() == 0)
        // Root writes into any folder; without these capabilities it keeps
        // to the folder's mode like any user.
        p.start(QStringLiteral("setpriv"),
                {QStringLiteral("--bounding-set=-dac_override,-dac_read_search"), program, QStringLiteral("--backup")});
    else
        p.start(program, {QStringLiteral("--backup")});
}

struct Run {
    int code = -1;
    QString out, err;
};

// `VelmoClien --backup` to its end.
Run runBackup(const QString &conf)
{
    QProcess p;
    startBackup(p, conf);
    Run r;
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

qint64 backupEntries(Connection &c)
{
    audit::Filter f;
    f.event = audit::Event::BackupMade;
    return audit::count(c, f);
}

} // namespace

void TstBackupCommand::exitCodes_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    // The start of the one line a failed run prints after "数据备份未成功：".
    QTest::addColumn<QString>("says");
    QTest::newRow("sound database") << "" << 0 << "";
    QTest::newRow("wrong password") << "password" << 1 << "";
    QTest::newRow("folder cannot be made") << "folder" << 1 << "无法创建备份文件夹";
    // Not "busy": a nightly timer would be told so every night.
    QTest::newRow("read-only folder") << "read-only" << 1 << "备份文件夹 %1 不可写";
}

void TstBackupCommand::exitCodes()
{
    QFETCH(QString, fault);
    QFETCH(int, code);
    QFETCH(QString, says);
    TestDb db;
    VELMO_REQUIRE_DB(db);
    {
        auto c = db.connect();
        velmo::test::fillPractice(*c, 12);
    }
    QTemporaryDir dir;
    const ConnectionSettings &dbSettings = db.dbSettings();
    const QString conf = dir.filePath(QStringLiteral("Velmo.conf"));
    QString folder = dir.filePath(QStringLiteral("Backup"));
    if (fault == QLatin1String("folder")) {
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        folder = blocker.fileName() + QStringLiteral("/Backup");
    } else if (fault == QLatin1String("read-only")) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    writeConf(dir, dbSettings, folder, fault == QLatin1String("password") ? QStringLiteral("wrong") : dbSettings.password);
    QProcess p;
    startBackup(p, conf, fault == QLatin1String("read-only"));
    QVERIFY(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), code);
    const QList<backup::Entry> made = backup::Store(folder, dbSettings.engine).list();
    if (code == 0) {
        QVERIFY2(out.startsWith(QStringLiteral("数据备份成功，共 12 条咨询档案。")), qPrintable(out));
        QCOMPARE(made.size(), 1);
        QVERIFY(made.first().verified);
        QCOMPARE(made.first().kind, backup::Kind::Scheduled);
    } else {
        QVERIFY(made.isEmpty());
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
        QVERIFY2(err.startsWith(QStringLiteral("数据备份未成功：")), qPrintable(err));
        QVERIFY2(err.mid(8).startsWith(says.arg(folder)), qPrintable(err));
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TstBackupCommand::entryWaitsForADeskSaving()
{
    // Another desk is in the middle of a save (holding the write lock, on
    // PostgreSQL the log's own lock too) while the backup is written and
    // verified; it lets go only once the backup stands. The backup's entry
    // waits for it instead of being lost.
    TestDb db;
    VELMO_REQUIRE_DB(db);
    {
        auto c = db.connect();
        velmo::test::fillPractice(*c, 12);
    }
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Backup"));
    const QString conf = writeConf(dir, db.dbSettings(), folder, db.dbSettings().password);
    std::mutex m;
    std::condition_variable changed;
    bool holding = false, release = false;
    std::thread desk([&] {
        auto c = db.connect();
        Transaction tx(*c);
        if (c->engine() == Engine::PostgreSQL)
            c->query(QStringLiteral("SELECT pg_advisory_xact_lock(%1, 0)").arg(kAuditLockClass));
        c->exec(QStringLiteral("UPDATE VelmoSchema SET Version = Version"));
        std::unique_lock lock(m);
        holding = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        lock.unlock();
        tx.commit();
    });
    {
        std::unique_lock lock(m);
        changed.wait(lock, [&] { return holding; });
    }
    QProcess p;
    startBackup(p, conf);
    const backup::Store store(folder, db.dbSettings().engine);
    const bool made = QTest::qWaitFor([&] { return !store.list().isEmpty() && store.list().first().verified; }, 120000);
    {
        std::lock_guard lock(m);
        release = true;
        changed.notify_all();
    }
    desk.join();
    QVERIFY(made);
    QVERIFY(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitCode() == 0, qPrintable(err));
    auto c = db.connect();
    QCOMPARE(backupEntries(*c), 1);
}

void TstBackupCommand::entryThatCannotBeWrittenFailsTheRun()
{
    // The log refuses every new entry: the verified backup stays, and the
    // run says so on one line and does not end as a success.
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    velmo::test::fillPractice(*c, 12);
    if (c->engine() == Engine::PostgreSQL) {
        c->exec(QStringLiteral("CREATE FUNCTION refuse_entry() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN RAISE EXCEPTION 'log refused'; END $$"));
        c->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION refuse_entry()")
                    .arg(tbl::AuditLog));
    } else {
        c->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'log refused'); END")
                    .arg(tbl::AuditLog));
    }
    const qint64 before = AuditTable::countAll(*c);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Backup"));
    QProcess p;
    startBackup(p, writeConf(dir, db.dbSettings(), folder, db.dbSettings().password));
    QVERIFY(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardOutput().isEmpty());
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    QVERIFY(!err.contains(QLatin1Char('\r')));
    QVERIFY2(err.startsWith(QStringLiteral("数据备份已完成并通过校验（")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("log refused")), qPrintable(err));
    const QList<backup::Entry> made = backup::Store(folder, db.dbSettings().engine).list();
    QCOMPARE(made.size(), 1);
    QVERIFY(made.first().verified);
    QVERIFY(err.contains(made.first().path));
    QCOMPARE(AuditTable::countAll(*c), before);
}

// The client backs up through the window's own call while its data module
// has the database open; another program then opens and closes the file.
// The client's next save must reach the database that everyone else reads:
// a copy that opened the live file a second time and closed it again would
// have dropped the client's locks, the other program would have taken itself
// for the last one and removed the log the client goes on writing into.
void TstBackupCommand::clientStaysOnItsDatabaseAfterItsOwnBackup()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    if (db.dbSettings().engine == Engine::PostgreSQL)
        QSKIP("the server keeps its own files");
    db.installDataModule();
    velmo::test::fillPractice(*TData->Adata(), 12);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Backup"));
    backup::Settings settings;
    settings.folder = folder;
    QCOMPARE(backup::makeBackup(TData->dbSettings(), settings, backup::Kind::Manual).records, 12);

    const QString conf = writeConf(dir, db.dbSettings(), folder, db.dbSettings().password);
    const Run other = runBackup(conf);
    QCOMPARE(other.code, 0);
    QVERIFY2(other.out.startsWith(backup::texts::succeeded(12)), qPrintable(other.out));

    velmo::test::addRecord(*TData->Adata(), 13);
    QCOMPARE(RecordTable::countAll(*TData->Adata()), 13);
    // The log and its index this program writes are still the files on disk.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char buffer[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), buffer, sizeof buffer);
        const QString target = QFile::decodeName(QByteArray(buffer, n > 0 ? int(n) : 0));
        QVERIFY2(
            !(target.contains(QFileInfo(db.dbSettings().sqlitePath).fileName()) && target.endsWith(QStringLiteral("(deleted)"))),
            qPrintable(target));
    }
    for (const char *suffix : {"-wal", "-shm"})
        QVERIFY2(QFileInfo::exists(db.dbSettings().sqlitePath + QLatin1String(suffix)), suffix);
    // A third program reads the save.
    const Run third = runBackup(conf);
    QCOMPARE(third.code, 0);
    QVERIFY2(third.out.startsWith(backup::texts::succeeded(13)), qPrintable(third.out));
    TData->close();
}

QTEST_GUILESS_MAIN(TstBackupCommand)
#include "tst_backupcommand.moc"

void TstBackupCommand::noDatabaseYetLeavesNothing()
{
    // A timer set up before the client was ever started: the run says in
    // the user's words that there is nothing to back up yet, and creates
    // neither a database (the next run would find an empty one and fail on
    // a missing table) nor a backup folder. Twice, as a nightly timer would.
    TestDb db(QString(), false);
    VELMO_REQUIRE_DB(db);
    if (db.dbSettings().engine == Engine::PostgreSQL)
        QSKIP("the server's database is made by its administrator");
    QTemporaryDir dir;
    ConnectionSettings none = db.dbSettings();
    none.sqlitePath = dir.filePath(QStringLiteral("Data/Adata.db"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Data"))));
    const QString folder = dir.filePath(QStringLiteral("Data/Backup"));
    const QString conf = writeConf(dir, none, folder, none.password);
    for (int run = 0; run < 2; ++run) {
        const Run r = runBackup(conf);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("数据备份未成功：还没有数据库（%1 不存在），请先启动一次客户端。\n").arg(none.sqlitePath));
        QCOMPARE(QDir(dir.filePath(QStringLiteral("Data"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }
}
