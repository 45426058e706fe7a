#include "shared/backup/Backup.h"

#include "shared/InstallSettings.h"
#include "shared/Schema.h"
#include "shared/TextFormat.h"
#include "shared/backup/BackupTexts.h"
#include "shared/backup/PgBackup.h"
#include "shared/backup/SqliteBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmo::backup
{
namespace
{

// How long a second desk waits for a running backup before giving up.
constexpr int kLockWaitMs = 3000;

Contents copyOut(const ConnectionSettings &db, const QString &target, const Progress &progress)
{
    return db.engine == Engine::PostgreSQL ? pg::dump(db, target, progress) : sqlite::copy(db, target, progress);
}

Contents check(const ConnectionSettings &db, const QString &path)
{
    return db.engine == Engine::PostgreSQL ? pg::verify(db, path) : sqlite::verify(path, db.password);
}

// Runs `work` holding the folder's lock.
template <class F> auto locked(const Store &store, F &&work)
{
    store.ensureFolder();
    FolderLock lock(store.folder());
    if (!lock.tryLock(kLockWaitMs))
        throw BackupError(BackupError::Reason::Busy, texts::busy());
    return work();
}

Entry backupLocked(const Store &store, const ConnectionSettings &db, const Settings &s, Kind kind, const Progress &progress,
                   bool rotate = true)
{
    Entry e;
    e.kind = kind;
    e.created = Clock::now();
    e.path = store.newPath(e.created);
    const QString part = Store::partPath(e.path);
    try {
        const Contents at = copyOut(db, part, progress);
        const Contents inFile = check(db, part);
        if (inFile.records != at.records)
            throw DbError(texts::countMismatch(inFile.records, at.records));
        e.records = at.records;
        e.schemaVersion = at.schemaVersion;
        if (!QFile::rename(part, e.path))
            throw DbError(texts::cannotWrite(e.path, QString()));
    } catch (const sqlite::DamagedError &err) {
        QFile::remove(part);
        throw BackupError(BackupError::Reason::Damaged, err.message());
    } catch (const DbError &err) {
        QFile::remove(part);
        throw BackupError(BackupError::Reason::Failed, err.message());
    }
    e.size = QFileInfo(e.path).size();
    e.verified = true;
    store.recordVerified(e);
    // Only now, with a newer good backup in place, may the oldest go.
    if (rotate)
        store.rotate(s.keep);
    return e;
}

} // namespace

Settings Settings::from(const InstallSettings &s)
{
    Settings b;
    b.folder = s.backupDirectory();
    b.keep = s.backupKeep;
    b.intervalHours = s.backupIntervalHours;
    return b;
}

Entry makeBackup(const ConnectionSettings &db, const Settings &s, Kind kind, const Progress &progress)
{
    const Store store(s.folder, db.engine);
    return locked(store, [&] { return backupLocked(store, db, s, kind, progress); });
}

Entry inspect(const ConnectionSettings &db, const QString &path)
{
    const Store store(QFileInfo(path).absolutePath(), db.engine);
    Entry e;
    for (const Entry &listed : store.list())
        if (listed.path == QFileInfo(path).absoluteFilePath())
            e = listed;
    if (e.path.isEmpty()) {
        e.path = QFileInfo(path).absoluteFilePath();
        e.created = QFileInfo(path).lastModified();
        e.size = QFileInfo(path).size();
    }
    Contents c;
    try {
        c = check(db, path);
    } catch (const DbError &err) {
        Store::recordFailed(e.path);
        throw BackupError(BackupError::Reason::Failed, err.message());
    }
    if (c.schemaVersion > kSchemaVersion)
        throw BackupError(BackupError::Reason::NewerSchema, texts::newerSchema(c.schemaVersion));
    e.records = c.records;
    e.schemaVersion = c.schemaVersion;
    return e;
}

qint64 restore(const ConnectionSettings &db, const Settings &s, const Entry &chosen, bool currentMayBeDamaged,
               const Progress &progress)
{
    if (chosen.schemaVersion > kSchemaVersion)
        throw BackupError(BackupError::Reason::NewerSchema, texts::newerSchema(chosen.schemaVersion));
    const Store store(s.folder, db.engine);
    return locked(store, [&]() -> qint64 {
        bool damaged = false;
        try {
            // The backup being restored may be the oldest: nothing rotates out
            // until the restore is done.
            backupLocked(store, db, s, Kind::PreRestore, {}, false);
        } catch (const BackupError &err) {
            if (err.reason() != BackupError::Reason::Damaged || !currentMayBeDamaged)
                throw;
            damaged = true;
        }
        try {
            if (db.engine == Engine::PostgreSQL)
                pg::restoreInto(db, chosen.path, progress);
            else if (damaged)
                // The damaged file is kept aside, not as a backup: it would
                // fail every check, and must never count among the good ones.
                sqlite::swapIn(
                    db, chosen.path,
                    QDir(store.folder())
                        .filePath(QStringLiteral("Damaged-%1.db").arg(Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss")))),
                    progress);
            else
                sqlite::restoreInto(db, chosen.path, progress);
        } catch (const DbError &err) {
            throw BackupError(BackupError::Reason::Failed, texts::restoreFailed(err.message()));
        }
        store.rotate(s.keep);
        auto c = openConnection(db);
        return c->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tbl::Record));
    });
}

} // namespace velmo::backup
