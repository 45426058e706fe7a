// Times the record list's statements on an encrypted SQLite file of a
// million records: counting, the first, a middle and the last page, the
// page next to one already shown, a search by name and a category. Each
// figure is printed beside the same statement run on the bare engine (the
// SQLCipher library, no data layer) in the same run.
//
//   list_bench [--records N] [--db FILE] [--runs R]
//
// Without --db the file lives in a temporary folder and is removed at the
// end; with --db an existing file holding N records is reused, so the fill
// (about half a minute) runs once.
#include "common/FillRecords.h"
#include "shared/Db.h"
#include "shared/Schema.h"
#include "shared/tables/RecordTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlcipher/sqlite3.h>

using namespace velmo;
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

double msSince(const QElapsedTimer &e)
{
    return e.nsecsElapsed() / 1e6;
}

// Medians of `runs` timed runs of a and of b, after one run of each to warm
// the caches. The two take turns, so that other work on the machine weighs
// on both alike.
std::pair<double, double> timedPair(int runs, const std::function<void()> &a, const std::function<void()> &b)
{
    a();
    b();
    QList<double> ta, tb;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer e;
        e.start();
        a();
        ta << msSince(e);
        e.start();
        b();
        tb << msSince(e);
    }
    std::sort(ta.begin(), ta.end());
    std::sort(tb.begin(), tb.end());
    return {ta.at(ta.size() / 2), tb.at(tb.size() / 2)};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::PracticeFile practice(app.arguments(), 7);
    const int runs = practice.runs;
    const QString dbPath = practice.dbSpec.sqlitePath;
    const ConnectionSpec &dbSpec = practice.dbSpec;
    try {
        auto c = practice.open();
        std::printf("file %.0f MB, %d runs per figure, median in ms\n\n", QFileInfo(dbPath).size() / 1048576.0, runs);

        Bare bare(dbPath, dbSpec.password);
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
        byName.contains(QStringLiteral("C_XingMing"), QStringLiteral("建国"));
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
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
