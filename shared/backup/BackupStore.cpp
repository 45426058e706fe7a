#include "shared/backup/BackupStore.h"
#include "shared/Layout.h"
#include "shared/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <algorithm>

namespace velmo::backup
{
namespace
{

const QString kPrefix = QStringLiteral("Velmo-");
const QString kNoteSuffix = QStringLiteral(".json");
const QString kStampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

QString extension(Engine e)
{
    return e == Engine::PostgreSQL ? QStringLiteral(".dump") : QStringLiteral(".db");
}

// Each kind as the note stores it and as the list shows it.
struct KindName {
    Kind kind;
    const char *key;
    const char16_t *text;
};
constexpr KindName kKinds[] = {
    {Kind::Manual, "manual", u"立即备份"},
    {Kind::Automatic, "automatic", u"退出时自动备份"},
    {Kind::PreRestore, "pre-restore", u"恢复前自动备份"},
    {Kind::Scheduled, "scheduled", u"定时备份"},
    {Kind::PreUpgrade, "pre-upgrade", u"升级前自动备份"},
};

const KindName &nameOf(Kind k)
{
    for (const KindName &n : kKinds)
        if (n.kind == k)
            return n;
    return kKinds[0];
}

QString kindKey(Kind k)
{
    return QString::fromLatin1(nameOf(k).key);
}

Kind kindFromKey(const QString &key)
{
    for (const KindName &n : kKinds)
        if (key == QLatin1String(n.key))
            return n.kind;
    return Kind::Manual;
}

Entry readEntry(const QFileInfo &fi)
{
    Entry e;
    e.path = fi.absoluteFilePath();
    e.size = fi.size();
    // Without a note, the time in the name is still the backup's own.
    const QDateTime named =
        QDateTime::fromString(fi.completeBaseName().mid(kPrefix.size(), 15), QStringLiteral("yyyyMMdd-HHmmss"));
    e.created = named.isValid() ? named : fi.lastModified();
    QFile note(e.path + kNoteSuffix);
    if (!note.open(QIODevice::ReadOnly))
        return e;
    const QJsonObject o = QJsonDocument::fromJson(note.readAll()).object();
    const QDateTime created = QDateTime::fromString(o.value(QStringLiteral("created")).toString(), kStampFormat);
    if (created.isValid())
        e.created = created;
    e.records = o.value(QStringLiteral("records")).toInteger(-1);
    e.schemaVersion = o.value(QStringLiteral("schema")).toInt();
    e.kind = kindFromKey(o.value(QStringLiteral("kind")).toString());
    // A file changed after its check is no longer the file that was checked.
    e.notedSize = o.value(QStringLiteral("size")).toInteger(-1);
    e.verified = o.value(QStringLiteral("verified")).toBool() && e.notedSize == e.size;
    e.anchor.head.seq = o.value(QStringLiteral("chainSeq")).toInteger();
    e.anchor.head.hash = QByteArray::fromHex(o.value(QStringLiteral("chainHash")).toString().toLatin1());
    e.anchor.schemaVersion = o.value(QStringLiteral("chainSchema")).toInt();
    for (const QJsonValue &d : o.value(QStringLiteral("recordDigests")).toArray())
        e.anchor.records << QByteArray::fromHex(d.toString().toLatin1());
    if (e.anchor.head.hash.isEmpty())
        e.anchor = {};
    return e;
}

} // namespace

QString kindText(Kind k)
{
    return QString::fromUtf16(nameOf(k).text);
}

Store::Store(const QString &folder, Engine engine) : m_folder(QDir(folder).absolutePath()), m_engine(engine) {}

void Store::ensureFolder() const
{
    if (QFileInfo(m_folder).isDir())
        return;
    if (!QDir().mkpath(m_folder))
        throw DbError(QStringLiteral("无法创建备份文件夹 %1，请检查该位置是否可写。").arg(m_folder));
    // Backups hold every record: only the practice's own account (or group,
    // for a data folder shared by one) reads them. A folder someone chose and
    // made is left as its owner set it up.
    Layout::restrictNewFolder(m_folder);
}

QString Store::newPath(const QDateTime &when) const
{
    const QString base = QDir(m_folder).filePath(kPrefix + when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString ext = extension(m_engine);
    QString path = base + ext;
    for (int n = 2; QFileInfo::exists(path) || QFileInfo::exists(partPath(path)); ++n)
        path = QStringLiteral("%1-%2%3").arg(base).arg(n, 2, 10, QLatin1Char('0')).arg(ext);
    return path;
}

void Store::recordVerified(const Entry &e) const
{
    QJsonObject o;
    o.insert(QStringLiteral("created"), e.created.toString(kStampFormat));
    o.insert(QStringLiteral("records"), e.records);
    o.insert(QStringLiteral("schema"), e.schemaVersion);
    o.insert(QStringLiteral("kind"), kindKey(e.kind));
    o.insert(QStringLiteral("size"), QFileInfo(e.path).size());
    o.insert(QStringLiteral("verified"), true);
    if (e.anchor.isSet()) {
        o.insert(QStringLiteral("chainSeq"), e.anchor.head.seq);
        o.insert(QStringLiteral("chainHash"), QString::fromLatin1(e.anchor.head.hash.toHex()));
        o.insert(QStringLiteral("chainSchema"), e.anchor.schemaVersion);
        QJsonArray digests;
        for (const QByteArray &d : e.anchor.records)
            digests.append(QString::fromLatin1(d.toHex()));
        o.insert(QStringLiteral("recordDigests"), digests);
    }
    WholeFile how;
    how.permissions = Layout::newFilePermissions(m_folder);
    how.syncToDisk = true;
    QString error;
    if (!writeFileAtomically(e.path + kNoteSuffix, QJsonDocument(o).toJson(QJsonDocument::Indented), &error, how))
        throw DbError(QStringLiteral("无法写入备份记录 %1：%2").arg(e.path + kNoteSuffix, error));
}

QList<Entry> Store::list() const
{
    QList<Entry> entries;
    const QDir dir(m_folder);
    const QFileInfoList files =
        dir.entryInfoList({kPrefix + QLatin1Char('*') + extension(m_engine)}, QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : files)
        entries.append(readEntry(fi));
    // Names carry the time too, so two backups of the same millisecond keep their order.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.created != b.created)
            return a.created > b.created;
        return a.path > b.path;
    });
    return entries;
}

QStringList Store::rotate(int keep) const
{
    QStringList removed;
    // What a backup cut short (power lost, program killed) left behind; a
    // backup still being written is far younger than a day.
    const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
    for (const QFileInfo &fi : QDir(m_folder).entryInfoList({kPrefix + QStringLiteral("*.part")}, QDir::Files))
        if (fi.lastModified() < dayAgo && QFile::remove(fi.absoluteFilePath()))
            removed << fi.absoluteFilePath();
    int good = 0;
    // The way back to the schema the older programs read: daily backups
    // made after the upgrade hold the new one only.
    bool upgradeKept = false;
    for (const Entry &e : list()) {
        if (!e.verified)
            continue;
        if (e.kind == Kind::PreUpgrade && !upgradeKept) {
            upgradeKept = true;
            continue;
        }
        if (++good <= keep)
            continue;
        remove(e.path);
        removed << e.path;
    }
    return removed;
}

bool Store::automaticDue(int intervalHours, const QDateTime &now) const
{
    if (intervalHours <= 0)
        return false;
    for (const Entry &e : list())
        if (e.verified)
            return e.created.secsTo(now) >= qint64(intervalHours) * 3600;
    return true;
}

void Store::recordFailed(const QString &path)
{
    QFile note(path + kNoteSuffix);
    if (!note.open(QIODevice::ReadOnly))
        return;
    QJsonObject o = QJsonDocument::fromJson(note.readAll()).object();
    note.close();
    o.insert(QStringLiteral("verified"), false);
    WholeFile how;
    how.syncToDisk = true;
    writeFileAtomically(path + kNoteSuffix, QJsonDocument(o).toJson(QJsonDocument::Indented), nullptr, how);
}

void Store::remove(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + kNoteSuffix);
}

FolderLock::FolderLock(const QString &folder)
    : m_lock(std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral(".velmo-backup.lock"))))
{
    // A long backup is no reason to take its lock away; a dead holder is.
    m_lock->setStaleLockTime(0);
}

FolderLock::~FolderLock() = default;

bool FolderLock::tryLock(int waitMs)
{
    return m_lock->tryLock(waitMs);
}

bool FolderLock::cannotCreate() const
{
    return m_lock->error() == QLockFile::PermissionError || m_lock->error() == QLockFile::UnknownError;
}

} // namespace velmo::backup
