#pragma once
// The encrypted SQLite file: an online copy through SQLite's backup API
// while desks go on working, the check of a copy, and a restore into the
// open database as one write transaction.
#include "shared/Db.h"
#include "shared/backup/Progress.h"

namespace velmo::backup::sqlite
{

// Thrown when the live file fails its quick check.
class DamagedError : public DbError
{
  public:
    using DbError::DbError;
};

// Copies the database into the new file `target`, keyed like it, inside one
// read transaction, after a quick check of the live file. Returns what the
// database held at that moment.
Contents copy(const ConnectionSettings &db, const QString &target, const Progress &progress);
// Opens `path` with the database's key and checks every page and index;
// throws DbError with a text for the user when it cannot be used.
Contents verify(const QString &path, const QString &password);
// Replaces the content of the live database by the backup `from` in one
// write transaction; other desks see the restored database at their next
// read.
void restoreInto(const ConnectionSettings &db, const QString &from, const Progress &progress);
// For a live file too damaged to be written page by page: the restored
// database is built beside it and put in its place, but only while no other
// connection has it open (refused with DbError otherwise); the damaged file
// is first copied to `keepAside`.
void swapIn(const ConnectionSettings &db, const QString &from, const QString &keepAside, const Progress &progress);
// A byte copy of the live file, for keeping a damaged one aside.
void keepDamagedCopy(const ConnectionSettings &db, const QString &target);

} // namespace velmo::backup::sqlite
