#pragma once
// Table 001: the practice's own details. Only the first row is used.
#include "shared/tables/RowWriter.h"

namespace velmo::CompanyTable
{

const QStringList &columns();
// The first row ("top 1"); found tells whether there is one. Its key is RowKey.
Row first(Connection &c, bool *found);
// Column -> how the audit log names it when it changes.
const QList<QPair<QString, QString>> &columnLabels();
// Both write their audit entry (which fields) in the same transaction.
qint64 insert(Connection &c, const Fields &f);
void update(Connection &c, qint64 rowKey, const Fields &f);
qint64 count(Connection &c);

} // namespace velmo::CompanyTable
