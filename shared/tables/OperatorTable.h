#pragma once
// Table 003: operator accounts. The login name is C_XingMing, compared
// without regard to letter case. Rows come back in the order they were added.
#include "shared/tables/RowWriter.h"

namespace velmo::OperatorTable
{

const QStringList &columns();
bool any(Connection &c);
Rows all(Connection &c);
// Operators whose name equals `name` (already trimmed), case-insensitively.
Rows byName(Connection &c, const QString &name);
// The first operator with this operator number.
Row byNumber(Connection &c, const QString &number, bool *found);
qint64 insert(Connection &c, const Fields &f);
void update(Connection &c, qint64 rowKey, const Fields &f);

} // namespace velmo::OperatorTable
