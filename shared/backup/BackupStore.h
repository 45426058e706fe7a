#pragma once
// The backup folder: how backups are named, the note kept beside each one
// that says it was verified, the list the window shows, and which old
// backups go once a newer one is good.
#include "shared/Db.h"
#include "shared/audit/AuditChain.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QLockFile;

namespace velmo::backup
{

// Why a backup was made; shown in the list.
// PreUpgrade: made by a program before it brought the database to a newer
// schema, the way back for the older programs; rotation keeps the newest one.
enum class Kind { Manual, Automatic, PreRestore, Scheduled, PreUpgrade };
QString kindText(Kind k);

struct Entry {
    QString path;
    QDateTime created;   // the moment of the database the backup holds
    qint64 size = 0;     // bytes
    qint64 records = -1; // counselling records in it; -1 when not known
    int schemaVersion = 0;
    Kind kind = Kind::Manual;
    bool verified = false; // passed its check when written, and unchanged since
    qint64 notedSize = -1; // bytes when it was verified; -1 without a note
    // The log's head and the records' digest as the database stood when the
    // backup began (the backup holds at least that much): the log's check
    // compares the live log with it. Not set for a backup made without.
    audit::Anchor anchor;
};

class Store
{
  public:
    Store(const QString &folder, Engine engine);
    QString folder() const { return m_folder; }
    Engine engine() const { return m_engine; }

    // Creates the folder, private to the user (0700); throws DbError.
    void ensureFolder() const;
    // A free name for a backup taken at `when`.
    QString newPath(const QDateTime &when) const;
    // Where a backup is written until it is complete.
    static QString partPath(const QString &path) { return path + QStringLiteral(".part"); }
    // Marks a written and verified backup as good.
    void recordVerified(const Entry &e) const;
    // Every backup of this engine in the folder, newest first.
    QList<Entry> list() const;
    // Removes the good backups beyond the newest `keep`, and unfinished ones
    // a day old; backups that were never verified are left for a person to
    // judge, and the newest backup made before an upgrade stays too, outside
    // the count. Returns what went.
    QStringList rotate(int keep) const;
    // Leaving the program should back up first: no good backup is younger
    // than `intervalHours` (0 turns the automatic backup off).
    bool automaticDue(int intervalHours, const QDateTime &now) const;
    // A backup that failed a later check is no longer counted as good.
    static void recordFailed(const QString &path);
    // Removes one backup and its note.
    static void remove(const QString &path);

  private:
    QString m_folder;
    Engine m_engine;
};

// One backup or restore at a time per folder, across programs and desks.
class FolderLock
{
  public:
    explicit FolderLock(const QString &folder);
    ~FolderLock();
    // False when another one holds it for longer than `waitMs`, or when the
    // lock cannot be made at all (cannotCreate()).
    bool tryLock(int waitMs);
    // The folder does not let this user create the lock: nobody holds it,
    // and waiting would never help.
    bool cannotCreate() const;

  private:
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace velmo::backup
