#pragma once
// Backups of the records database and restores from them, for both engines,
// without a window: the backup window, the exit screen and the command line
// all come through here.
#include "shared/Db.h"
#include "shared/backup/BackupStore.h"
#include "shared/backup/Progress.h"

namespace velmo
{
struct InstallSettings;
}

namespace velmo::backup
{

struct Settings {
    QString folder;
    int keep = 30;
    int intervalHours = 24;
    static Settings from(const InstallSettings &s);
};

// A backup or restore that did not happen; message() is the user's text.
class BackupError : public DbError
{
  public:
    enum class Reason { Failed, Damaged, Busy, NewerSchema };
    BackupError(Reason r, const QString &message) : DbError(message), m_reason(r) {}
    Reason reason() const { return m_reason; }

  private:
    Reason m_reason;
};

// Checks the live database, writes a backup under a temporary name, verifies
// it (opened with the key, every page checked, records counted against the
// database's own count of that moment), renames it, and only then lets the
// oldest good backups beyond Settings::keep go. A damaged database or a
// failed check leaves every earlier backup in place.
Entry makeBackup(const ConnectionSettings &db, const Settings &s, Kind kind, const Progress &progress = {});

// Checks a backup again before a restore and tells what it holds; refuses
// one that is damaged, keyed differently or made by a newer program.
Entry inspect(const ConnectionSettings &db, const QString &path, const Progress &progress = {});

// Takes the database for itself, saves it as it stands as a backup of its
// own ("恢复前自动备份", verified and noted), and replaces its content by
// `chosen` with a new generation, all within that one hold: no save of
// another desk can fall between the backup and the restore. Meanwhile
// other desks' writes are refused with DbError::restoring(), and afterwards,
// for desks that read the old database, with DbError::restored(). Stopped
// at any point, the database is the old one or the restored one, and in
// the latter case the old one is already a verified backup.
// When the current database is damaged its files are set aside instead,
// but only if `currentMayBeDamaged` and no other desk has it open;
// otherwise BackupError(Damaged) is thrown before anything changes.
// Returns the records now in the database.
qint64 restore(const ConnectionSettings &db, const Settings &s, const Entry &chosen, bool currentMayBeDamaged,
               const Progress &progress = {});

// Removes what a restore that was stopped left behind, when no backup or
// restore is running. The backup window calls it when it opens.
void recover(const ConnectionSettings &db, const Settings &s);

namespace testing
{
// Called with the name of each step of a backup or restore that has just
// changed a file or the database; tests stop a child process there.
// Nothing sets it in the programs.
void setStepHook(std::function<void(const QString &step)> hook);
} // namespace testing

} // namespace velmo::backup
