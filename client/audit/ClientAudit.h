#pragma once
// The client's way into the audit trail for events that change nothing
// stored (a login, a view, a print handed over): each is written at once in
// a short transaction of its own. Events that change rows are written by
// the tables inside the change's own transaction instead.
#include "shared/audit/AuditLog.h"

#include <QString>

class QWidget;

namespace clientaudit
{

// Writes the entry. Without an open database there is nothing to write to
// (its failure to open was told at start); any other failure is shown in
// the error box, for an access that cannot be logged must not pass unseen.
bool note(QWidget *parent, velmo::audit::Event e, const QString &recordNumber = {}, const QString &detail = {},
          qint64 recordId = 0);

// The detail of a login attempt: the name as typed (trimmed), never the password.
QString typedName(const QString &typed);

} // namespace clientaudit
