#pragma once
// The hash chain of the audit log: what an entry's hash covers, the
// installation's key that makes the chain impossible to recompute without
// it, the chain's head as backups and this desk record it outside the
// database, and the walk that checks every entry against all of them.
#include "shared/tables/AuditTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace velmo::audit
{

// SHA-256 over the previous entry's hash and this entry's content: its Seq
// and every stored value, each field length-prefixed in UTF-8 as the engines
// store it, so no two different entries encode alike. The account number
// counts only where it is set, so entries written before it existed keep
// their hashes (AuditChain.cpp says why).
QByteArray chainHash(const QByteArray &previous, qint64 seq, const AuditTable::Values &v);

// The same content keyed: what V_Hash holds for an entry written where the
// installation keeps a key. Its first 32 bytes are the hash that the next
// entry chains to, computed over the content and the HMAC-SHA-256 (with the
// key, over the same content) that makes up the other 32, so that dropping
// or changing the MAC changes the hash too.
QByteArray keyedChainHash(const QByteArray &key, const QByteArray &previous, qint64 seq, const AuditTable::Values &v);
// Its two halves: the MAC with the key, and the link given a MAC (whether or
// not the one checking has the key).
QByteArray entryMac(const QByteArray &key, const QByteArray &previous, qint64 seq, const AuditTable::Values &v);
QByteArray keyedLink(const QByteArray &mac, const QByteArray &previous, qint64 seq, const AuditTable::Values &v);

// Of a stored V_Hash: the hash the next entry chains to, and the MAC (empty
// for an entry written without a key).
inline QByteArray linkOf(const QByteArray &stored)
{
    return stored.left(32);
}
inline QByteArray macOf(const QByteArray &stored)
{
    return stored.mid(32);
}

// The stored values of a row of AuditTable.
AuditTable::Values valuesOf(const Row &r);

// The key named by the installation setting Audit/KeyFile, read once per
// file; empty when none is set, or the file cannot be read or holds fewer
// than 16 bytes (entries are then written without a MAC).
QByteArray installationKey();

// The newest entry of the log: the chain's head. Seq 0 for an empty log.
struct ChainHead {
    qint64 seq = 0;
    QByteArray hash; // its stored V_Hash
    bool isSet() const { return seq > 0; }
};

// Buckets of the records' digest (by record ID).
constexpr int kRecordBuckets = 64;

// What a backup's note keeps of the database it holds: the log's head and a
// digest of the counselling records, read together at one moment.
struct Anchor {
    ChainHead head;
    int schemaVersion = 0;
    QList<QByteArray> records; // kRecordBuckets digests; empty: not taken
    bool isSet() const { return head.isSet(); }
};

ChainHead chainHead(Connection &c);
// The head and the records' digest in one read of the database.
Anchor anchorOf(Connection &c);
// The same through a connection of its own. Never throws: a database that
// cannot be read gives an anchor that is not set (its backup then fails on
// its own, with its own words).
Anchor anchorOf(const ConnectionSettings &db) noexcept;

// The head this desk last saw of a database: kept per user outside the
// database, so that removing the newest entries is found even where no
// backup was made since.
struct SeenHead {
    ChainHead head;
    QByteArray firstHash; // entry 1's, which tells one log from another at the same place
    QDateTime when;
};
// Which database: its file, or its server and name.
QString databaseKey(const ConnectionSettings &db);
// The file: GenericDataLocation/velmo/audit-heads.json.
QString seenHeadsFile();
std::optional<SeenHead> seenHead(const QString &databaseKey);
// False when the file could not be written (the check goes on without it).
bool rememberHead(const QString &databaseKey, const SeenHead &h);

// A record of the chain made outside the database that the live log must
// still agree with: a backup's note, or this desk's last look.
struct Witness {
    enum class Kind { Backup, Desk };
    Kind kind = Kind::Backup;
    QString name; // the backup's file name
    QDateTime when;
    Anchor anchor;
    QByteArray firstHash; // Desk: entry 1's hash when it was seen
};

} // namespace velmo::audit
