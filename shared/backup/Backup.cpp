#include "shared/backup/Backup.h"

#include "shared/InstallSettings.h"
#include "shared/Schema.h"
#include "shared/TextFormat.h"
#include "shared/audit/AuditChain.h"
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

Contents check(const ConnectionSettings &db, const QString &path, const Progress &progress = {})
{
    return db.engine == Engine::PostgreSQL ? pg::verify(db, path) : sqlite::verify(path, db.password, progress);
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
        e.anchor = audit::anchorOf(db);
        // The check reads every page again, and decrypts them: it takes
        // most of the time.
        const Contents at = copyOut(db, part, share(progress, 0, 200));
        Contents inFile;
        try {
            inFile = check(db, part, share(progress, 200, 1000));
        } catch (const DbError &) {
            // The copy holds the live file's pages: its check speaks for the
            // database too, unless the copy alone went wrong.
            if (db.engine == Engine::SQLite && !sqlite::liveIsSound(db))
                throw sqlite::DamagedError(texts::damaged());
            throw;
        }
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

// A restore of the SQLite file while no other desk has it open: the files
// are swapped, and the database as it stood stays as the backup made before
// the restore. False, with nothing changed, when another desk has it open.
bool restoredAlone(const Store &store, const ConnectionSettings &db, const Entry &chosen, bool mayBeDamaged,
                   const Progress &progress)
{
    Entry before;
    before.kind = Kind::PreRestore;
    before.created = Clock::now();
    before.path = store.newPath(before.created);
    sqlite::Kept kept;
    kept.sound = Store::partPath(before.path);
    // The damaged file is kept aside, not as a backup: it would fail every
    // check, and must never count among the good ones.
    kept.damaged = QDir(store.folder())
                       .filePath(QStringLiteral("Damaged-%1.db").arg(before.created.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    Contents at;
    sqlite::Swapped how = sqlite::Swapped::No;
    try {
        how = sqlite::swapWhenAlone(db, chosen.path, kept, mayBeDamaged, &at, progress);
    } catch (const sqlite::DamagedError &err) {
        throw BackupError(BackupError::Reason::Damaged, err.message());
    } catch (const DbError &err) {
        throw BackupError(BackupError::Reason::Failed, texts::restoreFailed(err.message()));
    }
    if (how != sqlite::Swapped::KeptAsBackup)
        return how != sqlite::Swapped::No;
    // The restore is done; the old database waits under its unfinished name.
    if (!QFile::rename(kept.sound, before.path))
        throw BackupError(BackupError::Reason::Failed, texts::cannotWrite(before.path, QString()));
    before.records = at.records;
    before.schemaVersion = at.schemaVersion;
    before.size = QFileInfo(before.path).size();
    before.verified = true;
    store.recordVerified(before);
    return true;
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

Entry inspect(const ConnectionSettings &db, const QString &path, const Progress &progress)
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
        c = check(db, path, progress);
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
        if (db.engine == Engine::PostgreSQL || !restoredAlone(store, db, chosen, currentMayBeDamaged, progress)) {
            try {
                // The backup being restored may be the oldest: nothing rotates
                // out until the restore is done.
                backupLocked(store, db, s, Kind::PreRestore, {}, false);
            } catch (const BackupError &err) {
                if (err.reason() != BackupError::Reason::Damaged || !currentMayBeDamaged)
                    throw;
                // A damaged file can only be replaced whole, and other desks
                // still have it open.
                throw BackupError(BackupError::Reason::Failed, texts::restoreFailed(texts::inUse()));
            }
            try {
                if (db.engine == Engine::PostgreSQL)
                    pg::restoreInto(db, chosen.path, progress);
                else
                    sqlite::restoreInto(db, chosen.path, progress);
            } catch (const DbError &err) {
                throw BackupError(BackupError::Reason::Failed, texts::restoreFailed(err.message()));
            }
        }
        store.rotate(s.keep);
        auto c = openConnection(db);
        return c->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tbl::Record));
    });
}

} // namespace velmo::backup
