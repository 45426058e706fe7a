#pragma once
// The automatic backup when the program is left: runs when the newest good
// backup is older than Backup/IntervalHours, on its own thread, and tells
// the exit screen how it goes in a short note.
#include "shared/backup/BackupStore.h"

#include <QObject>
#include <QString>

namespace velmo::backup
{
class BackupJob;
}

class ExitBackup : public QObject
{
    Q_OBJECT
  public:
    explicit ExitBackup(QObject *parent = nullptr);
    // Starts the backup when one is due; false when none was needed.
    bool startIfDue();
    bool isRunning() const;

  signals:
    // The note for the exit screen; `problem` for a failure.
    void note(const QString &text, bool problem);
    void finished(bool ok);

  private:
    velmo::backup::BackupJob *m_job = nullptr;
    velmo::backup::Entry m_made;
    bool m_tried = false;
};
