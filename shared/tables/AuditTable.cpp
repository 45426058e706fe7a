/*
 * Builds and queries the audit trail's table on both engines. createStatements lays out the table
 * and its filter indexes, and accountStatements brings the account-number column and its index to
 * any database. The writer calls last and then insert to append with the next Seq and the chained
 * hash. The readers share selectAll for the column list and whereOf for turning a Conditions into
 * a WHERE clause whose parameters come in placeholder order. They order by Seq, newest first,
 * except after, which runs oldest first.
 */
#include "shared/tables/AuditTable.h"

#include "shared/Schema.h"

#include <algorithm>

namespace velmo::AuditTable
{

namespace
{

// Operator names compare without regard to letter case: on SQLite through
// the column's NOCASE collation, which an index can carry without an
// expression (and so can answer other conditions from it as well).
QString operatorKey(Engine e)
{
    // On PostgreSQL the index key is the expression LOWER(name), and operatorEquals builds the
    // same expression so that a search by operator can use IdxAuditOperator.
    return e == Engine::PostgreSQL ? QStringLiteral("LOWER(%1)").arg(col::C_CaoZuoYuan)
                                   : QStringLiteral("%1 COLLATE NOCASE").arg(col::C_CaoZuoYuan);
}

// The single placeholder takes Conditions::operatorName: on PostgreSQL both sides are lowered, and
// on SQLite the NOCASE collation is put on the comparison.
QString operatorEquals(Engine e)
{
    return e == Engine::PostgreSQL ? QStringLiteral("LOWER(%1) = LOWER(?)").arg(col::C_CaoZuoYuan)
                                   : QStringLiteral("%1 = ? COLLATE NOCASE").arg(col::C_CaoZuoYuan);
}

} // namespace

QStringList createStatements(Engine e)
{
    const bool pg = e == Engine::PostgreSQL;
    // Seq is given by the writer (the last one plus one, under the log's
    // lock), so it has no gaps: a missing number is a removed entry.
    const QString key = pg ? QStringLiteral("BIGINT PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY");
    // The record's ID column gets this type, and the key gets INTEGER PRIMARY KEY on SQLite, which
    // makes Seq the table's rowid.
    const QString bigint = pg ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    const QString blob = pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    // Times and numbers are ordered and compared code point by code point.
    const QString textC = pg ? QStringLiteral("TEXT COLLATE \"C\"") : QStringLiteral("TEXT");
    // %5 is used twice, so both the time and the record number get the code-point collation; %12
    // gives the record ID its integer type and %15 the hash its binary type.
    return {
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS %1 (%2 %3, %4 %5 NOT NULL, %6 TEXT NOT NULL, %7 TEXT NOT NULL, %8 TEXT NOT NULL,"
            " %9 INTEGER NOT NULL, %10 %5 NOT NULL, %11 %12 NOT NULL, %13 TEXT NOT NULL, %14 %15 NOT NULL)")
            .arg(tbl::AuditLog, col::Seq, key, col::T_ShiJian, textC, col::C_CaoZuoYuan, col::C_JiQi, col::C_XiTongYongHu,
                 col::I_ShiJian, col::I_BianBho, col::I_DangAnID, bigint, col::C_XiangQing, col::V_Hash, blob),
        // Each filter of the log window reads its newest entries first
        // straight from its index (the first page of the whole log walks the
        // key backwards). The other filters' columns ride along, so that two
        // filters at once are checked in the index, without reading rows.
        QStringLiteral("CREATE INDEX IF NOT EXISTS IdxAuditOperator ON %1 (%2, %3, %4, %5)")
            .arg(tbl::AuditLog, operatorKey(e), col::Seq, col::I_ShiJian, col::T_ShiJian),
        QStringLiteral("CREATE INDEX IF NOT EXISTS IdxAuditEvent ON %1 (%2, %3, %4, %5)")
            .arg(tbl::AuditLog, col::I_ShiJian, col::Seq, col::C_CaoZuoYuan, col::T_ShiJian),
        QStringLiteral("CREATE INDEX IF NOT EXISTS IdxAuditTime ON %1 (%2, %3, %4, %5)")
            .arg(tbl::AuditLog, col::T_ShiJian, col::I_ShiJian, col::C_CaoZuoYuan, col::Seq),
        QStringLiteral("CREATE INDEX IF NOT EXISTS IdxAuditNumber ON %1 (%2, %3)").arg(tbl::AuditLog, col::I_BianBho, col::Seq),
        QStringLiteral("CREATE INDEX IF NOT EXISTS IdxAuditRecord ON %1 (%2, %3)").arg(tbl::AuditLog, col::I_DangAnID, col::Seq),
    };
}

namespace
{

bool hasAccountColumn(Connection &c)
{
    if (c.engine() == Engine::PostgreSQL)
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = current_schema()"
                                       " AND lower(table_name) = lower(?) AND lower(column_name) = lower(?)"),
                        {tbl::AuditLog, col::I_YuanGongID}) > 0;
    for (const Row &r : c.query(QStringLiteral("PRAGMA table_info(%1)").arg(tbl::AuditLog)))
        if (r.text(QStringLiteral("name")).compare(col::I_YuanGongID, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// Returns the statements rather than running them. The ALTER is left out where the column exists
// and the index uses IF NOT EXISTS, so the list can be built and run again without error; DEFAULT
// '' lets the rows already there meet NOT NULL.
QStringList accountStatements(Connection &c)
{
    QStringList out;
    const QString textC = c.engine() == Engine::PostgreSQL ? QStringLiteral("TEXT COLLATE \"C\"") : QStringLiteral("TEXT");
    if (!hasAccountColumn(c))
        out << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3 NOT NULL DEFAULT ''").arg(tbl::AuditLog, col::I_YuanGongID, textC);
    // The account filter, like the operator's, reads its newest entries
    // straight from its index, the other filters riding along.
    out << QStringLiteral("CREATE INDEX IF NOT EXISTS IdxAuditAccount ON %1 (%2, %3, %4, %5)")
               .arg(tbl::AuditLog, col::I_YuanGongID, col::Seq, col::I_ShiJian, col::T_ShiJian);
    return out;
}

namespace
{

// Lists the eleven stored columns in a fixed order, so every reader below returns rows of the same
// shape.
QString selectAll()
{
    return QStringLiteral("SELECT %1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11 FROM %12")
        .arg(col::Seq, col::T_ShiJian, col::C_CaoZuoYuan, col::I_YuanGongID, col::C_JiQi, col::C_XiTongYongHu, col::I_ShiJian,
             col::I_BianBho, col::I_DangAnID, col::C_XiangQing, col::V_Hash)
        .arg(tbl::AuditLog);
}

// Each non-empty condition adds one clause and pushes its value onto p in the same order. Callers
// append their own values afterwards, which works because the WHERE comes before LIMIT, OFFSET and
// any Seq bound in the SQL. Example: operator "Li" with event 3 gives " WHERE <operator test> AND
// I_ShiJian = ?" with p = ["Li", 3]; empty Conditions give an empty string.
QString whereOf(Engine e, const Conditions &w, Params *p)
{
    QStringList parts;
    if (!w.fromTime.isEmpty()) {
        parts << col::T_ShiJian + QStringLiteral(" >= ?");
        *p << w.fromTime;
    }
    if (!w.beforeTime.isEmpty()) {
        parts << col::T_ShiJian + QStringLiteral(" < ?");
        *p << w.beforeTime;
    }
    if (!w.operatorName.isEmpty()) {
        parts << operatorEquals(e);
        *p << w.operatorName;
    }
    if (!w.accountNumber.isEmpty()) {
        parts << col::I_YuanGongID + QStringLiteral(" = ?");
        *p << w.accountNumber;
    }
    if (!w.recordNumber.isEmpty()) {
        parts << col::I_BianBho + QStringLiteral(" = ?");
        *p << w.recordNumber;
    }
    // Event 0 means any event, so code 0 itself can never be filtered on.
    if (w.event != 0) {
        parts << col::I_ShiJian + QStringLiteral(" = ?");
        *p << w.event;
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QLatin1String(" AND "));
}

} // namespace

// Reads only the highest Seq and its hash, which is what the writer needs to number and chain the
// next entry; an empty log leaves found false and returns the default Tail.
Tail last(Connection &c)
{
    bool found = false;
    const Row r = c.first(
        QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1 DESC LIMIT 1").arg(col::Seq, col::V_Hash, tbl::AuditLog), {}, &found);
    if (!found)
        return {};
    return {r.integer(col::Seq), r.blob(col::V_Hash)};
}

// The values follow the column list one for one, with the hash last; Seq comes from the caller.
void insert(Connection &c, qint64 seq, const Values &v, const QByteArray &hash)
{
    c.exec(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12)"
                          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
               .arg(tbl::AuditLog, col::Seq, col::T_ShiJian, col::C_CaoZuoYuan, col::I_YuanGongID, col::C_JiQi,
                    col::C_XiTongYongHu, col::I_ShiJian, col::I_BianBho, col::I_DangAnID, col::C_XiangQing)
               .arg(col::V_Hash),
           {seq, v.time, v.operatorName, v.accountNumber, v.host, v.osUser, v.event, v.recordNumber, v.recordId, v.detail, hash});
}

// Uses the same whereOf as page, so its count is the total that page expects.
qint64 count(Connection &c, const Conditions &w)
{
    Params p;
    const QString where = whereOf(c.engine(), w, &p);
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(tbl::AuditLog, where), p);
}

// Example with total 100 and limit 20: offset 60 is past half, so n = 20 and the ascending read
// skips 100-60-20 = 20 rows. The oldest-first rows 21 to 40 are the newest-first positions 60 to
// 79, and reversing them keeps newest-first order. At offset 90, n = 10 and the skip is 0; at an
// offset of total or more, n = 0 and the page is empty.
Rows page(Connection &c, const Conditions &w, qint64 offset, int limit, qint64 total)
{
    Params p;
    const QString where = whereOf(c.engine(), w, &p);
    if (total >= 0 && offset > total / 2) {
        // Counted from the oldest end, the walk to the page is the shorter.
        const qint64 n = qBound(qint64(0), total - offset, qint64(limit));
        p << n << qMax<qint64>(0, total - offset - n);
        Rows rows = c.query(selectAll() + where + QStringLiteral(" ORDER BY %1 LIMIT ? OFFSET ?").arg(col::Seq), p);
        std::reverse(rows.begin(), rows.end());
        return rows;
    }
    // Without a total, or in the newer half, the page is read directly from the newest end.
    p << qint64(limit) << offset;
    return c.query(selectAll() + where + QStringLiteral(" ORDER BY %1 DESC LIMIT ? OFFSET ?").arg(col::Seq), p);
}

namespace
{

// Pages by key rather than by offset: it adds a Seq bound after the filters and takes the `limit`
// entries nearest to seq. Newer ones are read ascending, so that LIMIT keeps the closest, and are
// then reversed. Example: seq 50, limit 3, newer reads 51, 52, 53 and returns 53, 52, 51.
Rows beside(Connection &c, const Conditions &w, qint64 seq, int limit, bool older)
{
    Params p;
    QString where = whereOf(c.engine(), w, &p);
    where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + col::Seq +
             (older ? QStringLiteral(" < ?") : QStringLiteral(" > ?"));
    // These follow whereOf's values because the Seq bound and LIMIT come after the filter
    // placeholders in the SQL.
    p << seq << qint64(limit);
    Rows rows = c.query(selectAll() + where +
                            QStringLiteral(" ORDER BY %1 %2 LIMIT ?").arg(col::Seq, older ? QStringLiteral("DESC") : QString()),
                        p);
    if (!older)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

} // namespace

// The entries just below seq, newest first.
Rows olderThan(Connection &c, const Conditions &w, qint64 seq, int limit)
{
    return beside(c, w, seq, limit, true);
}

// The entries just above seq, still returned newest first.
Rows newerThan(Connection &c, const Conditions &w, qint64 seq, int limit)
{
    return beside(c, w, seq, limit, false);
}

// The newest `limit` entries of one record, which IdxAuditRecord on (I_DangAnID, Seq) can serve
// directly.
Rows forRecord(Connection &c, qint64 recordId, int limit)
{
    return c.query(selectAll() + QStringLiteral(" WHERE %1 = ? ORDER BY %2 DESC LIMIT ?").arg(col::I_DangAnID, col::Seq),
                   {recordId, qint64(limit)});
}

// Reads forward in batches: passing the last Seq of one batch gives the next, and afterSeq 0
// starts at the first entry.
Rows after(Connection &c, qint64 afterSeq, int limit)
{
    return c.query(selectAll() + QStringLiteral(" WHERE %1 > ? ORDER BY %1 LIMIT ?").arg(col::Seq), {afterSeq, qint64(limit)});
}

// Counts the whole log, whatever the window's conditions.
qint64 countAll(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tbl::AuditLog));
}

} // namespace velmo::AuditTable
