#pragma once
// The access rules (Access.h) applied to what the database holds: the
// account as stored, the practice's settings, a record's owner. A refusal is
// written to the audit log before it is answered.
#include "shared/Db.h"
#include "shared/access/Access.h"

namespace velmo::access
{

// The account of a row of table 003.
Account accountOf(const Row &operatorRow);
// The account with this number as stored now (disabled, role and all); an
// account not found has no role and may do nothing.
Account storedAccount(Connection &c, const QString &number);
Policy storedPolicy(Connection &c);
// The facts of a row of table 005 (I_SuoYouZhe).
RecordFacts factsOf(const Row &recordRow);
// The same with whether the record has a valid signature, as stored now.
RecordFacts factsOf(Connection &c, const Row &recordRow);

// Asks allowed(); a refusal gets an audit entry (AccessRefused, the action in
// its detail) in the caller's transaction or a short one of its own. Throws
// DbError when that entry cannot be written.
bool check(Connection &c, const Account &who, Action what, const RecordFacts &record = {}, const QString &recordNumber = {},
           qint64 recordId = 0);

} // namespace velmo::access
