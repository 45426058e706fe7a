#pragma once
// What every test shares: a fresh database per test on the engine CTest
// chose, and the scripted responder that answers message boxes.
#include "shared/Db.h"
#include "shared/MessageBox.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace velmo::test
{

// The engine of this run: VELMO_TEST_ENGINE=postgresql or sqlite (default).
Engine engineUnderTest();
bool postgresAvailable();

// A fresh, empty database with the full schema. SQLite: a new encrypted file
// in a temporary folder; PostgreSQL: a new database on the test server.
class TestDb
{
  public:
    // withSchema false: a database that does not exist yet (SQLite: no file;
    // PostgreSQL: an empty database), for tests of its creation.
    explicit TestDb(const QString &name = QString(), bool withSchema = true);
    ~TestDb();
    const ConnectionSettings &dbSettings() const { return m_dbSettings; }
    // A new connection of its own (the schema is already there).
    std::unique_ptr<Connection> connect() const;
    // Opens the global data module TData on this database.
    void installDataModule();
    // Writes installation settings naming this database to `path`, for a
    // program started by the test; a PostgreSQL password is left out (give
    // it to the program as PGPASSWORD). Returns the path.
    QString writeInstallSettings(const QString &path, const QString &pdfFile = QString()) const;
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

  private:
    ConnectionSettings m_dbSettings;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_pgName;
    bool m_ok = false;
    QString m_error;
};

// How often the client asked to start the generator or to open something
// since the test program began. Tests never start the real generator or a
// real viewer unless they install hooks of their own (velmo::Shell::hooks()).
int generatorStarts();
QStringList openedUrls();
// Puts back the hooks every test starts with (recording, never launching).
void resetShellHooks();

// Runs `work(i)` for i = 0..n-1 on n threads that start together (desks
// acting at the same moment); returns the messages of the DbErrors thrown.
QStringList together(int n, const std::function<void(int)> &work);

// Logs this process in as the practice's administrator, as a login would:
// the account "CZ001" of the installed data module (added, without an audit
// entry, when missing) becomes the login identity.
void logInAsAdministrator();

// The ID column of a result, in its order.
QList<qint64> idsOf(const Rows &rows);

// Skips the current test function when the engine is PostgreSQL and no server is named.
#define VELMO_REQUIRE_DB(db)                                                                                                     \
    do {                                                                                                                         \
        if (!(db).ok())                                                                                                          \
            QSKIP(qPrintable((db).error()));                                                                                     \
    } while (0)

// Answers every message box from a queue (Yes / Ok when the queue is empty)
// and records what was shown. Installed for its lifetime.
class ScriptedResponder
{
  public:
    ScriptedResponder();
    ~ScriptedResponder();
    void answer(MsgAnswer a) { m_answers.append(a); }
    void answerNo() { answer(MsgAnswer::No); }
    void answerYes() { answer(MsgAnswer::Yes); }
    // What Escape or the box's close button gives a question with "取消".
    void answerCancel() { answer(MsgAnswer::Cancel); }
    // Runs `act` when a box with exactly this text is shown, before it is
    // answered (another desk acting while this one waits for the user).
    void whenShown(const QString &text, std::function<void()> act) { m_actions.insert(text, std::move(act)); }
    const QList<MsgCall> &calls() const { return m_calls; }
    QStringList texts() const;
    QString last() const { return m_calls.isEmpty() ? QString() : m_calls.last().text; }
    void clear() { m_calls.clear(); }

  private:
    QList<MsgAnswer> m_answers;
    QList<MsgCall> m_calls;
    QHash<QString, std::function<void()>> m_actions;
};

} // namespace velmo::test
