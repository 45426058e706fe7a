/*
 * Runs SQL over the Dir table, naming it literally. The readers are plain queries; each writer
 * wraps its statement and its audit::append in withinTransaction, so a tree change and its entry
 * commit together. The entry text carries the caption, because the ID alone would mean little in
 * the log.
 */
#include "shared/tables/DirTable.h"

#include "shared/audit/AuditLog.h"
#include "shared/tables/RowWriter.h"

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
    // Captions may repeat; the lowest ID wins.
    return c.first(QStringLiteral("SELECT * FROM Dir WHERE Caption = ? ORDER BY ID LIMIT 1"), {caption}, found);
}

Row byId(Connection &c, qint64 id, bool *found)
{
    return c.first(QStringLiteral("SELECT * FROM Dir WHERE ID = ?"), {id}, found);
}

qint64 maxId(Connection &c)
{
    // insert takes its ID from the caller; COALESCE turns the NULL of an empty table into 0.
    return c.scalar(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM Dir"));
}

// Each change of the tree leaves its audit entry in the same transaction.
void insert(Connection &c, qint64 id, qint64 pid, const QString &caption)
{
    withinTransaction(c, [&] {
        c.exec(QStringLiteral("INSERT INTO Dir (ID, PID, Caption) VALUES (?, ?, ?)"), {id, pid, caption});
        audit::append(c, audit::Event::CategoryAdded, {}, caption);
        return 0;
    });
}

qint64 deleteById(Connection &c, qint64 id)
{
    return withinTransaction(c, [&] {
        bool found = false;
        // The caption is read before the row is deleted, while it still exists; for a missing ID
        // it stays empty, but then n is 0 and no entry is written.
        const Row stored = byId(c, id, &found);
        const QString caption = found ? stored.text(col::Caption) : QString();
        const qint64 n = c.exec(QStringLiteral("DELETE FROM Dir WHERE ID = ?"), {id});
        if (n > 0)
            audit::append(c, audit::Event::CategoryDeleted, {}, caption);
        return n;
    });
}

qint64 rename(Connection &c, qint64 id, const QString &caption)
{
    return withinTransaction(c, [&] {
        bool found = false;
        const Row stored = byId(c, id, &found);
        // The old caption is kept for the "old → new" text; the entry is written only when the
        // UPDATE matched a row.
        const QString before = found ? stored.text(col::Caption) : QString();
        const qint64 n = c.exec(QStringLiteral("UPDATE Dir SET Caption = ? WHERE ID = ?"), {caption, id});
        if (n > 0)
            audit::append(c, audit::Event::CategoryRenamed, {}, QStringLiteral("%1 → %2").arg(before, caption));
        return n;
    });
}

} // namespace velmo::DirTable
