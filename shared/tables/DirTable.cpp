#include "shared/tables/DirTable.h"

namespace velmo::DirTable
{

Rows allById(Connection &c)
{
    return c.query(QStringLiteral("SELECT * FROM Dir ORDER BY ID"));
}

Rows children(Connection &c, qint64 pid)
{
    return c.query(QStringLiteral("SELECT * FROM Dir WHERE PID = ?"), {pid});
}

// The category window lists siblings in this order: an engine that moves an
// updated row (PostgreSQL) would otherwise move a renamed category to the end.
Rows childrenById(Connection &c, qint64 pid)
{
    return c.query(QStringLiteral("SELECT * FROM Dir WHERE PID = ? ORDER BY ID"), {pid});
}

Row byCaption(Connection &c, const QString &caption, bool *found)
{
    return c.first(QStringLiteral("SELECT * FROM Dir WHERE Caption = ? ORDER BY ID LIMIT 1"), {caption}, found);
}

Row byId(Connection &c, qint64 id, bool *found)
{
    return c.first(QStringLiteral("SELECT * FROM Dir WHERE ID = ?"), {id}, found);
}

qint64 maxId(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM Dir"));
}

void insert(Connection &c, qint64 id, qint64 pid, const QString &caption)
{
    c.exec(QStringLiteral("INSERT INTO Dir (ID, PID, Caption) VALUES (?, ?, ?)"), {id, pid, caption});
}

qint64 deleteById(Connection &c, qint64 id)
{
    return c.exec(QStringLiteral("DELETE FROM Dir WHERE ID = ?"), {id});
}

qint64 rename(Connection &c, qint64 id, const QString &caption)
{
    return c.exec(QStringLiteral("UPDATE Dir SET Caption = ? WHERE ID = ?"), {caption, id});
}

} // namespace velmo::DirTable
