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
#include <QStorageInfo>
#include <optional>

namespace velmo::backup
{
namespace
{

// How long a second desk waits for a running backup before giving up.
constexpr int kLockWaitMs = 3000;

std::function<void(const QString &)> &stepHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

void reached(const char *step)
{
    if (stepHook())
        stepHook()(QString::fromLatin1(step));
}

// Writes a copy of the database to the new file `target`.
using CopyOut = std::function<Contents(const QString &target, const Progress &progress)>;

CopyOut copyOut(const ConnectionSettings &db)
{
    return [db](const QString &target, const Progress &progress) {
        return db.engine == Engine::PostgreSQL ? pg::dump(db, target, progress) : sqlite::copy(db, target, progress);
    };
}

Contents check(const ConnectionSettings &db, const QString &path, const Progress &progress = {})
{
    return db.engine == Engine::PostgreSQL ? pg::verify(db, path) : sqlite::verify(path, db.password, progress);
}

// Less room than one more page on the disk of `folder`.
bool nearlyFull(const QString &folder)
{
    const QStorageInfo disk(folder);
    return disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < 64 * 1024;
}

// Runs `work` holding the folder's lock.
template <class F> auto locked(const Store &store, F &&work)
{
    store.ensureFolder();
    FolderLock lock(store.folder());
    if (!lock.tryLock(kLockWaitMs)) {
        // "Busy" would be said forever to a timer job that cannot write there.
        if (lock.cannotCreate())
            throw BackupError(BackupError::Reason::Failed, texts::folderNotWritable(store.folder()));
        throw BackupError(BackupError::Reason::Busy, texts::busy());
    }
    return work();
}

Entry backupLocked(const Store &store, const ConnectionSettings &db, const Settings &s, Kind kind, const Progress &progress,
                   const CopyOut &copy, bool rotate = true)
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
        const Contents at = copy(part, share(progress, 0, 200));
        reached("copied");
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
        reached("renamed");
    } catch (const sqlite::DamagedError &err) {
        QFile::remove(part);
        throw BackupError(BackupError::Reason::Damaged, err.message());
    } catch (const DbError &err) {
        // Whatever words the failing step found for it (pg_dump's, Qt's),
        // a disk with no room left is what the user must hear of.
        const bool full = dynamic_cast<const sqlite::DiskFullError *>(&err) || nearlyFull(store.folder());
        QFile::remove(part);
        throw BackupError(BackupError::Reason::Failed, full ? texts::diskFull(store.folder()) : err.message());
    }
    e.size = QFileInfo(e.path).size();
    e.verified = true;
    store.recordVerified(e);
    reached("noted");
    // Only now, with a newer good backup in place, may the oldest go.
    if (rotate)
        store.rotate(s.keep);
    return e;
}

// The backup made before a restore, inside the restore's hold.
Entry preRestoreBackup(const Store &store, const ConnectionSettings &db, const Settings &s, const Progress &progress,
                       const CopyOut &copy)
{
    // The backup being restored may be the oldest: nothing rotates out
    // until the restore is done.
    return backupLocked(store, db, s, Kind::PreRestore, progress, copy, false);
}

void restoreServer(const Store &store, const ConnectionSettings &db, const Settings &s, const Entry &chosen,
                   const Progress &progress)
{
    pg::Hold hold(db);
    reached("held");
    // The dump's snapshot is taken now, after every save under way ended.
    preRestoreBackup(store, db, s, {}, copyOut(db));
    try {
        pg::restoreInto(db, chosen.path, progress);
    } catch (const DbError &) {
        // The check reads every block of the archive, but its definitions
        // are only proven by restoring them: one that fails here (in a
        // single transaction, the database untouched) is no good backup.
        Store::recordFailed(chosen.path);
        throw;
    }
    reached("restored");
    hold.finish();
    reached("renewed");
}

void restoreFile(const Store &store, const ConnectionSettings &db, const Settings &s, const Entry &chosen, bool mayBeDamaged,
                 const Progress &progress)
{
    sqlite::RestoreMarker marker(db.sqlitePath);
    // Whatever a restore that was stopped left there is of no use: the live
    // file was never touched before its own commit.
    sqlite::removeLeftovers(db);
    struct Removed {
        const ConnectionSettings &db;
        ~Removed() { sqlite::removeLeftovers(db); }
    } prepared{db};
    sqlite::prepare(db, chosen.path, share(progress, 0, 150));
    reached("prepared");
    bool damaged = false;
    {
        std::optional<sqlite::Hold> hold;
        try {
            hold.emplace(db);
        } catch (const DbError &) {
            if (sqlite::liveIsSound(db))
                throw;
            damaged = true;
        }
        if (hold) {
            reached("held");
            try {
                preRestoreBackup(store, db, s, share(progress, 150, 700),
                                 [&](const QString &target, const Progress &p) { return hold->copyHeld(target, p); });
            } catch (const BackupError &err) {
                if (err.reason() != BackupError::Reason::Damaged)
                    throw;
                damaged = true;
            }
            if (!damaged) {
                hold->commit(share(progress, 700, 1000));
                reached("committed");
                return;
            }
        }
    }
    if (!mayBeDamaged)
        throw BackupError(BackupError::Reason::Damaged, texts::damaged());
    // The damaged file is kept aside, not as a backup: it would fail every
    // check, and must never count among the good ones.
    const QString keepAs =
        QDir(store.folder())
            .filePath(QStringLiteral("Damaged-%1.db").arg(Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    QString kept;
    if (!sqlite::replaceDamaged(db, keepAs, &kept))
        // A damaged file can only be replaced whole, and other desks still
        // have it open.
        throw BackupError(BackupError::Reason::Failed, texts::restoreFailed(texts::inUse()));
    reached("replaced");
    if (progress)
        progress(1, 1);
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
    // Opening a file that is not there creates an empty database: a backup
    // of nothing, and a file the client would later take for its own.
    if (db.engine == Engine::SQLite && !QFileInfo(db.sqlitePath).isFile())
        throw BackupError(BackupError::Reason::Failed, texts::noDatabase(QFileInfo(db.sqlitePath).absoluteFilePath()));
    const Store store(s.folder, db.engine);
    return locked(store, [&] { return backupLocked(store, db, s, kind, progress, copyOut(db)); });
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
        // Shorter than when it was verified: cut short by a copy or a full
        // disk, which tells the user more than "damaged".
        if (e.notedSize > e.size)
            throw BackupError(BackupError::Reason::Failed, texts::backupTruncated(e.size, e.notedSize));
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
        try {
            if (db.engine == Engine::PostgreSQL)
                restoreServer(store, db, s, chosen, progress);
            else
                restoreFile(store, db, s, chosen, currentMayBeDamaged, progress);
        } catch (const BackupError &) {
            throw;
        } catch (const sqlite::DamagedError &err) {
            throw BackupError(BackupError::Reason::Damaged, err.message());
        } catch (const sqlite::DiskFullError &) {
            // The restore prepares its copy beside the database.
            throw BackupError(BackupError::Reason::Failed,
                              texts::restoreFailed(texts::diskFull(QFileInfo(db.sqlitePath).absolutePath())));
        } catch (const DbError &err) {
            throw BackupError(BackupError::Reason::Failed, texts::restoreFailed(err.message()));
        }
        store.rotate(s.keep);
        auto c = openConnection(db);
        return c->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tbl::Record));
    });
}

void recover(const ConnectionSettings &db, const Settings &)
{
    if (db.engine == Engine::PostgreSQL) {
        pg::Hold::finishStopped(db);
        return;
    }
    // A restore that is running holds the marker, and its files are its own.
    if (const auto marker = sqlite::RestoreMarker::tryTake(db.sqlitePath))
        sqlite::removeLeftovers(db);
}

namespace testing
{
void setStepHook(std::function<void(const QString &step)> hook)
{
    stepHook() = std::move(hook);
}
} // namespace testing

} // namespace velmo::backup
