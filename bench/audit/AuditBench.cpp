// The audit trail on an encrypted SQLite file of a million records whose log
// holds a million entries, in one run:
// - a record save (new, and modified) with its log entry beside the same
//   save with the log switched off;
// - the log window's count and first page, unfiltered and under each of its
//   filters, beside the record list's count and first page;
// - pages deep in the log (jumped to, and next to one shown), and the
//   verification of the whole chain;
// - with VELMO_TEST_PG_PORT (and _HOST, _USER, _PASSWORD) naming a server,
//   the saves once more on PostgreSQL.
//
//   audit_bench [--records N] [--entries M] [--db FILE] [--runs R]
//
// Without --db the file lives in a temporary folder and is removed at the
// end; with --db a file holding N records (and M entries) is reused.
#include "common/FillRecords.h"
#include "common/TestSupport.h"
#include "common/Timing.h"
#include "shared/Db.h"
#include "shared/Schema.h"
#include "shared/TextFormat.h"
#include "shared/audit/AuditChain.h"
#include "shared/audit/AuditLog.h"
#include "shared/tables/AuditTable.h"
#include "shared/tables/RecordTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdio>

using namespace velmo;
using bench::msSince;
using bench::timedPair;
namespace RT = RecordTable;

namespace
{

const char *const kOperators[] = {"王文静", "李思远", "张慧敏", "刘建军", "陈晓燕", "杨柳"};
const char *const kDesks[] = {"qiantai", "zixunshi-1", "zixunshi-2", "dangan"};
constexpr audit::Event kMix[] = {audit::Event::RecordViewed,   audit::Event::RecordViewed,  audit::Event::PageShown,
                                 audit::Event::PageShown,      audit::Event::PageShown,     audit::Event::RecordOpenedForEdit,
                                 audit::Event::RecordModified, audit::Event::RecordPrinted, audit::Event::RecordPreviewed,
                                 audit::Event::LoginSucceeded, audit::Event::ProgramLeft,   audit::Event::RecordExported};

// Appends `entries` entries, as years of a practice's work would have left
// them: a chain as the programs write it, times rising over the years.
void fillLog(Connection &c, qint64 entries, qint64 records)
{
    QRandomGenerator g(20261214);
    const AuditTable::Tail tail = AuditTable::last(c);
    QByteArray previous = tail.hash;
    const QDateTime start(QDate(2019, 1, 1), QTime(8, 0));
    const qint64 span = qint64(8) * 365 * 24 * 3600; // eight years
    Transaction tx(c);
    for (qint64 i = 1; i <= entries; ++i) {
        const qint64 seq = tail.seq + i;
        const audit::Event e = kMix[g.bounded(int(std::size(kMix)))];
        const bool aboutRecord = e != audit::Event::LoginSucceeded && e != audit::Event::ProgramLeft;
        const qint64 id = aboutRecord ? 1 + g.bounded(quint64(records)) : 0;
        AuditTable::Values v;
        v.time = formatDateTime(start.addSecs(span * i / entries)) + QStringLiteral(" +08:00");
        v.operatorName = QString::fromUtf8(kOperators[g.bounded(int(std::size(kOperators)))]);
        v.host = QString::fromLatin1(kDesks[g.bounded(int(std::size(kDesks)))]);
        v.osUser = QStringLiteral("velmo");
        v.event = int(e);
        v.recordId = id;
        // A number stands for its record ("R" and the ID): a number filter
        // finds one record's history, as in use.
        v.recordNumber = aboutRecord ? QStringLiteral("R%1").arg(id, 7, 10, QLatin1Char('0')) : QString();
        v.detail = e == audit::Event::PageShown ? QStringLiteral("第%1页").arg(1 + g.bounded(4)) : QString();
        const QByteArray hash = audit::chainHash(previous, seq, v);
        AuditTable::insert(c, seq, v, hash);
        previous = hash;
    }
    tx.commit();
}

// The editors' saves with the log on and off, taking turns.
void saves(Connection &c, int runs)
{
    QRandomGenerator g(7);
    QList<qint64> made;
    int n = 0;
    const auto create = [&](bool logged) {
        audit::setEnabled(logged);
        qint64 id = 0;
        RT::insertNumbered(c, bench::fullRecord(g, QStringLiteral("2099%1").arg(++n, 6, 10, QLatin1Char('0'))), &id);
        made << id;
        audit::setEnabled(true);
    };
    // A save's time is mostly the flush of its commit, which comes in steps
    // of the disk's own: many runs, and the mean beside the median.
    const int r = qMax(runs, 101);
    const auto [newOn, newOff] = bench::timedRuns(
        r, [&] { create(true); }, [&] { create(false); });
    // Modified: a page rewritten, the rest saved as it was, as the editor does.
    const qint64 onId = made.at(0), offId = made.at(1);
    bool found = false;
    Fields on = bench::fullRecord(g, RT::byId(c, onId, &found).text(RT::col::I_BianBho));
    Fields off = on;
    off.insert(RT::col::I_BianBho, RT::byId(c, offId, &found).text(RT::col::I_BianBho));
    const auto modify = [&](bool logged, qint64 id, Fields &f) {
        f.insert(RT::col::C_ZiXunJiLu2, bench::counsellingPage(g, 12));
        f.insert(RT::col::T_XiuGaiShiJian, formatDateTime(Clock::now()));
        audit::setEnabled(logged);
        RT::updateNumbered(c, id, f);
        audit::setEnabled(true);
    };
    const auto [modOn, modOff] = bench::timedRuns(
        r, [&] { modify(true, onId, on); }, [&] { modify(false, offId, off); });
    audit::setEnabled(false); // the benchmark's own records go without a trace
    for (qint64 id : made)
        RT::remove(c, id);
    audit::setEnabled(true);
    // The entry alone, without the commit whose flush to disk both saves share.
    constexpr int kAlone = 2000;
    QElapsedTimer e;
    {
        Transaction tx(c);
        e.start();
        for (int i = 0; i < kAlone; ++i)
            audit::append(c, audit::Event::RecordModified, QStringLiteral("2099000001"), QStringLiteral("咨询记录第2页"), 1);
        const double each = msSince(e) / kAlone; // rolled back: the log keeps none of them
        std::printf("one log entry alone (in a save's transaction): %.3f ms\n", each);
    }
    std::printf("record save, %d runs, ms       median: with entry  without  ratio   mean: with entry  without  ratio\n", r);
    const auto line = [](const char *what, const QList<double> &on, const QList<double> &off) {
        std::printf("  %-30s %10.3f %9.3f %6.2fx %16.3f %8.3f %6.2fx\n", what, bench::median(on), bench::median(off),
                    bench::median(on) / bench::median(off), bench::mean(on), bench::mean(off),
                    bench::mean(on) / bench::mean(off));
    };
    line("new record, full texts", newOn, newOff);
    line("modified (a page rewritten)", modOn, modOff);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::PracticeFile practice(app.arguments(), 9);
    qint64 entries = 1000000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--entries"))
            entries = args[i + 1].toLongLong();
    const int runs = practice.runs;
    try {
        auto c = practice.open();
        const qint64 have = AuditTable::countAll(*c);
        if (have < entries) {
            QElapsedTimer e;
            e.start();
            fillLog(*c, entries - have, practice.records);
            std::printf("filled the log to %lld entries in %.1f s\n", entries, e.elapsed() / 1000.0);
            c->query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        std::printf("file %.0f MB: %lld records, %lld log entries; median of %d runs, ms\n\n",
                    QFileInfo(practice.dbSettings.sqlitePath).size() / 1048576.0, RT::countAll(*c), AuditTable::countAll(*c),
                    runs);

        saves(*c, runs);

        // The first page of the record list as its window reads it: the
        // count, then the page.
        const qint64 R = 30;
        const RT::Filter all = RT::Filter::all();
        const auto listFirst = [&] {
            const qint64 n = RT::count(*c, all);
            RT::page(*c, all, n, n, R);
        };
        std::printf("\n%-44s %9s %9s %9s   %s\n", "first page (30 rows), newest first", "count", "page", "both", "list both");
        const auto line = [&](const char *what, const audit::Filter &f) {
            const qint64 n = audit::count(*c, f);
            const auto [count, page] = timedPair(
                runs, [&] { audit::count(*c, f); }, [&] { audit::page(*c, f, 0, R); });
            const auto [both, list] = timedPair(
                runs,
                [&] {
                    audit::count(*c, f);
                    audit::page(*c, f, 0, R);
                },
                listFirst);
            const QByteArray label = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(what)).arg(n).toUtf8();
            std::printf("%-44s %9.3f %9.3f %9.3f   %9.3f  (%.2fx)\n", label.constData(), count, page, both, list, both / list);
            std::fflush(stdout);
        };
        line("log, unfiltered", {});
        audit::Filter f;
        f.operatorName = QString::fromUtf8(kOperators[2]);
        line("log, one operator", f);
        f = {};
        f.recordNumber = QStringLiteral("R%1").arg(practice.records / 2, 7, 10, QLatin1Char('0'));
        line("log, one record number", f);
        f = {};
        f.event = audit::Event::RecordPrinted;
        line("log, one event (printed)", f);
        f = {};
        f.event = audit::Event::RecordExported;
        f.operatorName = QString::fromUtf8(kOperators[0]);
        line("log, one event and one operator", f);
        f = {};
        f.from = QDate(2022, 3, 1);
        f.to = QDate(2022, 3, 31);
        line("log, one month", f);
        f.operatorName = QString::fromUtf8(kOperators[1]);
        line("log, one month and one operator", f);

        const auto [forRecord, list] = timedPair(
            runs, [&] { audit::forRecord(*c, practice.records / 2, 50); }, listFirst);
        std::printf("\n\"访问记录\" of one record (50 newest)          %9.3f   (record list first page %.3f)\n", forRecord, list);
        const qint64 total = audit::count(*c, {});
        const auto [middle, last] = timedPair(
            runs, [&] { audit::page(*c, {}, total / 2, R, total); }, [&] { audit::page(*c, {}, total - R, R, total); });
        std::printf("log, middle page / last page, jumped to       %9.3f %9.3f\n", middle, last);
        const QList<audit::Entry> shown = audit::page(*c, {}, total / 2, R, total);
        const auto [older, newer] = timedPair(
            runs, [&] { audit::olderThan(*c, {}, shown.last().seq, R); },
            [&] { audit::newerThan(*c, {}, shown.first().seq, R); });
        std::printf("log, middle: next page / previous page        %9.3f %9.3f\n", older, newer);
        audit::Filter op;
        op.operatorName = QString::fromUtf8(kOperators[2]);
        const qint64 opTotal = audit::count(*c, op);
        const auto [opMiddle, opLast] = timedPair(
            runs, [&] { audit::page(*c, op, opTotal / 2, R, opTotal); }, [&] { audit::page(*c, op, opTotal - R, R, opTotal); });
        std::printf("one operator, middle page / last page         %9.3f %9.3f\n", opMiddle, opLast);
        const QList<audit::Entry> opShown = audit::page(*c, op, opTotal / 2, R, opTotal);
        const auto [opOlder, opNewer] = timedPair(
            runs, [&] { audit::olderThan(*c, op, opShown.last().seq, R); },
            [&] { audit::newerThan(*c, op, opShown.first().seq, R); });
        std::printf("one operator, middle: next / previous page    %9.3f %9.3f\n", opOlder, opNewer);

        QElapsedTimer e;
        e.start();
        qint64 steps = 0;
        const audit::Verification v = audit::verify(*c, [&](qint64, qint64) { return ++steps > 0; });
        std::printf("verification of %lld entries: %.1f s, %lld progress steps: %s\n", v.checked, e.elapsed() / 1000.0, steps,
                    qPrintable(v.message));
        if (!qEnvironmentVariableIsEmpty("VELMO_TEST_PG_PORT")) {
            // The same saves on the PostgreSQL server the tests use, in a
            // scratch database of its own.
            qputenv("VELMO_TEST_ENGINE", "postgresql");
            test::TestDb pg(QStringLiteral("audit_bench"));
            if (!pg.ok())
                throw DbError(pg.error());
            auto p = pg.connect();
            std::printf("\nPostgreSQL, %s:\n", qPrintable(pg.dbSettings().host));
            saves(*p, runs);
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
