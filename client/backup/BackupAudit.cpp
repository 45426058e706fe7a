/*
 * Composes the one-line texts that the log keeps for a backup or restore, and writes that entry.
 * write picks the program's open connection or a fresh one from the installation settings. It
 * waits patiently for other writers, and reports a failure as a single line, plus an optional box.
 */
#include "backup/BackupAudit.h"

#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/MessageBox.h"
#include "shared/TextFormat.h"

#include <QFileInfo>

namespace backupaudit
{

using velmo::audit::Event;

QString made(const velmo::backup::Entry &e)
{
    QString t = QStringLiteral("%1已完成并通过校验：%2").arg(velmo::backup::kindText(e.kind), QFileInfo(e.path).fileName());
    // A negative count leaves the count clause out, so records = -1 gives only the kind and the
    // file name.
    if (e.records >= 0)
        t += QStringLiteral("，%1 条咨询档案").arg(e.records);
    return t;
}

QString failed(velmo::backup::Kind k, const QString &why)
{
    return QStringLiteral("%1失败：%2").arg(velmo::backup::kindText(k), why);
}

QString restored(const velmo::backup::Entry &from, qint64 records)
{
    return QStringLiteral("已从备份恢复：%1（%2），%3 条咨询档案")
        .arg(QFileInfo(from.path).fileName(), velmo::formatDateTime(from.created))
        .arg(records);
}

QString restoreFailed(const QString &path, const QString &why)
{
    return QStringLiteral("恢复失败：%1，%2").arg(QFileInfo(path).fileName(), why);
}

QString notLogged(bool restore, const QString &why)
{
    // The \r separates the box's two lines; ExitBackup turns it into \n for its note.
    return QStringLiteral("%1，但操作日志写入失败：%2\r请检查数据库是否可用，并告知管理员。")
        .arg(restore ? QStringLiteral("恢复已完成") : QStringLiteral("备份已完成并通过校验"), why);
}

QString notLoggedLine(const QString &backupPath, const QString &why)
{
    return QStringLiteral("数据备份已完成并通过校验（%1），但操作日志写入失败：%2").arg(backupPath, why);
}

bool write(QWidget *parent, bool restore, const QString &detail, QString *why, const velmo::audit::Patience &patience)
{
    const Event e = restore ? Event::RestoreMade : Event::BackupMade;
    QString error;
    try {
        // Without an open program connection, the entry goes through one made from the
        // installation settings.
        if (TData && TData->isOpen())
            velmo::audit::recordPatiently(velmo::db(), e, detail, patience);
        else
            velmo::audit::recordPatiently(velmo::InstallSettings::current().connectionSettings(), e, detail, patience);
        return true;
    } catch (const velmo::DbError &err) {
        error = err.message();
    }
    // One line, whatever the engine's text held.
    error.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\r'), QLatin1Char(' '));
    error.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (why)
        *why = error;
    // Callers without a parent, such as the command line and the exit screen, get only `why` and
    // report it themselves.
    if (parent)
        velmo::Msg::error(parent, notLogged(restore, error));
    return false;
}

} // namespace backupaudit
