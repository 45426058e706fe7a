// Times a backup of the encrypted SQLite file of a million records (the
// online copy and the verification of the copy with every page and index
// checked and its records counted) and a restore from it (a private copy of
// the chosen backup prepared, the database held, kept as a verified backup,
// and the chosen backup's pages written into it), each beside a plain `cp`
// of the same file in the same run.
//
//   backup_bench [--records N] [--db FILE] [--runs R]
//
// Without --db the file lives in a temporary folder; with --db an existing
// file holding N records is reused (list_bench makes the same file).
#include "common/FillRecords.h"
#include "shared/backup/Backup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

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

// A backup is synced to the disk before it counts; cp alone leaves the
// bytes in the page cache.
void syncFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || ::fsync(f.handle()) != 0)
        qFatal("fsync failed");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::PracticeFile practice(app.arguments(), 3);
    const int runs = practice.runs;
    const qint64 records = practice.records;
    const QString dbPath = practice.dbSettings.sqlitePath;
    const ConnectionSettings &dbSettings = practice.dbSettings;
    QTemporaryDir &tmp = practice.tmp;
    try {
        practice.open()->query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        const double mb = QFileInfo(dbPath).size() / 1048576.0;
        std::printf("file %.0f MB, %d runs per figure, median in seconds\n\n", mb, runs);

        backup::Settings settings;
        settings.folder = tmp.filePath(QStringLiteral("Backup"));
        settings.keep = 100;
        const QString copyPath = tmp.filePath(QStringLiteral("plain-copy.db"));
        QList<double> tCopy, tCopySync, tBackup, tCheck, tRestore;
        backup::Entry last;
        for (int i = 0; i < runs; ++i) {
            tCopy << secondsOf([&] { plainCopy(dbPath, copyPath); });
            tCopySync << secondsOf([&] {
                plainCopy(dbPath, copyPath);
                syncFile(copyPath);
            });
            tBackup << secondsOf([&] { last = backup::makeBackup(dbSettings, settings, backup::Kind::Manual); });
            // The check alone, as a restore runs it again before asking.
            tCheck << secondsOf([&] { backup::inspect(dbSettings, last.path); });
        }
        if (last.records != records)
            qFatal("the backup holds %lld records", last.records);
        // A restore holds the database, keeps it as a verified backup, then
        // writes the chosen backup's pages into it.
        for (int i = 0; i < runs; ++i) {
            const backup::Entry chosen = backup::inspect(dbSettings, last.path);
            tRestore << secondsOf([&] { backup::restore(dbSettings, settings, chosen, false); });
        }
        QFile::remove(copyPath);

        const double cp = median(tCopy);
        std::printf("%-52s %8s %7s\n", "figure", "seconds", "x cp");
        std::printf("%-52s %8.2f %7.2f\n", "cp of the database file", cp, 1.0);
        std::printf("%-52s %8.2f %7.2f\n", "cp of the database file, then fsync", median(tCopySync), median(tCopySync) / cp);
        std::printf("%-52s %8.2f %7.2f\n", "backup: online copy, full verification", median(tBackup), median(tBackup) / cp);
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
