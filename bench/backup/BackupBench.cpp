// Times a backup of the encrypted SQLite file of a million records (the
// quick check of the live file, the online copy and the verification of the
// copy with every page and index checked and its records counted) and a
// restore from it, each beside a plain `cp` of the same file in the same run.
//
//   backup_bench [--records N] [--db FILE] [--runs R]
//
// Without --db the file lives in a temporary folder; with --db an existing
// file holding N records is reused (list_bench makes the same file).
#include "common/FillRecords.h"
#include "shared/InstallSettings.h"
#include "shared/Schema.h"
#include "shared/backup/Backup.h"
#include "shared/tables/RecordTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace velmo;

namespace
{

double secondsOf(const std::function<void()> &f)
{
    QElapsedTimer e;
    e.start();
    f();
    return e.nsecsElapsed() / 1e9;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

void plainCopy(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (QProcess::execute(QStringLiteral("cp"), {from, to}) != 0)
        qFatal("cp failed");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 records = 1000000;
    int runs = 3;
    QString dbPath;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--records"))
            records = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--db"))
            dbPath = args[i + 1];
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
    }
    QTemporaryDir tmp;
    if (dbPath.isEmpty())
        dbPath = tmp.filePath(QStringLiteral("Data/Adata.db"));

    ConnectionSpec dbSpec;
    dbSpec.engine = Engine::SQLite;
    dbSpec.sqlitePath = dbPath;
    dbSpec.password = InstallSettings().databasePassword;
    try {
        {
            auto c = openConnection(dbSpec);
            ensureSchema(*c);
            const qint64 have = RecordTable::countAll(*c);
            if (have != records) {
                if (have != 0) {
                    std::fprintf(stderr, "%s holds %lld records, not %lld\n", qPrintable(dbPath), have, records);
                    return 1;
                }
                const double s = secondsOf([&] { bench::fillRecords(*c, records); });
                std::printf("filled %lld records in %.1f s (%s)\n", records, s, qPrintable(dbPath));
            }
            c->query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        const double mb = QFileInfo(dbPath).size() / 1048576.0;
        std::printf("file %.0f MB, %d runs per figure, median in seconds\n\n", mb, runs);

        backup::Settings settings;
        settings.folder = tmp.filePath(QStringLiteral("Backup"));
        settings.keep = 100;
        const QString copyPath = tmp.filePath(QStringLiteral("plain-copy.db"));
        QList<double> tCopy, tBackup, tCheck, tRestore;
        backup::Entry last;
        for (int i = 0; i < runs; ++i) {
            tCopy << secondsOf([&] { plainCopy(dbPath, copyPath); });
            tBackup << secondsOf([&] { last = backup::makeBackup(dbSpec, settings, backup::Kind::Manual); });
            // The check alone, as a restore runs it again before asking.
            tCheck << secondsOf([&] { backup::inspect(dbSpec, last.path); });
        }
        if (last.records != records)
            qFatal("the backup holds %lld records", last.records);
        // A restore saves the database as it stands first, then writes the
        // chosen backup into it: two backups' worth of work and a copy back.
        for (int i = 0; i < runs; ++i) {
            const backup::Entry chosen = backup::inspect(dbSpec, last.path);
            tRestore << secondsOf([&] { backup::restore(dbSpec, settings, chosen, false); });
        }
        QFile::remove(copyPath);

        const double cp = median(tCopy);
        std::printf("%-52s %8s %7s\n", "figure", "seconds", "x cp");
        std::printf("%-52s %8.2f %7.2f\n", "cp of the database file", cp, 1.0);
        std::printf("%-52s %8.2f %7.2f\n", "backup: quick check, online copy, full verification", median(tBackup),
                    median(tBackup) / cp);
        std::printf("%-52s %8.2f %7.2f\n", "verification of a backup (before a restore)", median(tCheck), median(tCheck) / cp);
        std::printf("%-52s %8.2f %7.2f\n", "restore (with its backup of the current database)", median(tRestore),
                    median(tRestore) / cp);
        std::printf("\nbackup file %.0f MB, %lld records\n", last.size / 1048576.0, last.records);
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
