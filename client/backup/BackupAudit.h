#pragma once
// What the log keeps of a backup or a restore: one entry each, saying what
// was made and verified, or why it failed. The window, the backup on leaving
// and `--backup` all write it here, patiently: a desk saving at that moment
// must not cost a verified backup its entry.
#include "shared/audit/AuditLog.h"
#include "shared/backup/BackupStore.h"

#include <QString>

class QWidget;

namespace backupaudit
{

QString made(const velmo::backup::Entry &e);
QString failed(velmo::backup::Kind k, const QString &why);
QString restored(const velmo::backup::Entry &from, qint64 records);
QString restoreFailed(const QString &path, const QString &why);

// Through the program's connection when it is open; otherwise (the command
// line, the exit screen) through one of its own from the installation
// settings. False when the entry could not be written even after waiting
// for the desks writing at that moment; `why` then says why, on one line.
// With a `parent`, that failure is also shown in a box that says what
// stands (the backup or restore) and what is missing (its entry).
bool write(QWidget *parent, bool restore, const QString &detail, QString *why = nullptr,
           const velmo::audit::Patience &patience = {});

// The box's text when a backup's or restore's entry could not be written.
QString notLogged(bool restore, const QString &why);
// The one line of `--backup` for the same.
QString notLoggedLine(const QString &backupPath, const QString &why);

} // namespace backupaudit
