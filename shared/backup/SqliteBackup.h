#pragma once
// The encrypted SQLite file: an online copy while desks go on working, the
// check of a copy, and a restore into the open database, which the restore
// holds for itself from the backup it makes first to the commit of the
// restored pages.
//
// A process that has the database open never opens, copies or renames the
// live file or its -wal and -shm by any other means than an SQLite
// connection and its backup API: closing any descriptor of a file drops
// every lock the process holds on that file, and the next program to close
// the database would then take itself for the last one and remove the log
// this process still writes into.
#include "shared/Db.h"
#include "shared/backup/Progress.h"

#include <memory>

namespace velmo::backup::sqlite
{

// Thrown when the live file fails its check: the database itself is damaged,
// not a copy of it.
class DamagedError : public DbError
{
  public:
    using DbError::DbError;
};

// Thrown when the disk took no more (ENOSPC, SQLITE_FULL); the caller names
// the folder.
class DiskFullError : public DbError
{
  public:
    DiskFullError() : DbError(QStringLiteral("disk full")) {}
};

// Copies the database into the new file `target`, keyed like it, page by
// page through the backup API inside one read transaction: the copy is the
// database of one moment, the pages still in the log included. Returns what
// the database held at that moment. A copy stopped by a page that no longer
// reads throws DamagedError when the live file fails its quick check.
Contents copy(const ConnectionSettings &db, const QString &target, const Progress &progress);
// The live file passes the quick check: every page decrypts and every tree
// holds together. Tells a damaged database from a damaged copy of it.
bool liveIsSound(const ConnectionSettings &db);
// Opens `path` with the database's key and checks every page and index;
// throws DbError with a text for the user when it cannot be used.
Contents verify(const QString &path, const QString &password, const Progress &progress = {});

// Held by a restore from its start to its end. Desks whose write is refused
// while it is held are told that the database is being restored
// (DbError::restoring()), not that it is busy. A file of its own beside the
// database, locked with flock(): never the database's files.
class RestoreMarker
{
  public:
    // Throws DbError when another restore holds it.
    explicit RestoreMarker(const QString &dbPath);
    ~RestoreMarker();
    RestoreMarker(const RestoreMarker &) = delete;
    RestoreMarker &operator=(const RestoreMarker &) = delete;
    // Another connection or program holds it now.
    static bool isHeld(const QString &dbPath);
    // Takes it only if nobody holds it; null otherwise.
    static std::unique_ptr<RestoreMarker> tryTake(const QString &dbPath);

  private:
    RestoreMarker() = default;
    int m_fd = -1;
};

// Where a restore prepares the database it puts in place: beside the live
// file, so that a damaged file can be replaced by a rename.
QString preparedPath(const ConnectionSettings &db);
// Removes what a restore cut short left there. Only while the marker is held.
void removeLeftovers(const ConnectionSettings &db);
// Writes a private copy of the backup `from` to preparedPath(), brought to
// this program's schema and given a new generation: the restored rows and
// the generation that tells other desks about them arrive in one commit.
void prepare(const ConnectionSettings &db, const QString &from, const Progress &progress);

// The live database held for a restore: its write lock is taken first, and
// kept until commit() or the end of the hold. Meanwhile other desks read the
// database as it stands and cannot write; nothing saved can fall between the
// backup copyHeld() makes and the restored pages.
class Hold
{
  public:
    // Takes the write lock; throws DbError when it cannot (another desk
    // writing for a minute, or a live file that cannot be read).
    explicit Hold(const ConnectionSettings &db);
    // Without commit(), the live database stays exactly as it was.
    ~Hold();
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;
    // Copies the held database into the new file `target`, as copy() does.
    Contents copyHeld(const QString &target, const Progress &progress);
    // Writes the prepared database's pages over the live ones and commits:
    // desks see the old or the restored database, never a mixture.
    void commit(const Progress &progress);

  private:
    struct Handles;
    std::unique_ptr<Handles> m;
};

// Replaces a damaged live file that the backup API cannot write over by the
// prepared file, but only while no other connection has it open: otherwise
// returns false having changed nothing. The damaged file (and the log it
// may still need) lives on under second names at `keepAs`, or beside the
// database where `keepAs` is on another file system; `keptAt` tells where.
bool replaceDamaged(const ConnectionSettings &db, const QString &keepAs, QString *keptAt);

} // namespace velmo::backup::sqlite
