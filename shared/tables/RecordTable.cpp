#include "shared/tables/RecordTable.h"

#include "shared/Schema.h"
#include "shared/access/Access.h"
#include "shared/audit/AuditLog.h"
#include "shared/audit/Changes.h"
#include "shared/tables/RecordIndex.h"
#include "shared/tables/SearchGrams.h"
#include "shared/tables/SignatureTable.h"

#include <algorithm>

namespace velmo::RecordTable
{

const QStringList &columns()
{
    static const QStringList c{col::I_BianBho,    col::C_MingCheng,    col::I_LeibieID,   col::C_LieBie,     col::C_ZiXunShi,
                               col::C_XingMing,   col::C_XingBie,      col::I_NianLing,   col::C_XueLi,      col::C_ZhiYe,
                               col::C_DianHua,    col::C_JianYaoXuShu, col::C_ZiXunJiLu1, col::C_ZiXunJiLu2, col::C_ZiXunJiLu3,
                               col::C_ZiXunJiLu4, col::C_FuLu1,        col::D_RiQi,       col::T_ShiJian,    col::T_XiuGaiShiJian,
                               col::I_SuoYouZhe};
    return c;
}

const QList<QPair<QString, QString>> &columnLabels()
{
    // The number has an entry of its own (renumbered); the time of the last
    // change changes with every save.
    static const QList<QPair<QString, QString>> l{
        {col::C_MingCheng, QStringLiteral("名称")},
        {col::I_LeibieID, QStringLiteral("种类")},
        {col::C_LieBie, QStringLiteral("种类")},
        {col::C_ZiXunShi, QStringLiteral("咨询师")},
        {col::C_XingMing, QStringLiteral("姓名")},
        {col::C_XingBie, QStringLiteral("性别")},
        {col::I_NianLing, QStringLiteral("年龄")},
        {col::C_XueLi, QStringLiteral("学历")},
        {col::C_ZhiYe, QStringLiteral("职业")},
        {col::C_DianHua, QStringLiteral("电话")},
        {col::D_RiQi, QStringLiteral("来访时间")},
        {col::T_ShiJian, QStringLiteral("建档时间")},
        {col::C_JianYaoXuShu, QStringLiteral("简要叙述")},
        {col::C_ZiXunJiLu1, QStringLiteral("咨询记录第1页")},
        {col::C_ZiXunJiLu2, QStringLiteral("咨询记录第2页")},
        {col::C_ZiXunJiLu3, QStringLiteral("咨询记录第3页")},
        {col::C_ZiXunJiLu4, QStringLiteral("咨询记录第4页")},
        {col::C_FuLu1, QStringLiteral("附录")},
    };
    return l;
}

QString pageColumn(int page)
{
    if (page < 1 || page > 4)
        throw DbError(QStringLiteral("页码超出范围：%1").arg(page));
    return QStringLiteral("C_ZiXunJiLu%1").arg(page);
}

Filter Filter::category(const QString &categoryId)
{
    Filter f;
    f.equals(col::I_LeibieID, categoryId);
    return f;
}

Filter &Filter::contains(const QString &column, const QString &text)
{
    checkColumns({{column, QVariant()}}, columns());
    const SearchGrams::Query q = RecordIndex::hasGrams(column) ? SearchGrams::containsQuery(text) : SearchGrams::Query();
    Clause cl{column,
              q.servable ? Kind::Grams : Kind::Like,
              q.grams,
              !q.servable || !q.exact,
              {},
              q.offsets,
              q.servable && q.provable,
              {},
              false,
              {},
              RecordIndex::hasGrams(column) && text.toUcs4().size() >= 3};
    // The pattern serves as the confirmation, and as the whole condition
    // where the list order is walked.
    cl.values << QString(QLatin1Char('%') + text + QLatin1Char('%'));
    if (q.servable) {
        const SearchGrams::Phrase ph = SearchGrams::containsPhrase(RecordIndex::columnCode(column), text);
        cl.match = ph.match;
        cl.matchExact = ph.exact;
    }
    m_clauses.append(cl);
    return *this;
}

Filter &Filter::keyword(const QString &keyword)
{
    const QString query = SearchGrams::keywordTsQuery(keyword);
    m_keyword = keyword;
    Clause cl{QString(), Kind::Keyword, {}, !SearchGrams::keywordIsGram(keyword), {}, {}, false, {}, false, {}, false};
    if (!query.isEmpty())
        cl.grams << query;
    // A single bigram of two Chinese characters needs no places.
    if (cl.confirm)
        cl.phrase = SearchGrams::keywordTsPhrase(keyword);
    const SearchGrams::Phrase ph = SearchGrams::keywordPhrase(keyword);
    cl.match = ph.match;
    cl.matchExact = ph.exact;
    QString escaped = keyword;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('%'), QLatin1String("\\%"))
        .replace(QLatin1Char('_'), QLatin1String("\\_"));
    for (qsizetype i = 0; i < RecordIndex::textColumns().size(); ++i)
        cl.values << QString(QLatin1Char('%') + escaped + QLatin1Char('%'));
    m_clauses.append(cl);
    return *this;
}

Filter &Filter::equals(const QString &column, const QString &text)
{
    checkColumns({{column, QVariant()}}, columns());
    m_clauses.append({column, Kind::Equals, {}, true, {text}, {}, false, {}, false, {}, false});
    return *this;
}

bool Filter::usesIndex() const
{
    for (const Clause &cl : m_clauses)
        if ((cl.kind == Kind::Grams || cl.kind == Kind::Keyword) && !cl.grams.isEmpty())
            return true;
    return false;
}

bool Filter::answeredByIndex(Engine e) const
{
    if (m_clauses.size() != 1)
        return false;
    const Clause &cl = m_clauses.first();
    if (e == Engine::SQLite)
        return (cl.kind == Kind::Grams || cl.kind == Kind::Keyword) && !cl.match.isEmpty() && cl.matchExact;
    if (cl.trigrams)
        return false;
    return (cl.kind == Kind::Grams && cl.provable) || (cl.kind == Kind::Keyword && !cl.phrase.isEmpty()) ||
           ((cl.kind == Kind::Grams || cl.kind == Kind::Keyword) && !cl.confirm && cl.grams.size() == 1);
}

QString Filter::indexCountSql(const Connection &c) const
{
    if (!answeredByIndex(c.engine()))
        return QString();
    const Clause &cl = m_clauses.first();
    if (c.engine() == Engine::SQLite)
        return QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Words MATCH ?").arg(tbl::RecordText);
    if (cl.kind == Kind::Grams && cl.provable) {
        // The fields whose grams stand where the text needs them, and the
        // long ones (no places kept) that hold it.
        return QStringLiteral("SELECT (SELECT COUNT(*) %1) + (SELECT COUNT(*) FROM %2 WHERE ID IN (%3) AND %4)")
            .arg(provenRows(cl), tbl::Record, unplacedRows(), likeOf(c.engine(), cl.column));
    }
    if (cl.kind == Kind::Grams)
        return QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Col = ? AND Gram = ?").arg(tbl::RecordGram);
    if (!cl.phrase.isEmpty())
        return QStringLiteral("SELECT COUNT(*) FROM (%1) AS m").arg(phraseRows(c.engine()));
    return QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Words @@ CAST(? AS TSQUERY)").arg(tbl::RecordText);
}

namespace
{

// A gram's records counted no further than this: enough to tell the rare from the common.
constexpr int kGramProbe = 20000;
// The grams of one condition asked of the index: the rarest; the others
// would mostly find the same candidates again.
constexpr qsizetype kGramsAsked = 3;

} // namespace

Filter Filter::rarestFirst(Connection &c) const
{
    Filter out = *this;
    if (c.engine() == Engine::SQLite)
        return out;
    for (Clause &cl : out.m_clauses) {
        if (cl.kind != Kind::Grams || cl.trigrams || cl.grams.size() < 2)
            continue;
        const int code = RecordIndex::columnCode(cl.column);
        QList<QPair<qint64, qsizetype>> counted;
        for (qsizetype i = 0; i < cl.grams.size(); ++i)
            counted << qMakePair(
                c.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM %1 WHERE Col = ? AND Gram = ? LIMIT %2)"
                                        " AS probe")
                             .arg(tbl::RecordGram)
                             .arg(kGramProbe),
                         {code, cl.grams.at(i)}),
                i);
        std::stable_sort(counted.begin(), counted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        const Clause was = cl;
        cl.grams.clear();
        cl.offsets.clear();
        for (const auto &p : counted) {
            cl.grams << was.grams.at(p.second);
            cl.offsets << was.offsets.value(p.second);
        }
    }
    return out;
}

QString Filter::likeOf(Engine e, const QString &column)
{
    // PostgreSQL would read a typed backslash as an escape character; only
    // "%" and "_" are wildcards, on both engines.
    return e == Engine::PostgreSQL ? QStringLiteral("%1 ILIKE ? ESCAPE ''").arg(column) : QStringLiteral("%1 LIKE ?").arg(column);
}

QString Filter::provenRows(const Clause &cl)
{
    // The first gram's rows joined to those of the others; a field holds the
    // text where every gram starts at its offset from one common place.
    QString from = QStringLiteral("FROM %1 AS g0").arg(tbl::RecordGram);
    QString cond = QStringLiteral(" WHERE g0.Col = ? AND g0.Gram = ?");
    QStringList places;
    for (qsizetype i = 0; i < cl.grams.size(); ++i) {
        const QString g = QStringLiteral("g%1").arg(i);
        if (i > 0) {
            from += QStringLiteral(" CROSS JOIN %1 AS %2").arg(tbl::RecordGram, g);
            cond += QStringLiteral(" AND %1.Col = ? AND %1.Gram = ? AND %1.ID = g0.ID").arg(g);
        }
        for (int offset : cl.offsets.value(i))
            places << QStringLiteral("(%1.Pos >> %2)").arg(g).arg(offset);
    }
    return from + cond + QStringLiteral(" AND ") + places.join(QLatin1String(" & ")) + QStringLiteral(" <> 0");
}

QString Filter::unplacedRows()
{
    return QStringLiteral("SELECT ID FROM %1 WHERE Col = ? AND Gram = ? AND Pos IS NULL").arg(tbl::RecordGram);
}

QString Filter::phraseRows(Engine e)
{
    // The records holding every bigram of the keyword (the index's part)
    // whose bigrams stand in its order, or, for a record without places, whose
    // texts contain it when read again. One plain condition on RecordText, so
    // that the server may check a walked record alone by its ID. "OFFSET 0"
    // keeps the reading again to the record at hand: without it the server
    // may read every record's texts at once, as soon as one lacks places.
    // Parameters: the bigrams, the phrase, the patterns.
    QStringList texts;
    for (const QString &col : RecordIndex::textColumns())
        texts << QStringLiteral("r.%1 %2 ? ESCAPE '\\'")
                     .arg(col, e == Engine::PostgreSQL ? QStringLiteral("ILIKE") : QStringLiteral("LIKE"));
    return QStringLiteral(
               "SELECT t.ID FROM %1 AS t WHERE t.Words @@ CAST(? AS TSQUERY) AND CASE WHEN t.Placed"
               " THEN t.Words @@ CAST(? AS TSQUERY) ELSE EXISTS (SELECT 1 FROM %2 AS r WHERE r.ID = t.ID AND (%3) OFFSET 0) END")
        .arg(tbl::RecordText, tbl::Record, texts.join(QLatin1String(" OR ")));
}

void Filter::build(Engine e, Sift sift, QString *where, Params *p) const
{
    const bool pg = e == Engine::PostgreSQL;
    const QString likeOp = pg ? QStringLiteral("ILIKE") : QStringLiteral("LIKE");
    // "+ 0": the walk stays on the list order's index, the ID index left alone.
    const QString idIn = sift == Sift::WalkIndexed ? QStringLiteral("ID + 0 IN") : QStringLiteral("ID IN");
    QStringList parts;
    for (const Clause &cl : m_clauses) {
        const bool indexed = sift != Sift::WalkExact && !cl.grams.isEmpty();
        const int code = cl.kind == Kind::Grams ? RecordIndex::columnCode(cl.column) : 0;
        switch (cl.kind) {
        case Kind::Like:
            parts << likeOf(e, cl.column);
            *p += cl.values;
            break;
        case Kind::Equals:
            parts << QStringLiteral("%1 = ?").arg(cl.column);
            *p += cl.values;
            break;
        case Kind::Grams: {
            if (pg && cl.trigrams) {
                // The trigram index serves the pattern.
                parts << likeOf(e, cl.column);
                *p += cl.values;
            } else if (indexed && !pg) {
                buildMatch(cl, idIn, likeOf(e, cl.column), &parts, p);
            } else if (!indexed) {
                parts << likeOf(e, cl.column);
                *p += cl.values;
            } else if (cl.provable) {
                parts << QStringLiteral("(%1 (SELECT g0.ID %2) OR %1 (%3) AND %4)")
                             .arg(idIn, provenRows(cl), unplacedRows(), likeOf(e, cl.column));
                for (const QString &g : cl.grams)
                    *p << code << g;
                *p << code << cl.grams.first();
                *p += cl.values;
            } else {
                // The candidates are the records of the first gram that hold the next ones too.
                QString part = QStringLiteral("%1 (SELECT ID FROM %2 AS g WHERE Col = ? AND Gram = ?").arg(idIn, tbl::RecordGram);
                *p << code << cl.grams.first();
                for (qsizetype i = 1; i < qMin(cl.grams.size(), kGramsAsked); ++i) {
                    part += QStringLiteral(" AND EXISTS (SELECT 1 FROM %1 AS h WHERE h.Col = ? AND h.Gram = ? AND h.ID = g.ID)")
                                .arg(tbl::RecordGram);
                    *p << code << cl.grams.at(i);
                }
                part += QLatin1Char(')');
                if (cl.confirm) {
                    part += QStringLiteral(" AND ") + likeOf(e, cl.column);
                    *p += cl.values;
                }
                parts << part;
            }
            break;
        }
        case Kind::Keyword: {
            QStringList texts;
            for (const QString &col : RecordIndex::textColumns())
                texts << QStringLiteral("%1 %2 ? ESCAPE '\\'").arg(col, likeOp);
            const QString match =
                pg ? QStringLiteral("%1 (SELECT ID FROM %2 WHERE Words @@ CAST(? AS TSQUERY))").arg(idIn, tbl::RecordText)
                   : QStringLiteral("%1 (SELECT docid FROM %2 WHERE Words MATCH ?)").arg(idIn, tbl::RecordText);
            const QString confirm = QLatin1Char('(') + texts.join(QLatin1String(" OR ")) + QLatin1Char(')');
            if (indexed && !pg) {
                buildMatch(cl, idIn, confirm, &parts, p);
                break;
            }
            if (indexed && !cl.phrase.isEmpty()) {
                parts << QStringLiteral("%1 (%2)").arg(idIn, phraseRows(e));
                *p << cl.grams.first() << cl.phrase;
                *p += cl.values;
                break;
            }
            if (indexed)
                *p << cl.grams.first();
            if (!indexed || cl.confirm)
                *p += cl.values;
            if (!indexed)
                parts << confirm;
            else if (cl.confirm)
                parts << match + QStringLiteral(" AND ") + confirm;
            else
                parts << match;
            break;
        }
        }
    }
    if (!parts.isEmpty())
        *where = QStringLiteral(" WHERE ") + parts.join(QLatin1String(" AND "));
}

void Filter::buildMatch(const Clause &cl, const QString &idIn, const QString &confirm, QStringList *parts, Params *p)
{
    QString part = QStringLiteral("%1 (SELECT docid FROM %2 WHERE Words MATCH ?)").arg(idIn, tbl::RecordText);
    *p << cl.match;
    if (!cl.matchExact) {
        part += QStringLiteral(" AND ") + confirm;
        *p += cl.values;
    }
    *parts << part;
}

QString Filter::where(const Connection &c, Sift sift) const
{
    QString w;
    Params p;
    build(c.engine(), sift, &w, &p);
    return w;
}

Params Filter::params(const Connection &c, Sift sift) const
{
    QString w;
    Params p;
    build(c.engine(), sift, &w, &p);
    return p;
}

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
};

// SQLite plans without statistics: the way of the three that reads least,
// from the number of matches. Reading the candidates of the search indexes
// costs a record each; walking the list order costs, for every row passed,
// a look into the set of the indexes' candidates (which is built first) or
// a record read and checked (the longer, the record texts, for a keyword).
// The weights are microseconds as measured by bench/list.
void chooseSift(Connection &c, const Filter &f, qint64 total, PagePlan &plan)
{
    if (c.engine() != Engine::SQLite || !f.usesIndex() || total < 1)
        return;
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
    // The inner part reads keys only, from the index; the outer part reads the
    // columns the list shows of the page's own rows (never the long record
    // texts) and puts them highest record number first.
    const QString sql = QStringLiteral("SELECT ID, I_BianBho, C_XingMing, C_LieBie, D_RiQi, C_ZiXunShi FROM %1 WHERE ID IN"
                                       " (SELECT ID FROM %1%2 ORDER BY I_BianBho %3, ID %3 LIMIT ? OFFSET ?)"
                                       " ORDER BY I_BianBho DESC, ID DESC")
                            .arg(tbl::Record, where, dir);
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

Rows firstPage(Connection &c, const Filter &f, qint64 pageSize)
{
    if (pageSize < 1)
        return {};
    PagePlan plan;
    plan.rows = pageSize;
    if (c.engine() == Engine::SQLite && f.usesIndex()) {
        // Without the number of matches the plan cannot be weighed. Walking
        // the head of the order and checking each row costs little, answers
        // at once when matches are common, and otherwise tells roughly how
        // many there are, which weighs the plan as the count would.
        const qint64 head = 10 * pageSize;
        bool found = false;
        const Row bound = c.first(
            QStringLiteral("SELECT ID, I_BianBho FROM %1 ORDER BY I_BianBho DESC, ID DESC LIMIT 1 OFFSET ?").arg(tbl::Record),
            {head}, &found);
        const RankKey floor = found ? rankKeyOf(bound, 0) : RankKey();
        qint64 estimate = 0;
        if (!found || floor.hasNumber) {
            PagePlan walk = plan;
            walk.sift = Filter::Sift::WalkExact;
            if (found)
                walk.floor = &floor;
            const Statement st = statementFor(c, f, walk);
            Rows rows = c.query(st.sql, st.params);
            // Fewer records than the head: the walk read them all.
            if (!found || rows.size() == pageSize)
                return rows;
            // Matches in the head, scaled to all records; none found means
            // fewer than one in the head's length.
            const double records = double(maxId(c));
            estimate = qMax<qint64>(1, qint64(qMax(0.5, double(rows.size())) * records / double(head + 1)));
        }
        if (estimate > 0)
            chooseSift(c, f, estimate, plan);
    }
    const Statement st = statementFor(c, plan.sift == Filter::Sift::WalkExact ? f : f.rarestFirst(c), plan);
    return c.query(st.sql, st.params);
}

Row byId(Connection &c, qint64 id, bool *found)
{
    return c.first(QStringLiteral("SELECT * FROM %1 WHERE ID = ?").arg(tbl::Record), {id}, found);
}

Row byNumber(Connection &c, const QString &number, bool *found)
{
    return c.first(QStringLiteral("SELECT * FROM %1 WHERE I_BianBho = ? ORDER BY ID LIMIT 1").arg(tbl::Record), {number}, found);
}

Row ownerByNumber(Connection &c, const QString &number, bool *found)
{
    return c.first(QStringLiteral("SELECT ID, I_SuoYouZhe FROM %1 WHERE I_BianBho = ? ORDER BY ID LIMIT 1").arg(tbl::Record),
                   {number}, found);
}

QString pageText(Connection &c, const QString &number, int page, bool *found)
{
    const QString col = pageColumn(page);
    bool any = false;
    const Row r = c.first(QStringLiteral("SELECT %2 FROM %1 WHERE I_BianBho = ? ORDER BY ID LIMIT 1").arg(tbl::Record, col),
                          {number}, &any);
    if (found)
        *found = any;
    // No record with that number: no row to read the page from.
    return any ? r.text(col) : QString();
}

qint64 countByDate(Connection &c, const QString &dateText)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE D_RiQi = ?").arg(tbl::Record), {dateText});
}

bool numberExists(Connection &c, const QString &number)
{
    return !c.query(QStringLiteral("SELECT ID FROM %1 WHERE I_BianBho = ? LIMIT 1").arg(tbl::Record), {number}).isEmpty();
}

bool isEmpty(Connection &c)
{
    return c.query(QStringLiteral("SELECT ID FROM %1 LIMIT 1").arg(tbl::Record)).isEmpty();
}

qint64 maxId(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT ID FROM %1 ORDER BY ID DESC LIMIT 1").arg(tbl::Record));
}

qint64 firstIdByCategory(Connection &c, const QString &categoryId)
{
    return c.scalar(QStringLiteral("SELECT ID FROM %1 WHERE I_LeibieID = ? ORDER BY ID LIMIT 1").arg(tbl::Record), {categoryId});
}

namespace
{

bool touchesIndex(const Fields &f)
{
    for (auto it = f.constBegin(); it != f.constEnd(); ++it)
        if (RecordIndex::gramColumns().contains(it.key(), Qt::CaseInsensitive) ||
            RecordIndex::textColumns().contains(it.key(), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

qint64 insert(Connection &c, const Fields &f)
{
    return withinTransaction(c, [&] {
        const qint64 id = insertFields(c, tbl::Record, f, columns(), col::ID);
        RecordIndex::apply(c, id, {}, f);
        return id;
    });
}

namespace
{

// Inside the writing transaction: whether no other record than ownId (0 for
// a new record) holds the number.
bool numberFreeFor(Connection &c, const QString &number, qint64 ownId)
{
    // Desks storing the same number take turns here, so the later one sees
    // the earlier one's row, also in a database whose unique index still
    // waits for old duplicates to go. (SQLite's writers take turns already.)
    if (c.engine() == Engine::PostgreSQL)
        c.query(QStringLiteral("SELECT pg_advisory_xact_lock(%1, hashtext(?))").arg(kNumberLockClass), {number});
    return c.query(QStringLiteral("SELECT ID FROM %1 WHERE I_BianBho = ? AND ID <> ? LIMIT 1").arg(tbl::Record), {number, ownId})
        .isEmpty();
}

// A change or deletion of a signed record was refused (and rolled back):
// the refusal gets an entry of its own, in a transaction of its own.
void noteSignedRefusal(Connection &c, qint64 id, const DbError &e)
{
    if (c.inTransaction())
        return; // the caller's transaction is rolled back by its caller; the refusal travels on
    try {
        bool found = false;
        const Row r = c.first(QStringLiteral("SELECT I_BianBho FROM %1 WHERE ID = ?").arg(tbl::Record), {id}, &found);
        audit::record(c, audit::Event::SignedWriteRefused, r.text(col::I_BianBho), e.message(), id);
    } catch (const DbError &logError) {
        // The refusal itself still reaches the user.
        qWarning("The refusal of a write of signed record %lld was not logged: %s", id, qPrintable(logError.message()));
    }
}

template <class Write> auto notingSignedRefusal(Connection &c, qint64 id, Write write)
{
    try {
        return write();
    } catch (const DbError &e) {
        if (e.isSignedRecord())
            noteSignedRefusal(c, id, e);
        throw;
    }
}

template <class Write> NumberedWrite writeNumbered(Connection &c, const Fields &f, qint64 ownId, Write write)
{
    const QString number = f.value(col::I_BianBho).toString();
    return notingSignedRefusal(c, ownId, [&] {
        try {
            Transaction tx(c);
            // A signed record is refused before anything else is looked at.
            if (ownId > 0)
                SignatureTable::refuseIfSigned(c, ownId);
            if (!number.isEmpty() && !numberFreeFor(c, number, ownId))
                return NumberedWrite::NumberTaken;
            write();
            tx.commit();
            return NumberedWrite::Stored;
        } catch (const DbError &e) {
            if (e.isUniqueViolation())
                return NumberedWrite::NumberTaken;
            throw;
        }
    });
}

} // namespace

namespace
{

// The write of update(); `stored`, when the caller has read the whole row
// already (empty when it is gone), spares reading the indexed values again.
qint64 updateRow(Connection &c, qint64 id, const Fields &f, const Row *stored)
{
    // Every change of a stored record passes here, inside its transaction.
    SignatureTable::refuseIfSigned(c, id);
    Fields before;
    if (touchesIndex(f))
        before = stored ? RecordIndex::indexedValues(*stored) : RecordIndex::indexedValues(c, id);
    if (!before.isEmpty())
        RecordIndex::beforeWrite(c, id, before, f);
    const qint64 n = updateFields(c, tbl::Record, f, columns(), col::ID, id);
    if (n > 0 && !before.isEmpty())
        RecordIndex::apply(c, id, before, f);
    return n;
}

// The entries of a save of a stored record: a new number, and which of its
// fields and pages changed.
void logUpdate(Connection &c, qint64 id, const Row &stored, const Fields &f)
{
    const QString before = stored.text(col::I_BianBho);
    const auto number = f.constFind(col::I_BianBho);
    const QString after = number == f.constEnd() ? before : number.value().toString();
    if (after != before)
        audit::append(c, audit::Event::RecordRenumbered, after, QStringLiteral("%1 → %2").arg(before, after), id);
    const QStringList changed = audit::changedLabels(stored, f, columnLabels());
    if (after == before || !changed.isEmpty())
        audit::append(c, audit::Event::RecordModified, after, audit::changeText(changed), id);
}

} // namespace

namespace
{

// The one active counsellor's account named `name`, or empty.
QString counsellorAccount(Connection &c, const QString &name)
{
    const Rows rows = c.query(QStringLiteral("SELECT I_YuanGongID FROM %1 WHERE C_XingMing = ? AND C_JueSe = ?"
                                             " AND (I_TingYong IS NULL OR I_TingYong <> '1')")
                                  .arg(tbl::Operator),
                              {name.trimmed(), access::roleText(access::Role::Counsellor)});
    return rows.size() == 1 ? rows.first().text(QStringLiteral("I_YuanGongID")) : QString();
}

} // namespace

void setOwner(Connection &c, qint64 id, const QString &owner)
{
    notingSignedRefusal(c, id, [&] {
        return withinTransaction(c, [&] {
            SignatureTable::refuseIfSigned(c, id);
            bool found = false;
            const Row stored = lockedRow(c, tbl::Record, col::ID, id, &found);
            if (!found)
                return 0;
            c.exec(QStringLiteral("UPDATE %1 SET I_SuoYouZhe = ? WHERE ID = ?").arg(tbl::Record), {owner, id});
            audit::append(c, audit::Event::RecordOwnerChanged, stored.text(col::I_BianBho),
                          QStringLiteral("%1 → %2").arg(stored.text(col::I_SuoYouZhe), owner), id);
            return 1;
        });
    });
}

NumberedWrite insertNumbered(Connection &c, const Fields &given, qint64 *id)
{
    qint64 newId = 0;
    const NumberedWrite w = writeNumbered(c, given, 0, [&] {
        Fields f = given;
        if (f.contains(col::I_SuoYouZhe)) {
            const QString counsellor = counsellorAccount(c, f.value(col::C_ZiXunShi).toString());
            if (!counsellor.isEmpty())
                f.insert(col::I_SuoYouZhe, counsellor);
        }
        newId = insert(c, f);
        audit::append(c, audit::Event::RecordCreated, f.value(col::I_BianBho).toString(), {}, newId);
    });
    if (w == NumberedWrite::Stored && id)
        *id = newId;
    return w;
}

NumberedWrite updateNumbered(Connection &c, qint64 id, const Fields &f)
{
    return writeNumbered(c, f, id, [&] {
        if (!audit::isEnabled()) {
            updateRow(c, id, f, nullptr);
            return;
        }
        bool found = false;
        const Row stored = lockedRow(c, tbl::Record, col::ID, id, &found);
        updateRow(c, id, f, &stored);
        if (found)
            logUpdate(c, id, stored, f);
    });
}

void insertMany(Connection &c, const QStringList &cols, const QList<Params> &rows)
{
    Fields named;
    for (const QString &col : cols)
        named.insert(col, QVariant());
    checkColumns(named, columns());
    if (cols.isEmpty() || rows.isEmpty())
        return;
    // SQLite of this vintage binds at most 999 parameters per statement.
    const qsizetype perStatement = qMax<qsizetype>(1, 999 / cols.size());
    const QString oneRow =
        QLatin1Char('(') + QStringList(cols.size(), QStringLiteral("?")).join(QLatin1String(", ")) + QLatin1Char(')');
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(tbl::Record, cols.join(QLatin1String(", ")));
    const qint64 before = maxId(c);
    for (qsizetype from = 0; from < rows.size(); from += perStatement) {
        const qsizetype n = qMin(perStatement, rows.size() - from);
        Params p;
        p.reserve(n * cols.size());
        for (qsizetype i = 0; i < n; ++i) {
            const Params &r = rows.at(from + i);
            if (r.size() != cols.size())
                throw DbError(QStringLiteral("参数个数不符：%1").arg(head));
            p += r;
        }
        c.exec(head + QStringList(n, oneRow).join(QLatin1String(", ")), p);
    }
    RecordIndex::build(c, before);
}

void update(Connection &c, qint64 id, const Fields &f)
{
    notingSignedRefusal(c, id, [&] { return withinTransaction(c, [&] { return updateRow(c, id, f, nullptr); }); });
}

qint64 remove(Connection &c, qint64 id)
{
    return notingSignedRefusal(c, id, [&] {
        return withinTransaction(c, [&] {
            // A signed record stays, whoever asks: its signature names its content.
            SignatureTable::refuseIfSigned(c, id, true);
            bool found = false;
            const Row stored = audit::isEnabled() ? lockedRow(c, tbl::Record, col::ID, id, &found) : Row();
            const Fields before = audit::isEnabled() ? RecordIndex::indexedValues(stored) : RecordIndex::indexedValues(c, id);
            if (!before.isEmpty())
                RecordIndex::beforeWrite(c, id, before, {}, true);
            const qint64 n = c.exec(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(tbl::Record), {id});
            if (n > 0)
                RecordIndex::apply(c, id, before, {}, true);
            // The row is gone: the entry keeps its number and the client's name.
            if (n > 0 && found)
                audit::append(c, audit::Event::RecordDeleted, stored.text(col::I_BianBho),
                              QStringLiteral("姓名：%1").arg(stored.text(col::C_XingMing)), id);
            return n;
        });
    });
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
