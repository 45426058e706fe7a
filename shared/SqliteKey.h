#pragma once
// Every SQLCipher file of ours is keyed alike: the database password and
// 4 KB cipher pages. The live database, its backups and anything that opens
// them by hand go through here, so a backup can always be read back.
#include <QString>

struct sqlite3;

namespace velmo
{

// Keys a freshly opened handle; call before its first read. Returns the
// SQLite result code (SQLITE_OK on success).
int keySqlite(sqlite3 *handle, const QString &password);

} // namespace velmo
