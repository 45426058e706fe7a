/*
 * Writes one audit entry through the shared connection and builds a login attempt's detail text;
 * without an open database it returns false silently, and a database error returns false after
 * showing the error box.
 */
#include "audit/ClientAudit.h"

#include "shared/DataModule.h"
#include "shared/MessageBox.h"

namespace clientaudit
{

bool note(QWidget *parent, velmo::audit::Event e, const QString &recordNumber, const QString &detail, qint64 recordId)
{
    if (!TData || !TData->isOpen())
        return false;
    try {
        velmo::audit::record(velmo::db(), e, recordNumber, detail, recordId);
        return true;
    } catch (const velmo::DbError &err) {
        velmo::Msg::error(parent, QStringLiteral("操作日志写入失败\r%1").arg(err.message()));
    }
    return false;
}

QString typedName(const QString &typed)
{
    return QStringLiteral("用户名：%1").arg(typed.trimmed());
}

} // namespace clientaudit
