#pragma once
// The PostgreSQL server: pg_dump in its custom format, read back with
// pg_restore. The server password reaches the tools through a private
// password file, never through their command line.
#include "shared/Db.h"
#include "shared/backup/Progress.h"

#include <memory>

namespace velmo::backup::pg
{

// Dumps the database into `target` from one snapshot and returns what the
// database held in that snapshot.
Contents dump(const ConnectionSettings &db, const QString &target, const Progress &progress);
// Reads the archive's table of contents and the rows of the records and
// version tables back out of it.
Contents verify(const ConnectionSettings &db, const QString &path);
// Replaces the database's tables by the archive's in one transaction. The
// archive's generation stays out: the restored database has none until
// Hold::finish() gives it a new one, and no desk's writes pass meanwhile.
void restoreInto(const ConnectionSettings &db, const QString &from, const Progress &progress);

// The database held for a restore: the restore lock taken exclusively on a
// session of its own, which every writing transaction takes shared
// (shared/Db.cpp). Desks in the middle of a save finish it first; from then
// on their writes are refused with DbError::restoring(), and after finish()
// with DbError::restored(). Ending the session (or the process) lets go.
class Hold
{
  public:
    // Throws DbError when the lock cannot be had within a minute.
    explicit Hold(const ConnectionSettings &db);
    ~Hold();
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;
    // Brings the restored database to this program's schema, gives it a new
    // generation, and lets go of the lock.
    void finish();

    // A restore stopped after its archive went in leaves the database
    // without a generation: gives it one, unless a restore runs now.
    static void finishStopped(const ConnectionSettings &db);

  private:
    explicit Hold(std::unique_ptr<Connection> c) : m_c(std::move(c)) {}
    std::unique_ptr<Connection> m_c;
};

} // namespace velmo::backup::pg
