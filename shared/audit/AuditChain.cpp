#include "shared/audit/AuditChain.h"
#include "shared/HashInput.h"

#include "shared/InstallSettings.h"
#include "shared/SafeFile.h"
#include "shared/Schema.h"
#include "shared/tables/RecordTable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <limits>
#include <memory>
#include <vector>

namespace velmo::audit
{

namespace
{

// Records read per statement for their digest.
constexpr int kRecordBatch = 2000;

// The text both the hash and the MAC cover. Keyed entries carry a tag of
// their own, so an unkeyed entry can never pass for a keyed one or back.
//
// The account number came to the log after entries had been written
// without it, and backups keep the hashes of those entries as witnesses. It
// is covered only where it is set: an entry without one (every older entry,
// and one written before a login) encodes exactly as before, so old chains
// and old witnesses still verify; an entry with one encodes one field more,
// and as every field is length-prefixed, no entry with a number encodes
// like one without. Changing, adding or removing the number of any entry
// therefore changes its hash. Versioning the tag instead would have needed
// the verifier to guess each entry's version, and an empty number in a new
// entry would have had two valid encodings.
QByteArray canonical(const QByteArray &tag, const QByteArray &previous, qint64 seq, const AuditTable::Values &v)
{
    QByteArray out;
    out.reserve(256 + v.detail.size() * 3);
    appendHashField(out, tag);
    appendHashField(out, previous);
    appendHashField(out, QByteArray::number(seq));
    appendHashField(out, storableUtf8(v.time));
    appendHashField(out, storableUtf8(v.operatorName));
    if (!v.accountNumber.isEmpty())
        appendHashField(out, storableUtf8(v.accountNumber));
    appendHashField(out, storableUtf8(v.host));
    appendHashField(out, storableUtf8(v.osUser));
    appendHashField(out, QByteArray::number(v.event));
    appendHashField(out, storableUtf8(v.recordNumber));
    appendHashField(out, QByteArray::number(v.recordId));
    appendHashField(out, storableUtf8(v.detail));
    return out;
}

QMutex g_keyLock;
QString g_keyPath;
QByteArray g_key;

QByteArray readKey(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("Audit key file %s cannot be read: %s", qPrintable(path), qPrintable(f.errorString()));
        return {};
    }
    const QByteArray key = f.readAll().trimmed();
    if (key.size() < 16) {
        qWarning("Audit key file %s holds fewer than 16 bytes; entries are written without a key", qPrintable(path));
        return {};
    }
    return key;
}

QByteArray bytesOf(const QVariant &v)
{
    if (v.isNull())
        return QByteArrayLiteral("\0N");
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return storableUtf8(v.toString());
}

} // namespace

QByteArray chainHash(const QByteArray &previous, qint64 seq, const AuditTable::Values &v)
{
    return QCryptographicHash::hash(canonical(QByteArrayLiteral("VelmoAudit1"), previous, seq, v), QCryptographicHash::Sha256);
}

QByteArray entryMac(const QByteArray &key, const QByteArray &previous, qint64 seq, const AuditTable::Values &v)
{
    return QMessageAuthenticationCode::hash(canonical(QByteArrayLiteral("VelmoAudit2"), previous, seq, v), key,
                                            QCryptographicHash::Sha256);
}

QByteArray keyedLink(const QByteArray &mac, const QByteArray &previous, qint64 seq, const AuditTable::Values &v)
{
    QByteArray text = canonical(QByteArrayLiteral("VelmoAudit2"), previous, seq, v);
    appendHashField(text, mac);
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256);
}

QByteArray keyedChainHash(const QByteArray &key, const QByteArray &previous, qint64 seq, const AuditTable::Values &v)
{
    const QByteArray mac = entryMac(key, previous, seq, v);
    return keyedLink(mac, previous, seq, v) + mac;
}

AuditTable::Values valuesOf(const Row &r)
{
    namespace col = AuditTable::col;
    AuditTable::Values v;
    v.time = r.text(col::T_ShiJian);
    v.operatorName = r.text(col::C_CaoZuoYuan);
    v.accountNumber = r.text(col::I_YuanGongID);
    v.host = r.text(col::C_JiQi);
    v.osUser = r.text(col::C_XiTongYongHu);
    v.event = int(r.integer(col::I_ShiJian));
    v.recordNumber = r.text(col::I_BianBho);
    v.recordId = r.integer(col::I_DangAnID);
    v.detail = r.text(col::C_XiangQing);
    return v;
}

QByteArray installationKey()
{
    const QString path = InstallSettings::current().auditKeyPath();
    QMutexLocker lock(&g_keyLock);
    if (path != g_keyPath) {
        g_keyPath = path;
        g_key = path.isEmpty() ? QByteArray() : readKey(path);
    }
    return g_key;
}

ChainHead chainHead(Connection &c)
{
    const AuditTable::Tail t = AuditTable::last(c);
    return {t.seq, t.hash};
}

Anchor anchorOf(Connection &c)
{
    // One snapshot for the head and the records, so the digest is of the
    // records as they stood at that entry.
    const bool own = !c.inTransaction();
    if (own)
        c.exec(c.engine() == Engine::PostgreSQL ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY")
                                                : QStringLiteral("BEGIN"));
    Anchor a;
    try {
        a.head = chainHead(c);
        a.schemaVersion = int(c.scalar(QStringLiteral("SELECT MAX(Version) FROM VelmoSchema")));
        std::vector<std::unique_ptr<QCryptographicHash>> buckets;
        for (int i = 0; i < kRecordBuckets; ++i)
            buckets.push_back(std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256));
        qint64 after = 0; // IDs count from 1
        for (;;) {
            const Rows rows = c.query(
                QStringLiteral("SELECT * FROM %1 WHERE %2 > ? ORDER BY %2 LIMIT ?").arg(tbl::Record, RecordTable::col::ID),
                {after, qint64(kRecordBatch)});
            for (const Row &r : rows) {
                after = r.integer(RecordTable::col::ID);
                QByteArray text;
                for (int i = 0; i < r.size(); ++i)
                    appendHashField(text, bytesOf(r.at(i)));
                QCryptographicHash &b = *buckets[size_t(((after % kRecordBuckets) + kRecordBuckets) % kRecordBuckets)];
                b.addData(QByteArray::number(after) + ':');
                b.addData(QCryptographicHash::hash(text, QCryptographicHash::Sha256));
            }
            if (rows.size() < kRecordBatch)
                break;
        }
        for (const auto &b : buckets)
            a.records << b->result();
        if (own)
            c.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        if (own) {
            try {
                c.exec(QStringLiteral("ROLLBACK"));
            } catch (const DbError &) {
            }
        }
        throw;
    }
    return a;
}

Anchor anchorOf(const ConnectionSettings &db) noexcept
{
    try {
        auto c = openConnection(db);
        return anchorOf(*c);
    } catch (...) {
        // The copy that follows reads the same database and says why it
        // cannot, in the words the user is shown.
    }
    return {};
}

QString databaseKey(const ConnectionSettings &db)
{
    if (db.engine == Engine::PostgreSQL)
        return QStringLiteral("postgresql://%1@%2:%3/%4").arg(db.user, db.host).arg(db.port).arg(db.database);
    return QStringLiteral("sqlite:%1").arg(QFileInfo(db.sqlitePath).absoluteFilePath());
}

QString seenHeadsFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("velmo/audit-heads.json"));
}

namespace
{

QMutex g_headsLock;
const QString kStamp = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzt");

QJsonObject readHeads()
{
    QFile f(seenHeadsFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

std::optional<SeenHead> seenHead(const QString &databaseKey)
{
    QMutexLocker lock(&g_headsLock);
    const QJsonObject o = readHeads().value(databaseKey).toObject();
    if (o.isEmpty())
        return std::nullopt;
    SeenHead h;
    h.head.seq = o.value(QStringLiteral("seq")).toInteger();
    h.head.hash = QByteArray::fromHex(o.value(QStringLiteral("hash")).toString().toLatin1());
    h.firstHash = QByteArray::fromHex(o.value(QStringLiteral("first")).toString().toLatin1());
    h.when = QDateTime::fromString(o.value(QStringLiteral("when")).toString(), Qt::ISODateWithMs);
    if (!h.head.isSet() || h.head.hash.isEmpty() || h.firstHash.isEmpty())
        return std::nullopt;
    return h;
}

bool rememberHead(const QString &databaseKey, const SeenHead &h)
{
    QMutexLocker lock(&g_headsLock);
    QJsonObject all = readHeads();
    QJsonObject o;
    o.insert(QStringLiteral("seq"), h.head.seq);
    o.insert(QStringLiteral("hash"), QString::fromLatin1(h.head.hash.toHex()));
    o.insert(QStringLiteral("first"), QString::fromLatin1(h.firstHash.toHex()));
    o.insert(QStringLiteral("when"), h.when.toString(Qt::ISODateWithMs));
    all.insert(databaseKey, o);
    const QString path = seenHeadsFile();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    WholeFile how;
    how.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    how.syncToDisk = true;
    return writeFileAtomically(path, QJsonDocument(all).toJson(QJsonDocument::Indented), nullptr, how);
}

} // namespace velmo::audit
