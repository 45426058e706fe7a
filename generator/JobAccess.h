#pragma once
// Whether the generator may produce a job's records. The client writes each
// row of table 008 for the account logged in at its desk; the generator asks
// the access check again for that account as it is stored now (disabled, or
// given another role since) and for the record's owner, before it lays out
// anything. A row that may not be printed or exported is never produced, and
// its refusal is an entry of the audit log.
#include "shared/Db.h"
#include "shared/tables/TempRecordTable.h"

#include <QStringList>

namespace tessaro
{

struct JobAccess {
    QStringList allowed; // the numbers of the rows allowed, as stored, in the job's order
    QStringList refused; // the numbers of the rows refused, trimmed, in the job's order
};

// Asks access::check (print or export) for each row, in one transaction: the
// row's account as stored, the owner of the stored record with the row's
// number. A row without an account, or with one that is no longer stored, is
// refused. A number that no stored record has is the row's own account's
// (the row itself holds all there is of it, as a record not yet saved does).
// Throws DbError when the database cannot answer or a refusal cannot be logged.
JobAccess CheckJobRows(velmo::Connection &c, const QList<velmo::TempRecordTable::Entry> &rows);

// The one message of a job whose records are all refused, naming them
// ("您没有打印或导出此咨询档案的权限" and the number, or the list).
QString RefusalMessage(const QStringList &refused);

} // namespace tessaro
