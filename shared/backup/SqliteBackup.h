#pragma once
// The encrypted SQLite file: an online copy while desks go on working, the
// check of a copy, and a restore, by swapping files while no other desk has
// the database open, or into the open database as one write transaction.
#include "shared/Db.h"
#include "shared/backup/Progress.h"

namespace velmo::backup::sqlite
{

// Thrown when the live file fails its check: the database itself is damaged,
// not a copy of it.
class DamagedError : public DbError
{
  public:
    using DbError::DbError;
};

// Copies the database into the new file `target`, keyed like it, inside one
// read transaction. Returns what the database held at that moment. A copy
// stopped by a page that no longer reads throws DamagedError when the live
// file fails its quick check.
Contents copy(const ConnectionSettings &db, const QString &target, const Progress &progress);
// The live file passes the quick check: every page decrypts and every tree
// holds together. Tells a damaged database from a damaged copy of it.
bool liveIsSound(const ConnectionSettings &db);
// Opens `path` with the database's key and checks every page and index;
// throws DbError with a text for the user when it cannot be used.
Contents verify(const QString &path, const QString &password, const Progress &progress = {});
// Replaces the content of the live database by the backup `from` in one
// write transaction; other desks see the restored database at their next
// read.
void restoreInto(const ConnectionSettings &db, const QString &from, const Progress &progress);

// Where the live file goes when a restore puts another file in its place.
struct Kept {
    QString sound;   // a backup's name, while it is being written
    QString damaged; // a name outside the backups, for a file that failed its check
};
enum class Swapped { No, KeptAsBackup, KeptAsDamaged };
// Restores by putting a copy of the backup `from` in place of the live file,
// but only while no other connection has the file open: otherwise returns
// Swapped::No having changed nothing. The live file is first checked in full
// (`at` gets what it held); it then lives on under one of the `kept` names, a
// second name of the same file where the folder shares its file system. A
// live file that fails the check stops the restore with DamagedError unless
// `mayBeDamaged`.
Swapped swapWhenAlone(const ConnectionSettings &db, const QString &from, const Kept &kept, bool mayBeDamaged, Contents *at,
                      const Progress &progress);

} // namespace velmo::backup::sqlite
