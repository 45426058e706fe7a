// `VelmoClien --backup` as a timer job runs it: no desktop, exit code 0 and
// a verified backup on success, one line and code 1 on failure.
#include "BackupFixture.h"
#include "shared/backup/BackupStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmo;
using velmo::test::TestDb;

class TstBackupCommand : public QObject
{
    Q_OBJECT
  private slots:
    void exitCodes_data();
    void exitCodes();
};

void TstBackupCommand::exitCodes_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::newRow("sound database") << "" << 0;
    QTest::newRow("wrong password") << "password" << 1;
    QTest::newRow("folder cannot be made") << "folder" << 1;
}

void TstBackupCommand::exitCodes()
{
    QFETCH(QString, fault);
    QFETCH(int, code);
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
    }
    {
        QSettings s(conf, QSettings::IniFormat);
        s.setValue(QStringLiteral("Database/Engine"), dbSettings.engine == Engine::PostgreSQL ? "postgresql" : "sqlite");
        s.setValue(QStringLiteral("Database/Password"),
                   fault == QLatin1String("password") ? QStringLiteral("wrong") : dbSettings.password);
        s.setValue(QStringLiteral("Database/SqlitePath"), dbSettings.sqlitePath);
        s.setValue(QStringLiteral("Database/Host"), dbSettings.host);
        s.setValue(QStringLiteral("Database/Port"), dbSettings.port);
        s.setValue(QStringLiteral("Database/Name"), dbSettings.database);
        s.setValue(QStringLiteral("Database/User"), dbSettings.user);
        s.setValue(QStringLiteral("Backup/Folder"), folder);
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No desktop at all, as under cron.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PGPASSWORD"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("VELMO_CONF"), conf);
    p.setProcessEnvironment(env);
    p.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("VelmoClien")), {QStringLiteral("--backup")});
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
    }
}

QTEST_GUILESS_MAIN(TstBackupCommand)
#include "tst_backupcommand.moc"
