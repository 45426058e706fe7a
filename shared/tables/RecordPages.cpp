#include "shared/tables/RecordPages.h"

#include "shared/Schema.h"
#include "shared/tables/RecordIndex.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/SearchGrams.h"

namespace velmo::RecordTable
{

qint64 countAll(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tbl::Record));
}

Statement countStatement(const Connection &c, const Filter &f)
{
    const QString byIndex = f.indexCountSql(c);
    if (!byIndex.isEmpty())
        return {byIndex, f.params(c)};
    return {QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(tbl::Record, f.where(c)), f.params(c)};
}

qint64 count(Connection &c, const Filter &f)
{
    const Statement st = countStatement(c, f.rarestFirst(c));
    return c.scalar(st.sql, st.params);
}

RankKey rankKeyOf(const Row &row, qint64 rank)
{
    RankKey k;
    k.rank = rank;
    k.number = row.text(col::I_BianBho);
    k.id = row.integer(col::ID);
    k.hasNumber = !row.isNull(col::I_BianBho);
    return k;
}

namespace
{

// Where the database starts walking the list order to reach a page: from one
// of its ends or from a row of known rank, and how many rows it passes over
// before the page begins. The walk runs on the index (I_BianBho, ID), so its
// cost is the number of rows passed over.
struct PagePlan {
    bool descending = true;
    const RankKey *from = nullptr; // null: from the end
    qint64 skip = 0;
    qint64 rows = 0;
    Filter::Sift sift = Filter::Sift::Candidates;
    const RankKey *floor = nullptr; // set: the walk stops at this row (descending only), that row included
    qint64 head = 0;                // > 0: the walk reads no further than this many rows of the order (descending only)
};

// PostgreSQL plans by its statistics, but for a keyword it walks the order
// whenever it takes the keyword for common, and checks each record by its
// bigrams, read from their own row: it does not reckon that this costs about
// ten times a candidate's reading. Where the candidates cost less, they are
// read first (CandidatesSorted); otherwise the server plans as it will. The
// weights are microseconds as measured by bench/list.
void choosePgSift(Connection &c, const Filter &f, qint64 total, PagePlan &plan)
{
    if (f.keywordText().isEmpty())
        return;
    const double records = double(maxId(c));
    const double walked = double(plan.skip + plan.rows) * records / double(total);
    if (25.0 * double(total) < 75.0 * walked)
        plan.sift = Filter::Sift::CandidatesSorted;
}

// SQLite plans without statistics: the way of the three that reads least,
// from the number of matches. Reading the candidates of the search indexes
// costs a record each; walking the list order costs, for every row passed,
// a look into the set of the indexes' candidates (which is built first) or
// a record read and checked (the longer, the record texts, for a keyword).
// The weights are microseconds as measured by bench/list.
void chooseSift(Connection &c, const Filter &f, qint64 total, PagePlan &plan)
{
    if (!f.usesIndex() || total < 1)
        return;
    if (c.engine() == Engine::PostgreSQL) {
        choosePgSift(c, f, total, plan);
        return;
    }
    const double records = double(maxId(c)); // close enough to the number of records
    const double walked = double(plan.skip + plan.rows) * records / double(total);
    const double candidates = 7.0 * double(total);
    const double walkIndexed = 0.4 * double(total) + 0.5 * walked;
    const double walkExact = (f.keywordText().isEmpty() ? 7.0 : 10.0) * walked;
    if (walkExact <= walkIndexed && walkExact <= candidates)
        plan.sift = Filter::Sift::WalkExact;
    else if (walkIndexed <= candidates)
        plan.sift = Filter::Sift::WalkIndexed;
}

PagePlan planPage(qint64 total, qint64 rankHigh, qint64 pageSize, const QList<RankKey> &known)
{
    PagePlan plan;
    const qint64 rankLow = qMax<qint64>(1, rankHigh - pageSize + 1);
    plan.rows = rankHigh - rankLow + 1;
    const qint64 fromTop = qMax<qint64>(0, total - rankHigh); // rows above the page in descending order
    const qint64 fromBottom = rankLow - 1;                    // rows below it in ascending order
    plan.descending = fromTop <= fromBottom;
    plan.skip = plan.descending ? fromTop : fromBottom;
    for (const RankKey &k : known) {
        if (!k.hasNumber || k.rank < 1)
            continue;
        // The known row counts as passed over only when it is not on the page.
        if (k.rank >= rankHigh && k.rank - rankHigh < plan.skip) {
            plan = {true, &k, k.rank - rankHigh, plan.rows};
        } else if (k.rank <= rankLow && rankLow - k.rank < plan.skip) {
            plan = {false, &k, rankLow - k.rank, plan.rows};
        }
    }
    return plan;
}

Statement statementFor(const Connection &c, const Filter &f, const PagePlan &plan)
{
    const QString dir = plan.descending ? QStringLiteral("DESC") : QStringLiteral("ASC");
    QString where = f.where(c, plan.sift);
    Params p = f.params(c, plan.sift);
    if (plan.from) {
        // Row values walk the index from the known row on, that row included.
        where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
                 (plan.descending ? QStringLiteral("(I_BianBho, ID) <= (?, ?)") : QStringLiteral("(I_BianBho, ID) >= (?, ?)"));
        p << plan.from->number << plan.from->id;
    }
    if (plan.floor) {
        where +=
            (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + QStringLiteral("(I_BianBho, ID) >= (?, ?)");
        p << plan.floor->number << plan.floor->id;
    }
    p << plan.rows << plan.skip;
    // The head: the first rows of the order, whichever end the engine puts
    // the records without a number at.
    const QString source =
        plan.head > 0
            ? QStringLiteral("(SELECT * FROM %1 ORDER BY I_BianBho DESC, ID DESC LIMIT %2) AS h").arg(tbl::Record).arg(plan.head)
            : tbl::Record;
    // The inner part reads keys only, from the index; the outer part reads the
    // columns the list shows of the page's own rows (never the long record
    // texts) and puts them highest record number first.
    const QString sql = QStringLiteral("SELECT ID, I_BianBho, C_XingMing, C_LieBie, D_RiQi, C_ZiXunShi FROM %1 WHERE ID IN"
                                       " (SELECT ID FROM %4%2 ORDER BY I_BianBho %3, ID %3 LIMIT ? OFFSET ?)"
                                       " ORDER BY I_BianBho DESC, ID DESC")
                            .arg(tbl::Record, where, dir, source);
    return {sql, p};
}

} // namespace

Statement pageStatement(Connection &c, const Filter &f, qint64 total, qint64 rankHigh, qint64 pageSize,
                        const QList<RankKey> &known)
{
    PagePlan plan = planPage(total, rankHigh, pageSize, known);
    chooseSift(c, f, total, plan);
    return statementFor(c, plan.sift == Filter::Sift::WalkExact ? f : f.rarestFirst(c), plan);
}

Rows page(Connection &c, const Filter &f, qint64 total, qint64 rankHigh, qint64 pageSize)
{
    return page(c, f, total, rankHigh, pageSize, {});
}

Rows page(Connection &c, const Filter &f, qint64 total, qint64 rankHigh, qint64 pageSize, const QList<RankKey> &known)
{
    if (rankHigh < 1 || pageSize < 1)
        return {};
    PagePlan plan = planPage(total, rankHigh, pageSize, known);
    chooseSift(c, f, total, plan);
    const Filter ranked = plan.sift == Filter::Sift::WalkExact ? f : f.rarestFirst(c);
    const Statement st = statementFor(c, ranked, plan);
    Rows rows = c.query(st.sql, st.params);
    if (plan.from && rows.size() != plan.rows) {
        // The known row is gone or others were added: count from the ends.
        PagePlan again = planPage(total, rankHigh, pageSize, {});
        chooseSift(c, f, total, again);
        const Statement st2 = statementFor(c, again.sift == Filter::Sift::WalkExact ? f : f.rarestFirst(c), again);
        rows = c.query(st2.sql, st2.params);
    }
    return rows;
}

namespace
{

// The first page read by walking the head of the order and checking each row
// by the exact conditions: it costs little, answers at once when matches are
// common, and otherwise tells roughly how many there are (*estimate), which
// weighs the plan as the count would. False when the head does not answer.
bool headAnswers(Connection &c, const Filter &f, qint64 pageSize, Rows *rows, qint64 *estimate)
{
    const qint64 head = 10 * pageSize;
    bool found = false;
    const Row bound =
        c.first(QStringLiteral("SELECT ID, I_BianBho FROM %1 ORDER BY I_BianBho DESC, ID DESC LIMIT 1 OFFSET ?").arg(tbl::Record),
                {head}, &found);
    const RankKey floor = found ? rankKeyOf(bound, 0) : RankKey();
    PagePlan walk;
    walk.rows = pageSize;
    walk.sift = Filter::Sift::WalkExact;
    if (c.engine() == Engine::PostgreSQL) {
        // PostgreSQL puts the records without a number first: a floor row would leave them out.
        walk.head = head;
    } else if (found && floor.hasNumber) {
        walk.floor = &floor;
    } else if (found) {
        return false;
    }
    const Statement st = statementFor(c, f, walk);
    *rows = c.query(st.sql, st.params);
    // Fewer records than the head: the walk read them all.
    if (!found || rows->size() == pageSize)
        return true;
    // Matches in the head, scaled to all records; none found means fewer
    // than one in the head's length.
    const double records = double(maxId(c));
    *estimate = qMax<qint64>(1, qint64(qMax(0.5, double(rows->size())) * records / double(head + 1)));
    return false;
}

} // namespace

Rows firstPage(Connection &c, const Filter &f, qint64 pageSize)
{
    if (pageSize < 1)
        return {};
    PagePlan plan;
    plan.rows = pageSize;
    // Without the number of matches the plan cannot be weighed: the head of
    // the order weighs it. (PostgreSQL plans the conditions other than a
    // keyword well by itself.)
    const bool weigh = c.engine() == Engine::SQLite ? f.usesIndex() : f.usesIndex() && !f.keywordText().isEmpty();
    if (weigh) {
        Rows rows;
        qint64 estimate = 0;
        if (headAnswers(c, f, pageSize, &rows, &estimate))
            return rows;
        if (estimate > 0)
            chooseSift(c, f, estimate, plan);
    }
    const Statement st = statementFor(c, plan.sift == Filter::Sift::WalkExact ? f : f.rarestFirst(c), plan);
    return c.query(st.sql, st.params);
}

QHash<qint64, QString> keywordExcerpts(Connection &c, const QList<qint64> &ids, const QString &keyword)
{
    QHash<qint64, QString> out;
    if (ids.isEmpty() || keyword.isEmpty())
        return out;
    const QStringList cols = RecordIndex::textColumns();
    Params p;
    for (qint64 id : ids)
        p << id;
    const Rows rows = c.query(QStringLiteral("SELECT ID, %1 FROM %2 WHERE ID IN (%3)")
                                  .arg(cols.join(QLatin1String(", ")), tbl::Record,
                                       QStringList(ids.size(), QStringLiteral("?")).join(QLatin1String(", "))),
                              p);
    for (const Row &r : rows) {
        for (const QString &col : cols) {
            const QString piece = SearchGrams::excerpt(r.text(col), keyword);
            if (!piece.isEmpty()) {
                out.insert(r.integer(col::ID), piece);
                break;
            }
        }
    }
    return out;
}

} // namespace velmo::RecordTable
