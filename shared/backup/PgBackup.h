#pragma once
// The PostgreSQL server: pg_dump in its custom format, read back with
// pg_restore. The server password reaches the tools through a private
// password file, never through their command line.
#include "shared/Db.h"
#include "shared/backup/Progress.h"

namespace velmo::backup::pg
{

// Dumps the database into `target` from one snapshot and returns what the
// database held in that snapshot.
Contents dump(const ConnectionSettings &db, const QString &target, const Progress &progress);
// Reads the archive's table of contents and the rows of the records and
// version tables back out of it.
Contents verify(const ConnectionSettings &db, const QString &path);
// Replaces the database's tables by the archive's in one transaction.
void restoreInto(const ConnectionSettings &db, const QString &from, const Progress &progress);

} // namespace velmo::backup::pg
