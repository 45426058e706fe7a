#pragma once
// What the log keeps of a backup or a restore: one entry each, saying what
// was made and verified, or why it failed. The window, the backup on leaving
// and `--backup` all write it here.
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
// line) through one of its own from the installation settings. False when
// the entry could not be written; `why` then says why.
bool write(QWidget *parent, bool restore, const QString &detail, QString *why = nullptr);

} // namespace backupaudit
