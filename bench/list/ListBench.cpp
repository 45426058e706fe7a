// Times the record list's statements on an encrypted SQLite file of a
// million records: counting, the first, a middle and the last page, the
// page next to one already shown, a search by name and a category. Each
// figure is printed beside the same statement run on the bare engine (the
// SQLCipher library, no data layer) in the same run.
// Then the searches of the search panel through the search indexes, each
// beside the plain scan of the same condition, the size of the indexes
// beside the record texts, the migration that builds them, and a record
// save with and without keeping the indexes (its log entry on both sides).
//
//   list_bench [--records N] [--db FILE] [--runs R] [--fill-only 1]
//
// Without --db the file lives in a temporary folder and is removed at the
// end; with --db an existing file holding N records is reused, so the fill
// runs once. --fill-only stops after the fill, leaving the file as the
// older version stored it: a copy of it measures the migration again.
// LIST_BENCH_PLANS=1 prints the query plans of the searches;
// LIST_BENCH_SAVES=1 leaves the searches out and prints every save's time.
// Where VELMO_BENCH_PG_HOST/PORT/USER/PASSWORD (or the tests' VELMO_TEST_PG_*
// variables) name a PostgreSQL server, the searches of the search panel run
// there too, in a scratch database filled with --records records as an older
// version stored them and then migrated: count and first page of each
// beside the same condition as plain ILIKE on pg_trgm's indexes alone and on
// the bare table, the migration's time and the indexes' sizes. --pg-only 1
// leaves SQLite out.
// "page1 uncounted" is the first page as the records window reads it now,
// before (and beside) the count; the count's own time no longer delays it.
#include "common/FillRecords.h"
#include "common/Timing.h"
#include "shared/Db.h"
#include "shared/Schema.h"
#include "shared/audit/AuditLog.h"
#include "shared/tables/RecordIndex.h"
#include "shared/tables/RecordTable.h"
#ifdef VELMO_LIST_BENCH_PG
#include "common/TestSupport.h"
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sqlcipher/sqlite3.h>

using namespace velmo;
using bench::msSince;
using bench::timedPair;
namespace RT = RecordTable;

namespace
{

// The bare engine: the SQLCipher library itself, one statement at a time,
// every column of every row read as text.
class Bare
{
  public:
    Bare(const QString &path, const QString &key)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        const QByteArray k = key.toUtf8();
        sqlite3_key(m_db, k.constData(), int(k.size()));
        // The data layer's page size, without which the file cannot be read.
        sqlite3_exec(m_db, "PRAGMA cipher_page_size = 4096;", nullptr, nullptr, nullptr);
    }
    ~Bare() { sqlite3_close_v2(m_db); }
    qint64 run(const RT::Statement &st)
    {
        const QByteArray sql = st.sql.toUtf8();
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &s, nullptr) != SQLITE_OK)
            qFatal("%s", sqlite3_errmsg(m_db));
        for (int i = 0; i < st.params.size(); ++i) {
            const QVariant &v = st.params.at(i);
            if (v.typeId() == QMetaType::QString) {
                const QByteArray t = v.toString().toUtf8();
                sqlite3_bind_text(s, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(s, i + 1, v.toLongLong());
            }
        }
        qint64 rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++rows;
            for (int i = 0, n = sqlite3_column_count(s); i < n; ++i)
                sqlite3_column_text(s, i);
        }
        sqlite3_finalize(s);
        return rows;
    }

  private:
    sqlite3 *m_db = nullptr;
};

// The plain scan of a filter's conditions, as the list ran them before the
// search indexes: the same count and page statements over LIKE alone.
RT::Statement scanCount(const QString &where, const Params &p)
{
    return {QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(tbl::Record, where), p};
}

RT::Statement scanPage(const QString &where, Params p)
{
    p << 30 << 0;
    return {QStringLiteral("SELECT ID, I_BianBho, C_XingMing, C_LieBie, D_RiQi, C_ZiXunShi FROM %1 WHERE ID IN"
                           " (SELECT ID FROM %1 WHERE %2 ORDER BY I_BianBho DESC, ID DESC LIMIT ? OFFSET ?)"
                           " ORDER BY I_BianBho DESC, ID DESC")
                .arg(tbl::Record, where),
            p};
}

void searches(Connection &c, int runs)
{
    struct Search {
        const char *label;
        QString column; // empty: the content keyword
        QString text;
    };
    const QList<Search> list{
        {"name contains 建国 (2 chars)", velmo::RecordTable::col::C_XingMing, QStringLiteral("建国")},
        {"name contains 张 (1 char)", velmo::RecordTable::col::C_XingMing, QStringLiteral("张")},
        {"name contains 晓明 (2 chars)", velmo::RecordTable::col::C_XingMing, QStringLiteral("晓明")},
        {"name contains ann (3 Latin)", velmo::RecordTable::col::C_XingMing, QStringLiteral("ann")},
        {"counsellor contains 文静", velmo::RecordTable::col::C_ZiXunShi, QStringLiteral("文静")},
        {"counsellor contains 王文静", velmo::RecordTable::col::C_ZiXunShi, QStringLiteral("王文静")},
        {"phone contains 8888", velmo::RecordTable::col::C_DianHua, QStringLiteral("8888")},
        {"number contains 19950612", velmo::RecordTable::col::I_BianBho, QStringLiteral("19950612")},
        {"keyword 轻生 (rare)", QString(), QStringLiteral("轻生")},
        {"keyword 抑郁自评 (common)", QString(), QStringLiteral("抑郁自评")},
    };
    std::printf("\n%-44s %10s %10s %10s %10s %12s\n", "search: matches", "count idx", "scan", "page1 idx", "scan",
                "page1 uncounted");
    for (const Search &s : list) {
        RT::Filter f;
        QString where;
        Params p;
        if (s.column.isEmpty()) {
            f.keyword(s.text);
            QStringList texts;
            for (const QString &col : RecordIndex::textColumns()) {
                texts << col + QStringLiteral(" LIKE ?");
                p << QString(QLatin1Char('%') + s.text + QLatin1Char('%'));
            }
            where = QLatin1Char('(') + texts.join(QLatin1String(" OR ")) + QLatin1Char(')');
        } else {
            f.contains(s.column, s.text);
            where = s.column + QStringLiteral(" LIKE ?");
            p << QString(QLatin1Char('%') + s.text + QLatin1Char('%'));
        }
        const qint64 n = RT::count(c, f);
        if (qEnvironmentVariableIsSet("LIST_BENCH_PLANS")) {
            for (const RT::Statement &st : {RT::countStatement(c, f), RT::pageStatement(c, f, n, n, 30)})
                for (const Row &r : c.query(QStringLiteral("EXPLAIN QUERY PLAN ") + st.sql, st.params))
                    std::printf("    %s\n", qPrintable(r.text(QStringLiteral("detail"))));
        }
        const RT::Statement countScan = scanCount(where, p), pageScan = scanPage(where, p);
        const qint64 scanned = c.scalar(countScan.sql, countScan.params);
        if (scanned != n)
            qFatal("%s: the index finds %lld, the scan %lld", s.label, n, scanned);
        // The scans take seconds each: fewer runs of them.
        const int r = qMax(1, runs / 3);
        const auto [ci, cs] = timedPair(
            r, [&] { RT::count(c, f); }, [&] { c.scalar(countScan.sql, countScan.params); });
        const auto [pi, ps] = timedPair(
            r, [&] { RT::page(c, f, n, n, 30); }, [&] { c.query(pageScan.sql, pageScan.params); });
        // What the records window shows first since the count runs beside it.
        const auto [pf, pf2] = timedPair(
            runs, [&] { RT::firstPage(c, f, 30); }, [&] { RT::firstPage(c, f, 30); });
        (void)pf2;
        if (RecordTable::firstPage(c, f, 30).size() != RT::page(c, f, n, n, 30).size())
            qFatal("%s: the first page read without the count differs", s.label);
        const QByteArray label = QStringLiteral("%1: %2").arg(QString::fromUtf8(s.label)).arg(n).toUtf8();
        std::printf("%-44s %10.3f %10.3f %10.3f %10.3f %12.3f\n", label.constData(), ci, cs, pi, ps, pf);
        std::fflush(stdout);
    }
}

// A record save as the editors make it, with the indexes kept and, for the
// comparison, the same checked write of the row alone.
void saves(Connection &c, int runs)
{
    // Both sides write the log entry a save makes, as a desk's save does:
    // the ratio is what the search indexes add to a save.
    QRandomGenerator g(7);
    QList<qint64> made;
    QList<double> withIndex, without, updIndex, updWithout;
    const auto record = [&](int i, const char *mark) {
        return bench::fullRecord(g, QStringLiteral("2099%1%2").arg(QLatin1String(mark)).arg(i, 6, 10, QLatin1Char('0')));
    };
    const auto bareWrite = [&](const Fields &f, qint64 id) {
        Transaction tx(c);
        c.query(QStringLiteral("SELECT ID FROM %1 WHERE I_BianBho = ? AND ID <> ? LIMIT 1").arg(tbl::Record),
                {f.value(velmo::RecordTable::col::I_BianBho), id});
        const QString number = f.value(velmo::RecordTable::col::I_BianBho).toString();
        if (id == 0) {
            made << insertFields(c, tbl::Record, f, RT::columns(), velmo::RecordTable::col::ID);
            velmo::audit::append(c, velmo::audit::Event::RecordCreated, number, {}, made.last());
        } else {
            updateFields(c, tbl::Record, f, RT::columns(), velmo::RecordTable::col::ID, id);
            velmo::audit::append(c, velmo::audit::Event::RecordModified, number, QStringLiteral("咨询记录2"), id);
        }
        tx.commit();
    };
    // Wall time holds the commit's wait for the disk, the same on both
    // sides; the processor's time is what the indexes themselves cost.
    QList<double> cpu[4];
    const auto timed = [&](int slot, QList<double> &wall, const std::function<void()> &f) {
        QElapsedTimer e;
        e.start();
        const std::clock_t c0 = std::clock();
        f();
        cpu[slot] << 1000.0 * double(std::clock() - c0) / CLOCKS_PER_SEC;
        wall << msSince(e);
    };
    for (int i = 0; i < qMax(runs, 9); ++i) {
        qint64 id = 0;
        timed(0, withIndex, [&] { RT::insertNumbered(c, record(i, "1"), &id); });
        made << id;
        timed(1, without, [&] { bareWrite(record(i, "2"), 0); });
        const qint64 bareId = made.last();
        Fields changed = record(i, "1");
        changed.insert(velmo::RecordTable::col::C_ZiXunJiLu2, bench::counsellingPage(g, 12));
        timed(2, updIndex, [&] { RT::updateNumbered(c, id, changed); });
        changed.insert(velmo::RecordTable::col::I_BianBho, record(i, "2").value(velmo::RecordTable::col::I_BianBho));
        timed(3, updWithout, [&] { bareWrite(changed, bareId); });
    }
    for (qint64 id : made)
        RT::remove(c, id);
    for (QList<double> *l : {&withIndex, &without, &updIndex, &updWithout, &cpu[0], &cpu[1], &cpu[2], &cpu[3]})
        std::sort(l->begin(), l->end());
    const auto med = [](const QList<double> &l) { return l.at(l.size() / 2); };
    if (qEnvironmentVariableIsSet("LIST_BENCH_SAVES"))
        for (QList<double> *l : {&withIndex, &without, &updIndex, &updWithout}) {
            for (double v : *l)
                std::printf(" %.2f", v);
            std::printf("\n");
        }
    std::printf("\nsave of a full record with its log entry (median ms), with the indexes / without:\n"
                "  new:      wall %.3f / %.3f (%.2fx), cpu %.3f / %.3f (%.2fx)\n"
                "  modified: wall %.3f / %.3f (%.2fx), cpu %.3f / %.3f (%.2fx)\n",
                med(withIndex), med(without), med(withIndex) / med(without), med(cpu[0]), med(cpu[1]), med(cpu[0]) / med(cpu[1]),
                med(updIndex), med(updWithout), med(updIndex) / med(updWithout), med(cpu[2]), med(cpu[3]),
                med(cpu[2]) / med(cpu[3]));
}

// The search panel's searches on a PostgreSQL server (see the top).
void pgSearches(qint64 records, int runs)
{
#ifndef VELMO_LIST_BENCH_PG
    (void)records;
    (void)runs;
#else
    for (const char *name : {"HOST", "PORT", "USER", "PASSWORD"}) {
        const QByteArray bench = QByteArray("VELMO_BENCH_PG_") + name;
        if (!qEnvironmentVariableIsEmpty(bench.constData()))
            qputenv(QByteArray("VELMO_TEST_PG_") + name, qgetenv(bench.constData()));
    }
    if (qEnvironmentVariableIsEmpty("VELMO_TEST_PG_PORT"))
        return;
    qputenv("VELMO_TEST_ENGINE", "postgresql");
    test::TestDb pg(QStringLiteral("list_bench"), false);
    if (!pg.ok())
        throw DbError(pg.error());
    auto c = pg.connect();
    std::printf("\nPostgreSQL, %s:%d, %lld records\n", qPrintable(pg.dbSettings().host), pg.dbSettings().port, records);
    ensureSchema(*c, 2);
    QElapsedTimer e;
    e.start();
    bench::fillRecords(*c, records);
    std::printf("filled in %.1f s\n", e.elapsed() / 1000.0);
    e.start();
    ensureSchema(*c, kSchemaVersion);
    c->exec(QStringLiteral("ANALYZE"));
    const auto mb = [&](const QString &sql) { return c->scalar(sql) / 1048576.0; };
    std::printf("migration to version %d: %.1f s; RecordGram %.0f MB, RecordText %.0f MB, trigram indexes %.0f MB\n",
                kSchemaVersion, e.elapsed() / 1000.0, mb(QStringLiteral("SELECT pg_total_relation_size('recordgram')")),
                mb(QStringLiteral("SELECT pg_total_relation_size('recordtext')")),
                mb(QStringLiteral("SELECT COALESCE(SUM(pg_relation_size(CAST(quote_ident(indexname) AS REGCLASS))), 0)"
                                  " FROM pg_indexes WHERE schemaname = current_schema() AND indexdef LIKE '%gin_trgm_ops%'")));
    struct Search {
        const char *label;
        QString column; // empty: the content keyword
        QString text;
    };
    const QList<Search> list{
        {"name contains 建国", velmo::RecordTable::col::C_XingMing, QStringLiteral("建国")},
        {"counsellor contains 王文静", velmo::RecordTable::col::C_ZiXunShi, QStringLiteral("王文静")},
        {"number contains 19950612", velmo::RecordTable::col::I_BianBho, QStringLiteral("19950612")},
        {"keyword 轻生", QString(), QStringLiteral("轻生")},
        {"keyword 抑郁自评", QString(), QStringLiteral("抑郁自评")},
    };
    // Beside each search: the same condition as plain ILIKE, once on
    // pg_trgm's own GIN indexes (made here for the texts too, as one would
    // without the program's indexes) and once on the bare table (its own
    // B-tree indexes only: no bitmap scan, which is how GIN indexes are read).
    const QStringList texts = velmo::RecordIndex::textColumns();
    e.start();
    for (const QString &col : texts)
        c->exec(QStringLiteral("CREATE INDEX IF NOT EXISTS BenchTrgm%1 ON %2 USING GIN (%1 gin_trgm_ops)").arg(col, tbl::Record));
    c->exec(QStringLiteral("ANALYZE"));
    double textBytes = 0, textStored = 0, textIndexes = 0;
    for (const QString &col : texts) {
        textBytes += mb(QStringLiteral("SELECT COALESCE(SUM(octet_length(%1)), 0) FROM %2").arg(col, tbl::Record));
        textStored += mb(QStringLiteral("SELECT COALESCE(SUM(pg_column_size(%1)), 0) FROM %2").arg(col, tbl::Record));
        textIndexes += mb(QStringLiteral("SELECT pg_relation_size('benchtrgm%1')").arg(col.toLower()));
    }
    const double ours = mb(QStringLiteral("SELECT pg_total_relation_size('recordtext') + pg_total_relation_size('recordgram')")) +
                        mb(QStringLiteral("SELECT COALESCE(SUM(pg_relation_size(CAST(quote_ident(indexname) AS REGCLASS))), 0)"
                                          " FROM pg_indexes WHERE schemaname = current_schema() AND indexname ILIKE 'idxtrgm%'"));
    std::printf("pg_trgm on the six texts: built in %.1f s, %.0f MB. The texts: %.0f MB (%.0f MB stored, compressed).\n"
                "The program's search indexes: %.0f MB, %.2fx the texts\n",
                e.elapsed() / 1000.0, textIndexes, textBytes, textStored, ours, ours / qMax(textBytes, 0.001));
    auto bare = pg.connect();
    bare->exec(QStringLiteral("SET enable_bitmapscan = off"));
    const auto plain = [&](const Search &s, bool page) {
        QStringList ors;
        Params p;
        for (const QString &col : s.column.isEmpty() ? texts : QStringList{s.column}) {
            ors << QStringLiteral("%1 ILIKE ?").arg(col);
            p << QStringLiteral("%") + s.text + QStringLiteral("%");
        }
        const QString where = ors.join(QLatin1String(" OR "));
        return qMakePair(page ? QStringLiteral("SELECT ID, I_BianBho, C_XingMing FROM %1 WHERE %2"
                                               " ORDER BY I_BianBho DESC, ID DESC LIMIT 30")
                                    .arg(tbl::Record, where)
                              : QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(tbl::Record, where),
                         p);
    };
    std::printf("%-44s %10s %10s %12s %12s %12s %12s\n", "search: matches (ms)", "count", "page1", "trgm count", "trgm page1",
                "bare count", "bare page1");
    for (const Search &s : list) {
        RT::Filter f;
        if (s.column.isEmpty())
            f.keyword(s.text);
        else
            f.contains(s.column, s.text);
        const qint64 n = RT::count(*c, f);
        if (qEnvironmentVariableIsSet("LIST_BENCH_PLANS")) {
            for (const RT::Statement &st : {RT::countStatement(*c, f), RT::pageStatement(*c, f, n, n, 30)})
                for (const Row &r : c->query(QStringLiteral("EXPLAIN ") + st.sql, st.params))
                    std::printf("    %s\n", qPrintable(r.at(0).toString()));
        }
        const auto [count, first] = timedPair(
            runs, [&] { RT::count(*c, f); }, [&] { RT::firstPage(*c, f, 30); });
        const auto [countSql, countParams] = plain(s, false);
        const auto [pageSql, pageParams] = plain(s, true);
        const auto [trgmCount, trgmPage] = timedPair(
            runs, [&] { c->scalar(countSql, countParams); }, [&] { c->query(pageSql, pageParams); });
        const auto [bareCount, barePage] = timedPair(
            runs, [&] { bare->scalar(countSql, countParams); }, [&] { bare->query(pageSql, pageParams); });
        if (c->scalar(countSql, countParams) != n)
            std::printf("    (ILIKE counts %lld)\n", c->scalar(countSql, countParams));
        const QByteArray label = QStringLiteral("%1: %2").arg(QString::fromUtf8(s.label)).arg(n).toUtf8();
        std::printf("%-44s %10.3f %10.3f %12.3f %12.3f %12.3f %12.3f\n", label.constData(), count, first, trgmCount, trgmPage,
                    bareCount, barePage);
        std::fflush(stdout);
    }
#endif
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::PracticeFile practice(app.arguments(), 7);
    const int runs = practice.runs;
    const QString dbPath = practice.dbSettings.sqlitePath;
    const ConnectionSettings &dbSettings = practice.dbSettings;
    try {
        if (app.arguments().contains(QStringLiteral("--pg-only"))) {
            pgSearches(practice.records, runs);
            return 0;
        }
        // Filled as an older version of the programs would have; the
        // migration below then builds the search indexes.
        auto c = practice.open(2);
        if (app.arguments().contains(QStringLiteral("--fill-only")))
            return 0;
        {
            const qint64 pagesBefore = c->scalar(QStringLiteral("PRAGMA page_count"));
            QElapsedTimer e;
            e.start();
            qint64 lastTenth = -1;
            ensureSchema(*c, kSchemaVersion, [&](qint64 done, qint64 total) {
                if (total > 0 && done * 10 / total != lastTenth) {
                    lastTenth = done * 10 / total;
                    std::printf("  indexing %lld of %lld records, %.1f s\n", done, total, e.elapsed() / 1000.0);
                    std::fflush(stdout);
                }
            });
            // Pages the build freed again (merged word lists) stay in the file for later writes: not index.
            const qint64 pagesAfter =
                c->scalar(QStringLiteral("PRAGMA page_count")) - c->scalar(QStringLiteral("PRAGMA freelist_count"));
            QStringList lengths;
            for (const QString &col : RecordIndex::textColumns())
                lengths << QStringLiteral("COALESCE(SUM(LENGTH(CAST(%1 AS BLOB))), 0)").arg(col);
            const qint64 textBytes =
                c->scalar(QStringLiteral("SELECT %1 FROM %2").arg(lengths.join(QLatin1String(" + ")), tbl::Record));
            std::printf("migration to version %d: %.1f s; indexes %.0f MB, record texts %.0f MB (UTF-8)\n", kSchemaVersion,
                        e.elapsed() / 1000.0, (pagesAfter - pagesBefore) * 4096.0 / 1048576.0, textBytes / 1048576.0);
            const qint64 lists =
                c->scalar(QStringLiteral("SELECT COALESCE(SUM(LENGTH(block)), 0) FROM %1_segments").arg(tbl::RecordText)) +
                c->scalar(QStringLiteral("SELECT COALESCE(SUM(LENGTH(root)), 0) FROM %1_segdir").arg(tbl::RecordText));
            std::printf("  of which word lists %.0f MB\n", lists / 1048576.0);
            c->query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        std::printf("file %.0f MB, %d runs per figure, median in ms\n\n", QFileInfo(dbPath).size() / 1048576.0, runs);

        Bare bare(dbPath, dbSettings.password);
        const qint64 R = 30;
        const RT::Filter all = RT::Filter::all();
        const qint64 n = RT::count(*c, all);
        const qint64 pages = (n + R - 1) / R;
        const qint64 mid = (pages + 1) / 2;
        const auto high = [&](qint64 total, qint64 p) { return total - (p - 1) * R; };

        std::printf("%-40s %10s %10s %7s\n", "figure", "data layer", "bare", "ratio");
        QList<double> pageTimes;
        const auto row = [&](const char *what, const std::function<void()> &layer, const RT::Statement &st) {
            const auto [a, b] = timedPair(runs, layer, [&] { bare.run(st); });
            std::printf("%-40s %10.3f %10.3f %7.2f\n", what, a, b, a / b);
            return a;
        };

        row(
            "count, all records", [&] { RT::count(*c, all); }, RT::countStatement(*c, all));
        // The records window opens on page 1 read without the count, which
        // a second connection makes meanwhile.
        row(
            "page 1 without the count (window opens)", [&] { RT::firstPage(*c, all, R); },
            RT::pageStatement(*c, all, n, high(n, 1), R));
        pageTimes << row(
            "page 1", [&] { RT::page(*c, all, n, high(n, 1), R); }, RT::pageStatement(*c, all, n, high(n, 1), R));
        const QByteArray midLabel = QStringLiteral("middle page %1, jumped to").arg(mid).toUtf8();
        pageTimes << row(
            midLabel.constData(), [&] { RT::page(*c, all, n, high(n, mid), R); }, RT::pageStatement(*c, all, n, high(n, mid), R));
        // "下一页" from the page before: the window passes that page's rows on.
        const Rows before = RT::page(*c, all, n, high(n, mid - 1), R);
        const QList<RT::RankKey> known{RT::rankKeyOf(before.first(), high(n, mid - 1)),
                                       RT::rankKeyOf(before.last(), high(n, mid - 1) - before.size() + 1)};
        const QByteArray stepLabel = QStringLiteral("middle page %1, next from %2").arg(mid).arg(mid - 1).toUtf8();
        pageTimes << row(
            stepLabel.constData(), [&] { RT::page(*c, all, n, high(n, mid), R, known); },
            RT::pageStatement(*c, all, n, high(n, mid), R, known));
        const QByteArray lastLabel = QStringLiteral("last page %1").arg(pages).toUtf8();
        pageTimes << row(
            lastLabel.constData(), [&] { RT::page(*c, all, n, high(n, pages), R); },
            RT::pageStatement(*c, all, n, high(n, pages), R));

        RT::Filter byName;
        byName.contains(velmo::RecordTable::col::C_XingMing, QStringLiteral("建国"));
        const qint64 nn = RT::count(*c, byName);
        const QByteArray nameLabel = QStringLiteral("name contains 建国: count (%1)").arg(nn).toUtf8();
        row(
            nameLabel.constData(), [&] { RT::count(*c, byName); }, RT::countStatement(*c, byName));
        row(
            "name contains 建国: page 1", [&] { RT::page(*c, byName, nn, nn, R); }, RT::pageStatement(*c, byName, nn, nn, R));

        const RT::Filter cat = RT::Filter::category(QStringLiteral("3"));
        const qint64 nc = RT::count(*c, cat);
        const QByteArray catLabel = QStringLiteral("category 3: count (%1)").arg(nc).toUtf8();
        row(
            catLabel.constData(), [&] { RT::count(*c, cat); }, RT::countStatement(*c, cat));
        row(
            "category 3: page 1", [&] { RT::page(*c, cat, nc, nc, R); }, RT::pageStatement(*c, cat, nc, nc, R));

        std::printf("\npage 1 / middle (jumped) / middle (next) / last: %.3f / %.3f / %.3f / %.3f ms\n", pageTimes[0],
                    pageTimes[1], pageTimes[2], pageTimes[3]);

        if (!qEnvironmentVariableIsSet("LIST_BENCH_SAVES"))
            searches(*c, runs);
        saves(*c, runs);
        pgSearches(practice.records, runs);
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
