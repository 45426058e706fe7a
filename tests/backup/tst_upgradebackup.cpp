// A database brought to a newer schema is backed up first: the data module
// writes a verified "升级前自动备份" of the older database inside the upgrade's
// own lock, and an upgrade whose backup fails leaves the database untouched
// and unopened. Rotation keeps the newest of those backups.
#include "common/TestSupport.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/Schema.h"
#include "shared/backup/Backup.h"
#include "shared/backup/BackupStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmo;
using velmo::test::TestDb;

namespace
{

qint64 versionOf(const TestDb &db)
{
    auto c = db.connect();
    return c->scalar(QStringLiteral("SELECT MAX(Version) FROM VelmoSchema"));
}

} // namespace

class TstUpgradeBackup : public QObject
{
    Q_OBJECT
  private slots:
    void cleanup() { InstallSettings::setCurrent(InstallSettings()); }

    void upgradeIsBackedUpFirst_data()
    {
        QTest::addColumn<int>("from"); // 0: a database that does not exist yet
        QTest::addColumn<bool>("writable");
        QTest::newRow("schema 1, backup written") << 1 << true;
        QTest::newRow("schema 5, backup written") << 5 << true;
        QTest::newRow("schema 1, backup folder cannot be made") << 1 << false;
        QTest::newRow("new database: nothing to back up") << 0 << true;
        QTest::newRow("current database: nothing to back up") << kSchemaVersion << false;
    }
    void upgradeIsBackedUpFirst()
    {
        QFETCH(int, from);
        QFETCH(bool, writable);
        TestDb db(QString(), false);
        VELMO_REQUIRE_DB(db);
        if (from > 0) {
            auto c = db.connect();
            ensureSchema(*c, from);
            for (const char *n : {"2017081801", "2017081802"})
                c->exec(QStringLiteral("INSERT INTO %1 (I_BianBho, C_MingCheng) VALUES (?, '旧版本的档案')").arg(tbl::Record),
                        {QString::fromLatin1(n)});
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A folder below a plain file can never be made, whoever runs the test.
        QFile blocker(dir.filePath(QStringLiteral("plain-file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString folder = writable ? dir.filePath(QStringLiteral("Backup")) : blocker.fileName() + QStringLiteral("/Backup");
        InstallSettings s;
        s.backupFolder = folder;
        InstallSettings::setCurrent(s);

        TTData data;
        data.open(db.dbSettings());
        const QList<backup::Entry> made = backup::Store(folder, db.dbSettings().engine).list();
        const bool upgrade = from > 0 && from < kSchemaVersion;
        if (!upgrade) {
            QVERIFY2(data.isOpen(), qPrintable(data.openError()));
            QVERIFY(made.isEmpty());
            QCOMPARE(versionOf(db), kSchemaVersion);
            return;
        }
        if (!writable) {
            QVERIFY(!data.isOpen());
            QVERIFY2(data.openError().startsWith(QStringLiteral("数据库需要升级，但升级前的备份未能完成：")),
                     qPrintable(data.openError()));
            QVERIFY(data.openError().endsWith(QStringLiteral("，数据库未作改动。")));
            QCOMPARE(versionOf(db), qint64(from));
            // Opened again with a folder that works, it upgrades.
            s.backupFolder = dir.filePath(QStringLiteral("Backup"));
            InstallSettings::setCurrent(s);
            data.open(db.dbSettings());
            QVERIFY2(data.isOpen(), qPrintable(data.openError()));
            QCOMPARE(backup::Store(s.backupFolder, db.dbSettings().engine).list().size(), 1);
            return;
        }
        QVERIFY2(data.isOpen(), qPrintable(data.openError()));
        QCOMPARE(versionOf(db), kSchemaVersion);
        QCOMPARE(made.size(), 1);
        const backup::Entry e = made.first();
        QCOMPARE(e.kind, backup::Kind::PreUpgrade);
        QCOMPARE(backup::kindText(e.kind), QStringLiteral("升级前自动备份"));
        QVERIFY(e.verified);
        QCOMPARE(e.schemaVersion, from);
        QCOMPARE(e.records, 2);
        // Checked again from the file itself: the older database, whole.
        const backup::Entry again = backup::inspect(db.dbSettings(), e.path);
        QCOMPARE(again.schemaVersion, from);
        QCOMPARE(again.records, 2);
        // The next start finds the database current: no second backup.
        data.open(db.dbSettings());
        QVERIFY(data.isOpen());
        QCOMPARE(backup::Store(folder, db.dbSettings().engine).list().size(), 1);
    }

    void rotationKeepsTheNewestPreUpgradeBackup()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const backup::Store store(dir.path(), Engine::SQLite);
        const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
        const QList<backup::Kind> kinds{backup::Kind::PreUpgrade, backup::Kind::PreUpgrade, backup::Kind::Manual,
                                        backup::Kind::Automatic, backup::Kind::Scheduled};
        QStringList paths;
        for (int i = 0; i < kinds.size(); ++i) {
            backup::Entry e;
            e.created = start.addDays(i);
            e.path = store.newPath(e.created);
            e.kind = kinds.at(i);
            QFile f(e.path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            store.recordVerified(e);
            paths << e.path;
        }
        const QStringList removed = store.rotate(2);
        // The two newest ordinary ones and the newest pre-upgrade one stay;
        // the older pre-upgrade one and the oldest ordinary one go.
        QCOMPARE(removed, (QStringList{paths.at(2), paths.at(0)}));
        QStringList left;
        for (const backup::Entry &e : store.list())
            left << e.path;
        QCOMPARE(left, (QStringList{paths.at(4), paths.at(3), paths.at(1)}));
    }
};

QTEST_MAIN(TstUpgradeBackup)
#include "tst_upgradebackup.moc"
