#include "shared/tables/RecordFilter.h"

#include "shared/Schema.h"
#include "shared/tables/RecordIndex.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/SearchGrams.h"

#include <algorithm>

namespace velmo::RecordTable
{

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
    // "+ 0": the walk stays on the list order's index, the ID index left alone.
    const QString idIn = sift == Sift::WalkIndexed ? QStringLiteral("ID + 0 IN") : QStringLiteral("ID IN");
    QStringList parts;
    for (const Clause &cl : m_clauses) {
        const bool indexed = sift != Sift::WalkExact && !cl.grams.isEmpty();
        switch (cl.kind) {
        case Kind::Like:
            parts << likeOf(e, cl.column);
            *p += cl.values;
            break;
        case Kind::Equals:
            parts << QStringLiteral("%1 = ?").arg(cl.column);
            *p += cl.values;
            break;
        case Kind::Grams:
            buildGrams(e, cl, indexed, idIn, &parts, p);
            break;
        case Kind::Keyword:
            buildKeyword(e, sift, cl, indexed, idIn, &parts, p);
            break;
        }
    }
    if (!parts.isEmpty())
        *where = QStringLiteral(" WHERE ") + parts.join(QLatin1String(" AND "));
}

void Filter::buildGrams(Engine e, const Clause &cl, bool indexed, const QString &idIn, QStringList *parts, Params *p)
{
    const bool pg = e == Engine::PostgreSQL;
    const int code = RecordIndex::columnCode(cl.column);
    if (pg && cl.trigrams) {
        // The trigram index serves the pattern.
        *parts << likeOf(e, cl.column);
        *p += cl.values;
    } else if (indexed && !pg) {
        buildMatch(cl, idIn, likeOf(e, cl.column), parts, p);
    } else if (!indexed) {
        *parts << likeOf(e, cl.column);
        *p += cl.values;
    } else if (cl.provable) {
        *parts << QStringLiteral("(%1 (SELECT g0.ID %2) OR %1 (%3) AND %4)")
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
        *parts << part;
    }
}

void Filter::buildKeyword(Engine e, Sift sift, const Clause &cl, bool indexed, const QString &idIn, QStringList *parts, Params *p)
{
    const bool pg = e == Engine::PostgreSQL;
    // "OFFSET 0" keeps the server from merging the candidates into the walk of the order.
    const QString fence = pg && sift == Sift::CandidatesSorted ? QStringLiteral(" OFFSET 0") : QString();
    const QString likeOp = pg ? QStringLiteral("ILIKE") : QStringLiteral("LIKE");
    QStringList texts;
    for (const QString &col : RecordIndex::textColumns())
        texts << QStringLiteral("%1 %2 ? ESCAPE '\\'").arg(col, likeOp);
    const QString match =
        pg ? QStringLiteral("%1 (SELECT ID FROM %2 WHERE Words @@ CAST(? AS TSQUERY)%3)").arg(idIn, tbl::RecordText, fence)
           : QStringLiteral("%1 (SELECT docid FROM %2 WHERE Words MATCH ?)").arg(idIn, tbl::RecordText);
    const QString confirm = QLatin1Char('(') + texts.join(QLatin1String(" OR ")) + QLatin1Char(')');
    if (indexed && !pg) {
        buildMatch(cl, idIn, confirm, parts, p);
        return;
    }
    if (indexed && !cl.phrase.isEmpty()) {
        *parts << QStringLiteral("%1 (%2%3)").arg(idIn, phraseRows(e), fence);
        *p << cl.grams.first() << cl.phrase;
        *p += cl.values;
        return;
    }
    if (indexed)
        *p << cl.grams.first();
    if (!indexed || cl.confirm)
        *p += cl.values;
    if (!indexed)
        *parts << confirm;
    else if (cl.confirm)
        *parts << match + QStringLiteral(" AND ") + confirm;
    else
        *parts << match;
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

} // namespace velmo::RecordTable
