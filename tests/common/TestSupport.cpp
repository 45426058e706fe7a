/*
 * Supplies the shared test setup. TestDb makes a fresh database for each test: a SQLite file in a
 * temporary folder, or a new PostgreSQL database with a unique name that the destructor drops.
 * installDataModule points the global TData at that database. At static start-up the Shell hooks
 * are replaced, so generator starts and opened URLs are only counted and recorded.
 * ScriptedResponder answers message boxes from a script for as long as it lives, together runs
 * work on several threads released at once, and logInAsAdministrator makes sure an operator row
 * exists and sets the login identity.
 */
#include "common/TestSupport.h"

#include "shared/DataModule.h"
#include "shared/LoginIdentity.h"
#include "shared/Schema.h"
#include "shared/Seams.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QUuid>
#include <latch>
#include <thread>

namespace velmo::test
{
namespace
{

// Server settings come from the environment. An unset password stays empty and a non-numeric port
// becomes 0.
ConnectionSettings pgServerSettings(const QString &database)
{
    ConnectionSettings s;
    s.engine = Engine::PostgreSQL;
    s.host = qEnvironmentVariable("VELMO_TEST_PG_HOST", QStringLiteral("127.0.0.1"));
    s.port = qEnvironmentVariable("VELMO_TEST_PG_PORT", QStringLiteral("5432")).toInt();
    s.user = qEnvironmentVariable("VELMO_TEST_PG_USER", QStringLiteral("velmo"));
    s.password = qEnvironmentVariable("VELMO_TEST_PG_PASSWORD");
    s.database = database;
    return s;
}

// resetShellHooks resets neither counter, so counts add up over a whole test run.
int g_generatorStarts = 0;
QStringList g_opened;

void installSafeHooks()
{
    // Starts from default hooks, so any hook a test set is dropped before the two below are put
    // back.
    Shell::hooks() = Shell::Hooks();
    Shell::hooks().startGenerator = [](qint64 *pid) {
        if (pid)
            *pid = 0;
        ++g_generatorStarts;
        return true;
    };
    Shell::hooks().openUrl = [](const QUrl &url) {
        g_opened << (url.isLocalFile() ? url.toLocalFile() : url.toString());
        return true;
    };
}

// Installed before any test runs: a test that clicks "打印" or "导出" must not
// leave a real generator behind, nor open documents on the tester's desktop.
const bool g_hooksInstalled = [] {
    installSafeHooks();
    return true;
}();

} // namespace

QList<qint64> idsOf(const Rows &rows)
{
    QList<qint64> ids;
    for (const Row &r : rows)
        ids << r.integer(QStringLiteral("ID"));
    return ids;
}

void resetShellHooks()
{
    installSafeHooks();
}

int generatorStarts()
{
    return g_generatorStarts;
}

QStringList openedUrls()
{
    return g_opened;
}

Engine engineUnderTest()
{
    // The match is a case-insensitive prefix: postgres or PostgreSQL picks PostgreSQL, and
    // anything else, unset included, picks SQLite.
    return qEnvironmentVariable("VELMO_TEST_ENGINE").toLower().startsWith(QLatin1String("postgres")) ? Engine::PostgreSQL
                                                                                                     : Engine::SQLite;
}

bool postgresAvailable()
{
    // Only checks that the port is set; the server itself is not contacted.
    return !qEnvironmentVariableIsEmpty("VELMO_TEST_PG_PORT");
}

TestDb::TestDb(const QString &name, bool withSchema)
{
    // Failures are kept in m_error instead of being thrown, and m_ok is set only after every step
    // has passed.
    try {
        if (engineUnderTest() == Engine::PostgreSQL) {
            if (!postgresAvailable()) {
                m_error = QStringLiteral("no PostgreSQL test server (VELMO_TEST_PG_PORT is not set)");
                return;
            }
            QString base = (name.isEmpty() ? QCoreApplication::applicationName() : name).toLower();
            // The name is cut to 30 characters of a-z, 0-9 and underscore, plus 12 hex digits of a
            // UUID, because it goes into SQL unquoted. For example, Tst Cat becomes t_tst_cat_
            // followed by those digits.
            base.replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")), QStringLiteral("_"));
            m_pgName = QStringLiteral("t_%1_%2").arg(base.left(30)).arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
            auto admin =
                openConnection(pgServerSettings(qEnvironmentVariable("VELMO_TEST_PG_ADMIN_DB", QStringLiteral("postgres"))));
            admin->exec(QStringLiteral("CREATE DATABASE %1").arg(m_pgName));
            m_dbSettings = pgServerSettings(m_pgName);
        } else {
            m_dir = std::make_unique<QTemporaryDir>();
            m_dbSettings.engine = Engine::SQLite;
            m_dbSettings.sqlitePath = m_dir->filePath(QStringLiteral("Data/Adata.db"));
            m_dbSettings.password = QStringLiteral("!*^5tqRwZe(+mPaV~=");
        }
        if (withSchema) {
            // The schema connection is closed at the end of this block.
            auto c = openConnection(m_dbSettings);
            ensureSchema(*c);
        }
        m_ok = true;
    } catch (const DbError &e) {
        m_error = e.message();
    }
}

TestDb::~TestDb()
{
    // Closes the data module only when it is open on this database, so a module opened on another
    // TestDb is left alone.
    if (TData && TData->dbSettings().database == m_dbSettings.database &&
        TData->dbSettings().sqlitePath == m_dbSettings.sqlitePath)
        TData->close();
    if (!m_pgName.isEmpty()) {
        // Errors on drop are ignored, and FORCE ends other sessions still on the database.
        try {
            auto admin =
                openConnection(pgServerSettings(qEnvironmentVariable("VELMO_TEST_PG_ADMIN_DB", QStringLiteral("postgres"))));
            admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgName));
        } catch (const DbError &) {
        }
    }
}

std::unique_ptr<Connection> TestDb::connect() const
{
    // Each call opens a new connection owned by the caller.
    return openConnection(m_dbSettings);
}

QString TestDb::writeInstallSettings(const QString &path, const QString &pdfFile) const
{
    QSettings s(path, QSettings::IniFormat);
    if (m_dbSettings.engine == Engine::SQLite) {
        s.setValue(QStringLiteral("Database/Engine"), QStringLiteral("sqlite"));
        s.setValue(QStringLiteral("Database/SqlitePath"), m_dbSettings.sqlitePath);
        s.setValue(QStringLiteral("Database/Password"), m_dbSettings.password);
    } else {
        s.setValue(QStringLiteral("Database/Engine"), QStringLiteral("postgresql"));
        s.setValue(QStringLiteral("Database/Host"), m_dbSettings.host);
        s.setValue(QStringLiteral("Database/Port"), m_dbSettings.port);
        s.setValue(QStringLiteral("Database/Name"), m_dbSettings.database);
        s.setValue(QStringLiteral("Database/User"), m_dbSettings.user);
        // The PostgreSQL password is written empty.
        s.setValue(QStringLiteral("Database/Password"), QString());
    }
    if (!pdfFile.isEmpty())
        s.setValue(QStringLiteral("Print/PdfFile"), pdfFile);
    s.sync();
    return path;
}

void TestDb::installDataModule()
{
    // TData is made once, owned by the application, and reopened on this database at each call.
    if (!TData)
        TData = new TTData(QCoreApplication::instance());
    TData->open(m_dbSettings);
}

ScriptedResponder::ScriptedResponder()
{
    // Each call is recorded. An action for the exact text runs once, then queued answers are used
    // in order, and otherwise Yes is given for yes/no questions and Ok for the rest.
    Msg::setResponder([this](const MsgCall &call) {
        m_calls.append(call);
        if (const auto act = m_actions.take(call.text))
            act();
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return call.yesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
    });
}

ScriptedResponder::~ScriptedResponder()
{
    // Removes the responder, which captures this object.
    Msg::setResponder({});
}

QStringList ScriptedResponder::texts() const
{
    QStringList t;
    for (const MsgCall &c : m_calls)
        t << c.text;
    return t;
}

QStringList together(int n, const std::function<void(int)> &work)
{
    // Every thread waits at the latch until all n have arrived, so the work starts together.
    std::latch start(n);
    QStringList errors(n);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            try {
                work(i);
            } catch (const DbError &e) {
                errors[i] = e.message();
            }
        });
    for (std::thread &t : threads)
        t.join();
    // Only DbError is caught. Empty slots are dropped, leaving the messages in thread order.
    errors.removeAll(QString());
    return errors;
}

void logInAsAdministrator()
{
    Connection &c = velmo::db();
    // Inserts operator CZ001 only when it is missing, so calling twice adds no second row.
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE I_YuanGongID = 'CZ001'").arg(tbl::Operator)) == 0)
        c.exec(QStringLiteral("INSERT INTO %1 (I_YuanGongID, C_XingMing, C_JueSe, I_TingYong, I_GengGaiMiMa)"
                              " VALUES ('CZ001', ?, ?, '0', '0')")
                   .arg(tbl::Operator),
               {QStringLiteral("测试管理员"), QStringLiteral("管理员")});
    loginIdentity().I_YuanGongID = QStringLiteral("CZ001");
    loginIdentity().C_JueSe = QStringLiteral("管理员");
}

} // namespace velmo::test
