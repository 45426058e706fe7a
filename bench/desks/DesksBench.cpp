// Two desks sharing one database, each with its own connection and thread.
//
// 1. Record numbers: in each round both desks save a record under the same
//    number at the same moment, each after finding the number free. Counts
//    the rounds that left the number stored twice: first the way the editors
//    saved before (look, then insert in a transaction of its own, on a
//    database of schema version 1 that has no unique index), then the way
//    they save now (RecordTable::insertNumbered on the current schema).
// 2. Batch jobs in table 008: desk A queues one record, desk B two others
//    right after; prints what A's job reads, without and with job keys.
//
//   desks_bench [--rounds N]
//
// Runs on an encrypted SQLite file, and on PostgreSQL too when
// VELMO_TEST_PG_PORT (with _HOST, _USER, _PASSWORD) names a server; the
// databases are made and removed as the tests' own are.
#include "common/TestSupport.h"
#include "shared/Db.h"
#include "shared/Schema.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/TempRecordTable.h"

#include <QCoreApplication>
#include <barrier>
#include <cstdio>
#include <functional>
#include <thread>

using namespace velmo;
namespace RT = RecordTable;

namespace
{

// A database of its own for one measurement, on the engine asked for, at
// the schema version asked for; gone when this goes.
class Scratch
{
  public:
    Scratch(Engine engine, int version)
    {
        qputenv("VELMO_TEST_ENGINE", engine == Engine::PostgreSQL ? "postgresql" : "sqlite");
        m_db = std::make_unique<test::TestDb>(QStringLiteral("desks_bench"), false);
        if (!m_db->ok())
            throw DbError(m_db->error());
        ensureSchema(*m_db->connect(), version);
    }
    const ConnectionSettings &connectionSettings() const { return m_db->dbSettings(); }

  private:
    std::unique_ptr<test::TestDb> m_db;
};

using Save = std::function<void(Connection &, const Fields &)>;

// The rounds whose number ended up stored more than once.
int duplicatesStored(Engine engine, int version, int rounds, const Save &save)
{
    Scratch db(engine, version);
    std::barrier together(2);
    auto desk = [&](int which) {
        auto c = openConnection(db.connectionSettings());
        for (int r = 0; r < rounds; ++r) {
            const QString number = QStringLiteral("2017%1").arg(r, 6, 10, QLatin1Char('0'));
            together.arrive_and_wait();
            try {
                save(*c, {{velmo::RecordTable::col::I_BianBho, number},
                          {velmo::RecordTable::col::C_XingMing, QString::number(which)}});
            } catch (const DbError &e) {
                std::fprintf(stderr, "desk %d: %s\n", which, qPrintable(e.message()));
            }
        }
    };
    std::thread a(desk, 0), b(desk, 1);
    a.join();
    b.join();
    auto c = openConnection(db.connectionSettings());
    return int(
        c->scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT I_BianBho FROM %1 GROUP BY I_BianBho HAVING COUNT(*) > 1) d")
                      .arg(tbl::Record)));
}

void numbers(Engine engine, const char *name, int rounds)
{
    const Save before = [](Connection &c, const Fields &f) {
        if (RT::numberExists(c, f.value(velmo::RecordTable::col::I_BianBho).toString()))
            return;
        Transaction tx(c);
        RT::insert(c, f);
        tx.commit();
    };
    const Save now = [](Connection &c, const Fields &f) {
        qint64 id = 0;
        RT::insertNumbered(c, f, &id);
    };
    const int was = duplicatesStored(engine, 1, rounds, before);
    const int is = duplicatesStored(engine, kSchemaVersion, rounds, now);
    std::printf("%-10s numbers saved by two desks at once: duplicate stored in %d of %d rounds before, %d of %d now\n", name, was,
                rounds, is, rounds);
}

void jobs(Engine engine, const char *name)
{
    Scratch db(engine, kSchemaVersion);
    auto a = openConnection(db.connectionSettings());
    auto b = openConnection(db.connectionSettings());
    namespace TT = TempRecordTable;
    // Without keys: each desk empties the table and writes its list; the
    // generators read every row.
    TT::clear(*a);
    TT::append(*a, {{velmo::RecordTable::col::I_BianBho, QStringLiteral("A1")}});
    TT::clear(*b);
    TT::append(*b, {{velmo::RecordTable::col::I_BianBho, QStringLiteral("B1")}});
    TT::append(*b, {{velmo::RecordTable::col::I_BianBho, QStringLiteral("B2")}});
    const QString was = TT::numbers(*a, QString()).join(QLatin1Char(' '));
    TT::clear(*a);
    // With keys: each job reads its own rows.
    const QString keyA = TT::newJobKey(), keyB = TT::newJobKey();
    TT::append(*a, {{velmo::RecordTable::col::I_BianBho, QStringLiteral("A1")}}, keyA);
    TT::append(*b, {{velmo::RecordTable::col::I_BianBho, QStringLiteral("B1")}}, keyB);
    TT::append(*b, {{velmo::RecordTable::col::I_BianBho, QStringLiteral("B2")}}, keyB);
    std::printf("%-10s desk A's batch (A1) after desk B queued B1 B2: A read [%s] before, [%s] now; B reads [%s]\n", name,
                qPrintable(was), qPrintable(TT::numbers(*a, keyA).join(QLatin1Char(' '))),
                qPrintable(TT::numbers(*b, keyB).join(QLatin1Char(' '))));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 300;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2)
        if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
    try {
        numbers(Engine::SQLite, "SQLite", rounds);
        jobs(Engine::SQLite, "SQLite");
        if (!qEnvironmentVariableIsEmpty("VELMO_TEST_PG_PORT")) {
            numbers(Engine::PostgreSQL, "PostgreSQL", rounds);
            jobs(Engine::PostgreSQL, "PostgreSQL");
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
