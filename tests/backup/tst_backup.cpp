// Backups and restores on both engines, without a window: consistency while
// another desk writes, the full round trip, refusal of broken backups, and
// which backups rotation keeps.
#include "BackupFixture.h"
#include "shared/TextFormat.h"
#include "shared/backup/Backup.h"
#include "shared/backup/BackupTexts.h"
#include "shared/tables/GenerationTable.h"
#include "shared/tables/RecordTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace velmo;
using namespace velmo::backup;
using velmo::test::TestDb;

class TstBackup : public QObject
{
    Q_OBJECT
  private slots:
    void cleanup() { Clock::setFixed(QDateTime()); }
    void backupWhileAnotherDeskWrites_data();
    void backupWhileAnotherDeskWrites();
    void restoreBringsBackEveryRow_data();
    void restoreBringsBackEveryRow();
    void backupsInGroupSharedFolderAreTheGroups();
    void brokenBackupIsRefused_data();
    void brokenBackupIsRefused();
    void backupFromNewerProgramIsRefused();
    void rotationKeepsNewestGood();
    void automaticBackupIsDue_data();
    void automaticBackupIsDue();
    void damagedDatabaseKeepsEveryBackup();
    void progressCoversTheWholeJob();
    void restoreLosesNoSaveOfAnotherDesk();
    void restoreStoppedAtAnyStep_data();
    void restoreStoppedAtAnyStep();

  private:
    static Settings settingsIn(const QTemporaryDir &dir, int keep = 30)
    {
        Settings s;
        s.folder = dir.filePath(QStringLiteral("Backup"));
        s.keep = keep;
        return s;
    }
};

// A second desk saves a record and a category in each transaction while
// the backup runs: the backup must hold both of every pair or neither.
void TstBackup::backupWhileAnotherDeskWrites_data()
{
    // Without a pause the log is never empty and the backup goes page by
    // page; with one it usually finds the file still and copies it whole.
    QTest::addColumn<int>("pauseMs");
    QTest::newRow("writing without pause") << 0;
    QTest::newRow("writing with pauses") << 15;
}

void TstBackup::backupWhileAnotherDeskWrites()
{
    QFETCH(int, pauseMs);
    TestDb db;
    VELMO_REQUIRE_DB(db);
    {
        auto c = db.connect();
        velmo::test::fillPractice(*c, 2000);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    QString writerError;
    std::thread writer([&] {
        try {
            auto c = openConnection(db.dbSettings());
            for (int i = 0; !stop; ++i) {
                Transaction tx(*c);
                velmo::test::addRecord(*c, 5000 + i);
                DirTable::insert(*c, 100 + i, 1, QStringLiteral("新类别%1").arg(i));
                tx.commit();
                ++written;
                if (pauseMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            }
        } catch (const DbError &e) {
            writerError = e.message();
        }
    });
    QTemporaryDir dir;
    QTRY_VERIFY(written > 5);
    Entry e;
    QString error;
    try {
        e = makeBackup(db.dbSettings(), settingsIn(dir), Kind::Manual);
    } catch (const DbError &err) {
        error = err.message();
    }
    const int during = written;
    QTRY_VERIFY(written > during + 5); // the desk went on writing after the backup
    stop = true;
    writer.join();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(writerError.isEmpty(), qPrintable(writerError));
    QVERIFY(e.verified);
    QVERIFY(QFileInfo(e.path).isFile());
    QVERIFY(!QFileInfo::exists(Store::partPath(e.path)));
    if (db.dbSettings().engine == Engine::SQLite) {
        // Nothing for group or others, on the file and on its folder.
        QCOMPARE(QFileInfo(e.path).permissions() & 0x00FF, QFileDevice::Permissions());
        QVERIFY(QFileInfo(e.path).permissions() & QFileDevice::ReadOwner);
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("Backup"))).permissions() & 0x00FF, QFileDevice::Permissions());
    }

    // Load the backup into a database of its own and look inside.
    TestDb other(QStringLiteral("backup_copy"));
    VELMO_REQUIRE_DB(other);
    QTemporaryDir otherDir;
    const Entry checked = inspect(other.dbSettings(), e.path);
    QCOMPARE(checked.records, e.records);
    restore(other.dbSettings(), settingsIn(otherDir), checked, false);
    auto c = other.connect();
    const qint64 records = RecordTable::countAll(*c);
    QCOMPARE(records, e.records);
    QVERIFY(records > 2000 && records < 2000 + written);
    // Two categories came with the practice; each later one with its record.
    QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM Dir")) - 2, records - 2000);
}

// An installed copy keeps its data in a folder its group shares on purpose:
// the backups beside the database must be that group's too, or the next user
// of the practice could neither list nor rotate them. Others still get nothing.
void TstBackup::backupsInGroupSharedFolderAreTheGroups()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    {
        auto c = db.connect();
        velmo::test::fillPractice(*c, 10);
    }
    QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 02770) == 0);
    const Entry e = makeBackup(db.dbSettings(), settingsIn(dir), Kind::Manual);
    QVERIFY(e.verified);
    struct stat folder, file;
    QVERIFY(::stat(QFile::encodeName(dir.filePath(QStringLiteral("Backup"))).constData(), &folder) == 0);
    QVERIFY(::stat(QFile::encodeName(e.path).constData(), &file) == 0);
    QCOMPARE(folder.st_mode & 07777, mode_t(02770));
    QCOMPARE(file.st_mode & 0777, mode_t(0660));
}

// With another desk connected the backup is written into the open
// database; alone, the restored file takes the place of the old one, which
// stays as the backup made before the restore.
void TstBackup::restoreBringsBackEveryRow_data()
{
    QTest::addColumn<bool>("anotherDeskOpen");
    QTest::newRow("another desk connected") << true;
    QTest::newRow("no other desk") << false;
}

void TstBackup::restoreBringsBackEveryRow()
{
    QFETCH(bool, anotherDeskOpen);
    TestDb db;
    VELMO_REQUIRE_DB(db);
    QTemporaryDir dir;
    auto c = db.connect();
    velmo::test::fillPractice(*c, 30);
    const QStringList before = velmo::test::everyRow(*c);
    const Entry e = makeBackup(db.dbSettings(), settingsIn(dir), Kind::Manual);
    QCOMPARE(e.records, 30);

    // Work goes on: rows change, go and come.
    {
        Transaction tx(*c);
        c->exec(QStringLiteral("DELETE FROM %1 WHERE ID <= 10").arg(tbl::Record));
        velmo::test::addRecord(*c, 99);
        DirTable::rename(*c, 1, QStringLiteral("改名"));
        c->exec(QStringLiteral("UPDATE %1 SET C_MingCheng = '新名'").arg(tbl::Company));
        c->exec(QStringLiteral("DELETE FROM %1 WHERE I_YuanGongID = 'CZ002'").arg(tbl::Operator));
        tx.commit();
    }
    const QStringList changed = velmo::test::everyRow(*c);
    QVERIFY(changed != before);
    if (!anotherDeskOpen)
        c.reset();

    const Entry chosen = inspect(db.dbSettings(), e.path);
    QCOMPARE(chosen.records, 30);
    QCOMPARE(chosen.created, e.created);
    QCOMPARE(restore(db.dbSettings(), settingsIn(dir), chosen, false), 30);

    if (anotherDeskOpen) {
        // The connection that was open all along reads the restored rows.
        QCOMPARE(velmo::test::everyRow(*c), before);
    }
    auto fresh = db.connect();
    QCOMPARE(velmo::test::everyRow(*fresh), before);
    // New records go on numbering after the restored ones.
    velmo::test::addRecord(*fresh, 100);
    QCOMPARE(RecordTable::maxId(*fresh), 31);

    // The database as it was before the restore was saved first, as a file
    // of its own: the work after the restore is not in it.
    const QList<Entry> all = Store(settingsIn(dir).folder, db.dbSettings().engine).list();
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.first().kind, Kind::PreRestore);
    QVERIFY(all.first().verified);
    QCOMPARE(all.first().records, 21);
    const Entry saved = inspect(db.dbSettings(), all.first().path);
    QCOMPARE(saved.records, 21);
    if (db.dbSettings().engine == Engine::SQLite) {
        QVERIFY(!QFile::exists(all.first().path + QStringLiteral("-wal")));
        QCOMPARE(QFileInfo(all.first().path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(QDir(settingsIn(dir).folder).entryList({QStringLiteral("*.part")}), QStringList());
    }
    // And it restores in turn, bringing back the changed rows.
    fresh.reset();
    QCOMPARE(restore(db.dbSettings(), settingsIn(dir), saved, false), 21);
    fresh = db.connect();
    QCOMPARE(velmo::test::everyRow(*fresh), changed);
}

void TstBackup::brokenBackupIsRefused_data()
{
    // What the SQLite check says: damage apart from a key that does not fit.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("says");
    QTest::newRow("truncated") << "truncated"
                               << "该备份文件不完整（只有";
    QTest::newRow("truncated inside a page") << "cut"
                                             << "该备份文件不完整（只有";
    QTest::newRow("bytes changed in the middle") << "flipped"
                                                 << "该备份文件已损坏，不能使用。";
    QTest::newRow("not a backup at all") << "text"
                                         << "该备份文件不完整（只有";
    QTest::newRow("not a backup, whole pages") << "pages"
                                               << "无法打开该备份文件：它不是本系统的备份，或与当前数据库的密码不同";
    QTest::newRow("other password") << "password"
                                    << "无法打开该备份文件：它不是本系统的备份，或与当前数据库的密码不同";
}

void TstBackup::brokenBackupIsRefused()
{
    QFETCH(QString, damage);
    QFETCH(QString, says);
    TestDb db;
    VELMO_REQUIRE_DB(db);
    if (damage == QLatin1String("password") && db.dbSettings().engine == Engine::PostgreSQL)
        QSKIP("a server archive is not encrypted with the password");
    QTemporaryDir dir;
    auto c = db.connect();
    velmo::test::fillPractice(*c, 400);
    const Entry e = makeBackup(db.dbSettings(), settingsIn(dir), Kind::Manual);
    velmo::test::addRecord(*c, 500);
    const QStringList live = velmo::test::everyRow(*c);

    QFile f(e.path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    if (damage == QLatin1String("truncated")) {
        QVERIFY(f.resize(size / 2 / 4096 * 4096));
    } else if (damage == QLatin1String("cut")) {
        QVERIFY(f.resize(size / 2 + 100));
    } else if (damage == QLatin1String("pages")) {
        f.resize(0);
        f.write(QByteArray(size, 'x'));
    } else if (damage == QLatin1String("flipped")) {
        f.seek(size / 2);
        QByteArray block = f.read(64);
        for (char &ch : block)
            ch = char(~ch);
        f.seek(size / 2);
        f.write(block);
    } else if (damage == QLatin1String("text")) {
        f.resize(0);
        f.write("这不是备份文件\n");
    }
    f.close();
    ConnectionSettings dbSettings = db.dbSettings();
    if (damage == QLatin1String("password"))
        dbSettings.password = QStringLiteral("another password");

    bool refused = false;
    try {
        const Entry chosen = inspect(dbSettings, e.path);
        restore(dbSettings, settingsIn(dir), chosen, false);
    } catch (const BackupError &err) {
        refused = true;
        QVERIFY(!err.message().isEmpty());
        if (db.dbSettings().engine == Engine::SQLite)
            QVERIFY2(err.message().startsWith(says), qPrintable(err.message()));
    }
    QVERIFY(refused);
    QCOMPARE(velmo::test::everyRow(*c), live);
    // The broken file no longer counts as a good backup.
    for (const Entry &listed : Store(settingsIn(dir).folder, dbSettings.engine).list())
        QVERIFY(!listed.verified || damage == QLatin1String("password"));
}

void TstBackup::backupFromNewerProgramIsRefused()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    QTemporaryDir dir;
    auto c = db.connect();
    velmo::test::fillPractice(*c, 5);
    c->exec(QStringLiteral("UPDATE VelmoSchema SET Version = %1").arg(kSchemaVersion + 1));
    const Entry e = makeBackup(db.dbSettings(), settingsIn(dir), Kind::Manual);
    c->exec(QStringLiteral("UPDATE VelmoSchema SET Version = %1").arg(kSchemaVersion));
    try {
        inspect(db.dbSettings(), e.path);
        QFAIL("a backup of a newer program was accepted");
    } catch (const BackupError &err) {
        QCOMPARE(err.reason(), BackupError::Reason::NewerSchema);
        QCOMPARE(err.message(), texts::newerSchema(kSchemaVersion + 1));
    }
}

void TstBackup::rotationKeepsNewestGood()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    QTemporaryDir dir;
    const Settings s = settingsIn(dir, 3);
    auto c = db.connect();
    velmo::test::fillPractice(*c, 3);
    const Store store(s.folder, db.dbSettings().engine);
    store.ensureFolder();
    // A file nobody verified is for a person to judge, not for rotation.
    const QString stray = QDir(s.folder).filePath(db.dbSettings().engine == Engine::PostgreSQL ? "Velmo-20000101-000000.dump"
                                                                                               : "Velmo-20000101-000000.db");
    QFile(stray).open(QIODevice::WriteOnly);
    // What a backup cut short a day ago left goes; one being written stays.
    const QString oldPart = QDir(s.folder).filePath(QStringLiteral("Velmo-20000101-000000.db.part"));
    const QString newPart = QDir(s.folder).filePath(QStringLiteral("Velmo-20990101-000000.db.part"));
    for (const QString &part : {oldPart, newPart}) {
        QFile f(part);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
    }
    {
        QFile f(oldPart);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    }

    QStringList made;
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 0));
    for (int i = 0; i < 5; ++i) {
        Clock::setFixed(start.addSecs(i * 3600));
        made << makeBackup(db.dbSettings(), s, Kind::Manual).path;
        velmo::test::addRecord(*c, 10 + i);
    }
    QStringList good, kept;
    for (const Entry &e : store.list()) {
        kept << e.path;
        if (e.verified)
            good << e.path;
    }
    QCOMPARE(good, (QStringList{made[4], made[3], made[2]}));
    QVERIFY(kept.contains(stray));
    QCOMPARE(kept.size(), 4);
    QCOMPARE(store.list().first().records, 7);
    QCOMPARE(store.list().last().path, stray);
    QVERIFY(!QFileInfo::exists(oldPart));
    QVERIFY(QFileInfo::exists(newPart));
}

void TstBackup::automaticBackupIsDue_data()
{
    QTest::addColumn<int>("ageHours");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("due");
    QTest::newRow("no backup yet") << -1 << 24 << true;
    QTest::newRow("23 hours old") << 23 << 24 << false;
    QTest::newRow("25 hours old") << 25 << 24 << true;
    QTest::newRow("switched off") << 100 << 0 << false;
    QTest::newRow("hourly") << 2 << 1 << true;
}

void TstBackup::automaticBackupIsDue()
{
    QFETCH(int, ageHours);
    QFETCH(int, interval);
    QFETCH(bool, due);
    TestDb db;
    VELMO_REQUIRE_DB(db);
    QTemporaryDir dir;
    const Settings s = settingsIn(dir);
    const QDateTime now(QDate(2026, 3, 2), QTime(18, 0));
    if (ageHours >= 0) {
        Clock::setFixed(now.addSecs(-ageHours * 3600));
        makeBackup(db.dbSettings(), s, Kind::Automatic);
    }
    QCOMPARE(Store(s.folder, db.dbSettings().engine).automaticDue(interval, now), due);
}

// A damaged live file is reported as such and leaves every backup in place.
void TstBackup::damagedDatabaseKeepsEveryBackup()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    if (db.dbSettings().engine == Engine::PostgreSQL)
        QSKIP("the server guards its own files");
    QTemporaryDir dir;
    const Settings s = settingsIn(dir, 1);
    {
        auto c = db.connect();
        velmo::test::fillPractice(*c, 600);
        c->query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    const Entry good = makeBackup(db.dbSettings(), s, Kind::Manual);
    QFile f(db.dbSettings().sqlitePath);
    QVERIFY(f.open(QIODevice::ReadWrite));
    f.seek(f.size() / 2);
    f.write(QByteArray(4096, 'x'));
    f.close();
    try {
        makeBackup(db.dbSettings(), s, Kind::Manual);
        QFAIL("a damaged database was backed up");
    } catch (const BackupError &err) {
        QCOMPARE(err.reason(), BackupError::Reason::Damaged);
        QCOMPARE(err.message(), texts::damaged());
    }
    const QList<Entry> left = Store(s.folder, Engine::SQLite).list();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().path, good.path);
    QVERIFY(left.first().verified);

    // A restore may still go ahead once the user agrees; the damaged file is set aside.
    const Entry chosen = inspect(db.dbSettings(), good.path);
    try {
        restore(db.dbSettings(), s, chosen, false);
        QFAIL("the restore went ahead without asking");
    } catch (const BackupError &err) {
        QCOMPARE(err.reason(), BackupError::Reason::Damaged);
    }
    {
        // Replacing the file is refused while another desk has it open.
        auto otherDesk = db.connect();
        try {
            restore(db.dbSettings(), s, chosen, true);
            QFAIL("the file was replaced under another desk");
        } catch (const BackupError &err) {
            QVERIFY2(err.message().contains(texts::inUse()), qPrintable(err.message()));
        }
    }
    QCOMPARE(restore(db.dbSettings(), s, chosen, true), 600);
    QCOMPARE(QDir(s.folder).entryList({QStringLiteral("Damaged-*.db")}).size(), 1);
    auto c = db.connect();
    QCOMPARE(c->first(QStringLiteral("PRAGMA quick_check")).at(0).toString(), QStringLiteral("ok"));
}

// The bar moves through the copy and then through the check, which takes
// most of the time, and only ever forward; a restore's bar does the same.
void TstBackup::progressCoversTheWholeJob()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    if (db.dbSettings().engine == Engine::PostgreSQL)
        QSKIP("the server's tools report no measure, and the bar only shows that work goes on");
    QTemporaryDir dir;
    {
        auto c = db.connect();
        velmo::test::fillPractice(*c, 3000);
    }
    QList<int> shown;
    const Progress bar = [&](qint64 done, qint64 total) {
        QVERIFY(total > 0);
        shown << int(done * 100 / total);
    };
    const auto checkBar = [&](const char *job) {
        QVERIFY2(!shown.isEmpty(), job);
        QVERIFY2(std::is_sorted(shown.begin(), shown.end()), job);
        QCOMPARE(shown.last(), 100);
        // Reports come during the check too, not only once it is over.
        QVERIFY2(std::any_of(shown.begin(), shown.end(), [](int p) { return p > 20 && p < 100; }), job);
        shown.clear();
    };
    const Entry e = makeBackup(db.dbSettings(), settingsIn(dir), Kind::Manual, bar);
    checkBar("backup");
    const Entry chosen = inspect(db.dbSettings(), e.path, bar);
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.last(), 100);
    shown.clear();
    QCOMPARE(restore(db.dbSettings(), settingsIn(dir), chosen, false, bar), 3000);
    checkBar("restore");
}

// Another desk saves records in a loop, new ones and changes of its own,
// while a restore runs. Every save it was told was done is in the backup
// made before the restore; every save it was refused is nowhere; and the
// restored database is the chosen backup exactly: nothing of before the
// restore lands in it, neither then nor afterwards.
void TstBackup::restoreLosesNoSaveOfAnotherDesk()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    QTemporaryDir dir;
    QStringList before;
    Entry chosen;
    {
        auto c = db.connect();
        velmo::test::fillPractice(*c, 30);
        before = velmo::test::everyRow(*c);
        chosen = inspect(db.dbSettings(), makeBackup(db.dbSettings(), settingsIn(dir), Kind::Manual).path);
        c->exec(QStringLiteral("DELETE FROM %1 WHERE ID <= 10").arg(tbl::Record));
    }

    std::atomic<bool> stop{false};
    std::atomic<int> confirmedCount{0}, refusedRestoring{0}, refusedRestored{0};
    QMap<QString, QString> confirmed; // number -> name, as last saved
    QStringList refused;
    QString failure;
    std::thread desk([&] {
        try {
            auto c = openConnection(db.dbSettings());
            // What the data module does when a desk logs in.
            c->expectGeneration(GenerationTable::current(*c));
            QMap<QString, qint64> ids;
            for (int i = 0; !stop; ++i) {
                // Every third save changes a record saved before.
                const bool change = i % 3 == 2 && !ids.isEmpty();
                const QString number =
                    change ? ids.keys().at(i % ids.size()) : QStringLiteral("W%1").arg(i, 6, 10, QLatin1Char('0'));
                Fields f = velmo::test::recordFields(number, i);
                const QString name = QStringLiteral("第%1次保存").arg(i);
                f.insert(RecordTable::col::C_XingMing, name);
                try {
                    qint64 id = 0;
                    const RecordTable::NumberedWrite w =
                        change ? RecordTable::updateNumbered(*c, ids.value(number), f) : RecordTable::insertNumbered(*c, f, &id);
                    if (w != RecordTable::NumberedWrite::Stored)
                        throw DbError(QStringLiteral("number taken: %1").arg(number));
                    if (!change)
                        ids.insert(number, id);
                    confirmed.insert(number, name);
                    ++confirmedCount;
                } catch (const DbError &err) {
                    if (!err.isRestoring() && !err.isRestored())
                        throw;
                    ++(err.isRestoring() ? refusedRestoring : refusedRestored);
                    refused << QStringLiteral("%1|%2").arg(number, name);
                }
            }
        } catch (const DbError &err) {
            failure = err.message();
        }
    });
    struct Stopped {
        std::atomic<bool> &stop;
        std::thread &t;
        ~Stopped()
        {
            stop = true;
            if (t.joinable())
                t.join();
        }
    } stopped{stop, desk};

    QTRY_VERIFY(confirmedCount > 5 || !failure.isEmpty());
    // While the restore holds the database, the desk's saves are refused.
    const Progress whileHeld = [&](qint64, qint64) {
        QTRY_VERIFY_WITH_TIMEOUT(refusedRestoring > 0 || !failure.isEmpty(), 60000);
    };
    QCOMPARE(restore(db.dbSettings(), settingsIn(dir), chosen, false, whileHeld), 30);
    // Afterwards they are refused too: the desk read the old database.
    QTRY_VERIFY(refusedRestored > 2 || !failure.isEmpty());
    stop = true;
    desk.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(refusedRestoring > 0);

    auto c = db.connect();
    QCOMPARE(velmo::test::everyRow(*c), before);

    // Every confirmed save is in the backup made before the restore.
    const Entry kept = Store(settingsIn(dir).folder, db.dbSettings().engine).list().first();
    QCOMPARE(kept.kind, Kind::PreRestore);
    QVERIFY(kept.verified);
    TestDb other(QStringLiteral("prerestore_copy"));
    VELMO_REQUIRE_DB(other);
    QTemporaryDir otherDir;
    restore(other.dbSettings(), settingsIn(otherDir), inspect(other.dbSettings(), kept.path), false);
    auto o = other.connect();
    QMap<QString, QString> inBackup;
    for (const Row &r :
         o->query(QStringLiteral("SELECT I_BianBho, C_XingMing FROM %1 WHERE I_BianBho LIKE 'W%'").arg(tbl::Record)))
        inBackup.insert(r.text(RecordTable::col::I_BianBho), r.text(RecordTable::col::C_XingMing));
    QCOMPARE(inBackup, confirmed);
    QCOMPARE(RecordTable::countAll(*o), 20 + confirmed.size());
    qInfo("confirmed saves %d, lost 0; refused while the restore held the database %d, refused after it %d", int(confirmedCount),
          int(refusedRestoring), int(refusedRestored));
}

// A restore stopped after any step that changes a file or the database
// leaves the database whole: the old one, or the restored one with the old
// one already a verified backup. A desk that read the old database cannot
// write into the restored one, and the next restore goes through.
void TstBackup::restoreStoppedAtAnyStep_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("onFile"); // a step of the SQLite file's restore
    QTest::addColumn<bool>("onServer");
    QTest::newRow("copy prepared") << "prepared" << true << false;
    QTest::newRow("database held") << "held" << true << true;
    QTest::newRow("backup before written") << "copied" << true << true;
    QTest::newRow("backup before named") << "renamed" << true << true;
    QTest::newRow("backup before noted") << "noted" << true << true;
    QTest::newRow("restored pages committed") << "committed" << true << false;
    QTest::newRow("archive restored") << "restored" << false << true;
    QTest::newRow("new generation") << "renewed" << false << true;
}

void TstBackup::restoreStoppedAtAnyStep()
{
    QFETCH(QString, step);
    QFETCH(bool, onFile);
    QFETCH(bool, onServer);
    TestDb db;
    VELMO_REQUIRE_DB(db);
    if (!(db.dbSettings().engine == Engine::PostgreSQL ? onServer : onFile))
        QSKIP("not a step of this engine's restore");
    QTemporaryDir dir;
    const Settings s = settingsIn(dir);
    QStringList before, old;
    QString generation;
    Entry chosen;
    {
        auto c = db.connect();
        velmo::test::fillPractice(*c, 30);
        before = velmo::test::everyRow(*c);
        chosen = inspect(db.dbSettings(), makeBackup(db.dbSettings(), s, Kind::Manual).path);
        c->exec(QStringLiteral("DELETE FROM %1 WHERE ID <= 10").arg(tbl::Record));
        old = velmo::test::everyRow(*c);
        generation = GenerationTable::current(*c);
    }
    // No connection crosses the fork: the child opens its own.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        testing::setStepHook([&](const QString &reached) {
            if (reached == step)
                ::_exit(0);
        });
        try {
            restore(db.dbSettings(), s, chosen, false);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(3);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0); // stopped at that very step

    auto c = db.connect();
    if (db.dbSettings().engine == Engine::SQLite)
        QCOMPARE(c->first(QStringLiteral("PRAGMA integrity_check")).at(0).toString(), QStringLiteral("ok"));
    const QStringList rows = velmo::test::everyRow(*c);
    const bool restored = rows == before;
    QVERIFY2(restored || rows == old, qPrintable(step));
    const QList<Entry> listed = Store(s.folder, db.dbSettings().engine).list();
    if (restored) {
        QCOMPARE(listed.first().kind, Kind::PreRestore);
        QVERIFY(listed.first().verified);
        QCOMPARE(inspect(db.dbSettings(), listed.first().path).records, 20);
        // A desk that read the old database writes nothing into this one.
        c->expectGeneration(generation);
        try {
            Transaction tx(*c);
            QFAIL("a desk of the old database wrote into the restored one");
        } catch (const DbError &err) {
            QVERIFY2(err.isRestored(), qPrintable(err.message()));
        }
        c->expectGeneration(QString());
    }
    // Opening the backup window clears what the stopped restore left, and
    // finishes what it can.
    recover(db.dbSettings(), s);
    if (restored)
        QVERIFY(!GenerationTable::current(*c).isEmpty());
    if (db.dbSettings().engine == Engine::SQLite)
        QVERIFY(!QFileInfo::exists(db.dbSettings().sqlitePath + QStringLiteral(".restoring")));
    c.reset();
    QCOMPARE(restore(db.dbSettings(), s, chosen, false), 30);
    c = db.connect();
    QCOMPARE(velmo::test::everyRow(*c), before);
}

QTEST_GUILESS_MAIN(TstBackup)
#include "tst_backup.moc"
