#pragma once
// The pages of the record list (table 005): counting the matches of a
// filter, and reading a page of them in the list order, walked from an end or
// from a row of known rank, with the way of sifting that reads least.
#include "shared/tables/RecordFilter.h"

#include <QHash>

namespace velmo::RecordTable
{

qint64 countAll(Connection &c);
qint64 count(Connection &c, const Filter &f);
// The rows of ranks rankHigh down to max(1, rankHigh - pageSize + 1), where
// ranks count the matching records by record number ascending from 1;
// returned highest rank first. `total` is the number of matching records (as
// counted for the list). Only those rows are read, and of them only the
// columns the list shows: ID, I_BianBho, C_XingMing, C_LieBie, D_RiQi and
// C_ZiXunShi.
Rows page(Connection &c, const Filter &f, qint64 total, qint64 rankHigh, qint64 pageSize);

// A row whose rank under a filter is known, because a page holding it was
// read since the records were last counted.
struct RankKey {
    qint64 rank = 0;
    QString number; // I_BianBho
    qint64 id = 0;
    bool hasNumber = false; // false for a record without a number: not usable as a start
};
// The key of a row of a page result.
RankKey rankKeyOf(const Row &row, qint64 rank);
// As above, but the database may start from a known row instead of an end of
// the order, so that the pages next to one already read cost no more than
// the first page. Falls back to counting from the ends when the rows found
// do not fill the page (the data changed since the count).
Rows page(Connection &c, const Filter &f, qint64 total, qint64 rankHigh, qint64 pageSize, const QList<RankKey> &known);

// The first page of the list (its highest ranks) without knowing how many
// records match: the list shows it while they are counted. The same rows
// page() returns for the first page once the total is known.
Rows firstPage(Connection &c, const Filter &f, qint64 pageSize);

// The statement text and parameters count() and page() run first, for tools
// that time the same statement on the bare engine.
struct Statement {
    QString sql;
    Params params;
};
Statement countStatement(const Connection &c, const Filter &f);
Statement pageStatement(Connection &c, const Filter &f, qint64 total, qint64 rankHigh, qint64 pageSize,
                        const QList<RankKey> &known = {});

// For the records of `ids`, a short piece of text around the first place
// where the summary, a page or the appendix contains `keyword` (ID -> text;
// records without it left out).
QHash<qint64, QString> keywordExcerpts(Connection &c, const QList<qint64> &ids, const QString &keyword);

} // namespace velmo::RecordTable
