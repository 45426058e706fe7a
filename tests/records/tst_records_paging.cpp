// The page query against the ranks of the list: ranks count the matching
// records by record number ascending (ties by ID), page 1 holds the highest.
// Checked against the database's own full ordering, on both engines.
#include "common/TestSupport.h"
#include "shared/Schema.h"
#include "shared/tables/RecordTable.h"

#include <QtTest>

using namespace velmo;
using velmo::test::idsOf;
namespace RT = RecordTable;

class TstRecordsPaging : public QObject
{
    Q_OBJECT
  private slots:
    void pagesMatchRanks_data();
    void pagesMatchRanks();
    void steppingFromKnownRows();
    void filtersAndCounts();
    void firstPageWithoutCount_data();
    void firstPageWithoutCount();
    void sqlitePageCacheFollowsTheSetting();
};

namespace
{

// Inserts n records in a scrambled order; some numbers repeat so that ties
// are ordered by ID.
void seed(Connection &c, int n, int categoryEvery = 0)
{
    Transaction tx(c);
    // Numbers repeat only in a database from before they were kept unique,
    // where the index waits until they are renumbered: this one is made so.
    c.exec(QStringLiteral("DROP INDEX IF EXISTS Idx005BianBhoUnique"));
    for (int k = 0; k < n; ++k) {
        const int i = (k * 37) % n; // a permutation when n is not a multiple of 37
        Fields f;
        f.insert(QStringLiteral("I_BianBho"), QStringLiteral("2024%1").arg(i % 50 == 7 ? 6 : i, 4, 10, QLatin1Char('0')));
        f.insert(QStringLiteral("C_XingMing"), i % 3 == 0 ? QStringLiteral("张%1").arg(i) : QStringLiteral("李%1").arg(i));
        f.insert(QStringLiteral("I_LeibieID"),
                 categoryEvery && i % categoryEvery == 0 ? QStringLiteral("2") : QStringLiteral("1"));
        // A keyword in every fifth record, and one only in the lowest numbers.
        f.insert(QStringLiteral("C_JianYaoXuShu"), i % 5 == 0 ? QStringLiteral("提及轻生念头") : QStringLiteral("睡眠不好"));
        if (i < 4)
            f.insert(QStringLiteral("C_ZiXunJiLu2"), QStringLiteral("SDS抑郁自评"));
        RT::insert(c, f);
    }
    tx.commit();
}

// IDs of the matching records in rank order, rank 1 first.
QList<qint64> ranked(Connection &c, const RT::Filter &f)
{
    QList<qint64> ids;
    const Rows rows =
        c.query(QStringLiteral("SELECT ID FROM %1%2 ORDER BY I_BianBho, ID").arg(tbl::Record, f.where(c)), f.params(c));
    for (const Row &r : rows)
        ids << r.integer(QStringLiteral("ID"));
    return ids;
}

// Ranks hi down to lo of the reference order.
QList<qint64> expected(const QList<qint64> &rankedIds, qint64 hi, qint64 lo)
{
    QList<qint64> ids;
    for (qint64 r = hi; r >= lo; --r)
        ids << rankedIds.at(r - 1);
    return ids;
}

} // namespace

void TstRecordsPaging::pagesMatchRanks_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("r");
    QTest::newRow("65 at 30") << 65 << 30;
    QTest::newRow("60 at 30") << 60 << 30;
    QTest::newRow("one page") << 12 << 30;
    QTest::newRow("one per page") << 9 << 1;
    QTest::newRow("odd size") << 101 << 7;
}

void TstRecordsPaging::pagesMatchRanks()
{
    QFETCH(int, n);
    QFETCH(int, r);
    test::TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    seed(*c, n);
    const RT::Filter all = RT::Filter::all();
    QCOMPARE(RT::count(*c, all), qint64(n));
    const QList<qint64> ids = ranked(*c, all);
    const qint64 pages = (n + r - 1) / r;
    for (qint64 p = 1; p <= pages; ++p) {
        const qint64 hi = n - (p - 1) * r;
        const qint64 lo = qMax<qint64>(1, hi - r + 1);
        QCOMPARE(idsOf(RT::page(*c, all, n, hi, r)), expected(ids, hi, lo));
    }
    // Beyond either end there is nothing to show.
    QVERIFY(RT::page(*c, all, n, 0, r).isEmpty());
}

void TstRecordsPaging::steppingFromKnownRows()
{
    test::TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    const int n = 95, r = 10;
    seed(*c, n);
    const RT::Filter all = RT::Filter::all();
    const QList<qint64> ids = ranked(*c, all);
    // Walk the pages as a user does: next, previous and jumps, each time from
    // the rows of the page shown before.
    const QList<qint64> walk{1, 2, 3, 2, 5, 10, 9, 4, 4, 1, 10};
    QList<RT::RankKey> known;
    for (qint64 p : walk) {
        const qint64 hi = n - (p - 1) * r;
        const qint64 lo = qMax<qint64>(1, hi - r + 1);
        const Rows rows = RT::page(*c, all, n, hi, r, known);
        QCOMPARE(idsOf(rows), expected(ids, hi, lo));
        known = {RT::rankKeyOf(rows.first(), hi), RT::rankKeyOf(rows.last(), lo)};
    }
    // The next page starts from the known row, not from an end.
    const RT::Statement next = RT::pageStatement(*c, all, n, n - 50, r, {RT::RankKey(), known.first()});
    QVERIFY(next.sql.contains(QLatin1String("(I_BianBho, ID)")));

    // Records removed since the count leave the walk from a known row short
    // of a page; the page is then cut out counting from the ends.
    const Rows page8 = RT::page(*c, all, n, 25, r, {});
    known = {RT::rankKeyOf(page8.first(), 25), RT::rankKeyOf(page8.last(), 16)};
    for (int rank = 1; rank <= 7; ++rank)
        RT::remove(*c, ids.at(rank - 1));
    const QList<qint64> left = ranked(*c, all);
    QCOMPARE(idsOf(RT::page(*c, all, n, 15, r, known)), expected(left, 15, 6));
}

void TstRecordsPaging::filtersAndCounts()
{
    test::TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    seed(*c, 40, 4);
    RT::Filter zhang;
    zhang.contains(QStringLiteral("C_XingMing"), QStringLiteral("张"));
    const QList<qint64> zIds = ranked(*c, zhang);
    QCOMPARE(RT::count(*c, zhang), qint64(zIds.size()));
    QCOMPARE(zIds.size(), 14);
    QCOMPARE(idsOf(RT::page(*c, zhang, 14, 14, 10)), expected(zIds, 14, 5));
    QCOMPARE(idsOf(RT::page(*c, zhang, 14, 4, 10)), expected(zIds, 4, 1));

    const RT::Filter cat = RT::Filter::category(QStringLiteral("2"));
    const QList<qint64> cIds = ranked(*c, cat);
    QCOMPARE(RT::count(*c, cat), 10);
    QCOMPARE(idsOf(RT::page(*c, cat, 10, 10, 30)), expected(cIds, 10, 1));
}

// The list shows page 1 before the matches are counted: the rows must be
// those of page 1 once the count is known, whether the head of the order
// holds enough matches or the search's candidates must answer, and with
// records that have no number (they come last in the list).
void TstRecordsPaging::firstPageWithoutCount_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("r");
    QTest::addColumn<QString>("name");    // contains; empty: all records
    QTest::addColumn<QString>("keyword"); // empty: none
    QTest::newRow("all, many pages") << 400 << 7 << QString() << QString();
    QTest::newRow("all, fewer than a page") << 5 << 30 << QString() << QString();
    QTest::newRow("common, found in the head") << 400 << 3 << QStringLiteral("张") << QString();
    QTest::newRow("rare, only far down the order") << 400 << 3 << QStringLiteral("张12") << QString();
    QTest::newRow("only records without a number") << 400 << 2 << QStringLiteral("无号") << QString();
    QTest::newRow("no match") << 400 << 3 << QStringLiteral("无此人") << QString();
    QTest::newRow("small table") << 30 << 4 << QStringLiteral("李") << QString();
    // Keywords of two Chinese characters: the head of the order answers, or
    // the plan is weighed from it (PostgreSQL too).
    QTest::newRow("keyword, common in the head") << 400 << 3 << QString() << QStringLiteral("轻生");
    QTest::newRow("keyword, common, pages of 30") << 400 << 30 << QString() << QStringLiteral("轻生");
    QTest::newRow("keyword, only far down the order") << 400 << 3 << QString() << QStringLiteral("自评");
    QTest::newRow("keyword, a phrase far down") << 400 << 3 << QString() << QStringLiteral("抑郁自评");
    QTest::newRow("keyword, in records without a number") << 400 << 2 << QString() << QStringLiteral("无号");
    QTest::newRow("keyword, one character") << 400 << 3 << QString() << QStringLiteral("眠");
    QTest::newRow("keyword, no match") << 400 << 3 << QString() << QStringLiteral("无此");
    QTest::newRow("keyword and name") << 400 << 3 << QStringLiteral("张") << QStringLiteral("自评");
}

void TstRecordsPaging::firstPageWithoutCount()
{
    QFETCH(int, n);
    QFETCH(int, r);
    QFETCH(QString, name);
    QFETCH(QString, keyword);
    test::TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    seed(*c, n);
    for (int k = 0; k < 3; ++k) {
        Fields f;
        f.insert(QStringLiteral("C_XingMing"), QStringLiteral("无号%1").arg(k));
        f.insert(QStringLiteral("I_LeibieID"), QStringLiteral("1"));
        // PostgreSQL lists them first: the head of its order holds them.
        f.insert(QStringLiteral("C_FuLu1"), QStringLiteral("档案无号，提及轻生"));
        RT::insert(*c, f);
    }
    RT::Filter f = RT::Filter::all();
    if (!name.isEmpty())
        f.contains(QStringLiteral("C_XingMing"), name);
    if (!keyword.isEmpty())
        f.keyword(keyword);
    const QList<qint64> ids = ranked(*c, f);
    const qint64 total = RT::count(*c, f);
    QCOMPARE(total, qint64(ids.size()));
    const QList<qint64> first = idsOf(RT::firstPage(*c, f, r));
    QCOMPARE(first, total ? expected(ids, total, qMax<qint64>(1, total - r + 1)) : QList<qint64>());
    if (total)
        QCOMPARE(first, idsOf(RT::page(*c, f, total, total, r)));
    // The pages after it, as the list reads them once the count is known.
    for (qint64 hi = total - r; hi >= 1; hi -= r)
        QCOMPARE(idsOf(RT::page(*c, f, total, hi, r)), expected(ids, hi, qMax<qint64>(1, hi - r + 1)));
}

// The default page cache (2 MB) makes counting a large file read it again
// each time: every connection takes the installation's size.
void TstRecordsPaging::sqlitePageCacheFollowsTheSetting()
{
    test::TestDb db;
    VELMO_REQUIRE_DB(db);
    if (db.dbSettings().engine != Engine::SQLite)
        QSKIP("SQLite's page cache");
    QCOMPARE(db.connect()->scalar(QStringLiteral("PRAGMA cache_size")), qint64(-64 * 1024));
    ConnectionSettings small = db.dbSettings();
    small.cacheMB = 8;
    QCOMPARE(openConnection(small)->scalar(QStringLiteral("PRAGMA cache_size")), qint64(-8 * 1024));
}

QTEST_GUILESS_MAIN(TstRecordsPaging)
#include "tst_records_paging.moc"
