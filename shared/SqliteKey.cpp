#include "shared/SqliteKey.h"

#include <sqlcipher/sqlite3.h>

namespace velmo
{

int keySqlite(sqlite3 *handle, const QString &password)
{
    const QByteArray key = password.toUtf8();
    const int rc = sqlite3_key(handle, key.constData(), int(key.size()));
    if (rc != SQLITE_OK)
        return rc;
    // Larger encrypted pages read long texts and full scans with far fewer
    // decryptions; the size is part of the file's format.
    return sqlite3_exec(handle, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
}

} // namespace velmo
