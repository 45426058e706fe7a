#include "backup/BackupAudit.h"

#include "audit/ClientAudit.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/TextFormat.h"

#include <QFileInfo>

namespace backupaudit
{

using velmo::audit::Event;

QString made(const velmo::backup::Entry &e)
{
    QString t = QStringLiteral("%1已完成并通过校验：%2").arg(velmo::backup::kindText(e.kind), QFileInfo(e.path).fileName());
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

bool write(QWidget *parent, bool restore, const QString &detail, QString *why)
{
    const Event e = restore ? Event::RestoreMade : Event::BackupMade;
    if (TData && TData->isOpen())
        return clientaudit::note(parent, e, {}, detail);
    try {
        auto c = velmo::openConnection(velmo::InstallSettings::current().connectionSettings());
        velmo::audit::record(*c, e, {}, detail);
        return true;
    } catch (const velmo::DbError &err) {
        if (why)
            *why = err.message();
    }
    return false;
}

} // namespace backupaudit
