#pragma once
// Table Dir: the category tree stored flat (ID, PID, Caption); PID 0 is a
// top-level category and the root itself is not stored.
#include "shared/Db.h"

namespace velmo::DirTable
{

// The column names, one constant each.
namespace col
{
inline const QString ID = QStringLiteral("ID");
inline const QString PID = QStringLiteral("PID");
inline const QString Caption = QStringLiteral("Caption");
} // namespace col

Rows allById(Connection &c);                                       // "select * from Dir order by id"
Rows children(Connection &c, qint64 pid);                          // no ordering requested
Rows childrenById(Connection &c, qint64 pid);                      // the children of a category in id order
Row byCaption(Connection &c, const QString &caption, bool *found); // the first with that caption
Row byId(Connection &c, qint64 id, bool *found);
qint64 maxId(Connection &c); // 0 for an empty table
// These three write their audit entry (the caption; old and new for a
// rename) in the same transaction: the caller's, or one of their own.
void insert(Connection &c, qint64 id, qint64 pid, const QString &caption);
qint64 deleteById(Connection &c, qint64 id);
qint64 rename(Connection &c, qint64 id, const QString &caption);

} // namespace velmo::DirTable
