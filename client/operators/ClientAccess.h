#pragma once
// The client's way to the access rules (shared/access): the account logged
// in on this desk, read again from the database at each question so that an
// account disabled or given another role on another desk is answered as it
// stands now.
#include "shared/access/Access.h"

#include <QString>

class QWidget;

namespace clientaccess
{

// The logged-in account as stored now (nothing allowed when the database
// cannot be read or nobody is logged in).
velmo::access::Account current();
// A quiet question, for showing a control enabled or not.
bool allows(velmo::access::Action what, const velmo::access::RecordFacts &record = {});
// The question before an action the user asked for: a refusal is written to
// the audit log and told in a box (refusalText). False when refused.
bool ask(QWidget *parent, velmo::access::Action what, const velmo::access::RecordFacts &record = {},
         const QString &recordNumber = {}, qint64 recordId = 0);
// The facts of the record with this ID, as stored.
velmo::access::RecordFacts recordFacts(qint64 recordId);

} // namespace clientaccess
