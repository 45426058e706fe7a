#pragma once
// The data layer: one small interface over the two engines we support, an
// encrypted SQLite file (the default) and a PostgreSQL server. Every value
// that comes from a user or another row is a bound '?' parameter.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>
#include <stdexcept>

namespace velmo
{

enum class Engine { SQLite, PostgreSQL };

// Thrown by every failing statement. message() (and what()) is the text a
// message box shows: the program's own words, followed by the engine's own
// (English, technical) words when the engine reported the failure.
class DbError : public std::runtime_error
{
  public:
    // What a caller may answer differently from any other failure.
    enum class Kind { Other, UniqueViolation, Restoring, Restored, SignedRecord };
    explicit DbError(const QString &message, Kind kind = Kind::Other)
        : std::runtime_error(message.toStdString()), m_message(message), m_kind(kind)
    {
    }
    // A failure in the engine's words, shown after "数据库操作失败".
    static DbError fromEngine(const QString &engineText, Kind kind = Kind::Other)
    {
        DbError e(QStringLiteral("数据库操作失败\r%1").arg(engineText), kind);
        e.m_engineText = engineText;
        return e;
    }
    QString message() const { return m_message; }
    // The engine's words alone; the whole message when the program wrote it.
    QString engineText() const { return m_engineText.isNull() ? m_message : m_engineText; }
    // A unique index refused the row: another row already holds the value.
    bool isUniqueViolation() const { return m_kind == Kind::UniqueViolation; }
    // A restore holds the database: nothing was written, and a moment later
    // the write can be tried again (into the restored database).
    bool isRestoring() const { return m_kind == Kind::Restoring; }
    // The database was restored since this desk read what it meant to write:
    // nothing was written; the desk must read the database again.
    bool isRestored() const { return m_kind == Kind::Restored; }
    // The record has a valid signature: its row is neither changed nor
    // deleted (shared/tables/SignatureTable.h); nothing was written.
    bool isSignedRecord() const { return m_kind == Kind::SignedRecord; }
    static DbError restoring();
    static DbError restored();

  private:
    QString m_message;
    QString m_engineText;
    Kind m_kind = Kind::Other;
};

// A parameter is a QString (text), a QByteArray (binary), an integer type,
// or a null QVariant.
using Params = QVariantList;

// One result row. Column names are matched without regard to case, as the
// old programs wrote "id", "pid" and "caption" in places.
class Row
{
  public:
    // Column name (in lower case, and possibly also as the result spells it)
    // -> position; one per result, shared by its rows.
    using Columns = QHash<QString, int>;

    Row() = default;
    Row(std::shared_ptr<const Columns> columns, QVector<QVariant> values)
        : m_columns(std::move(columns)), m_values(std::move(values))
    {
    }
    // Builds a row column by column (tests, hand-made rows); the last value
    // of a repeated name is the one read by name.
    void set(const QString &column, const QVariant &value);
    // The value of the n-th column of the result, from 0.
    QVariant at(int n) const { return m_values.value(n); }
    int size() const { return int(m_values.size()); }
    // Whether the result has the column: the one way to ask without a fault.
    bool has(const QString &column) const { return position(column) >= 0; }
    // Reading a column the result does not have is a programming error (a
    // misspelt name, a column the statement never selected): test and debug
    // builds throw std::logic_error; the programs users run log it and read a
    // null value, so "" and 0.
    bool isNull(const QString &column) const;
    // Every value read through its text form; null reads as "".
    QString text(const QString &column) const;
    qint64 integer(const QString &column) const;
    QByteArray blob(const QString &column) const;
    QVariant value(const QString &column) const;

  private:
    int position(const QString &column) const;
    std::shared_ptr<const Columns> m_columns;
    QVector<QVariant> m_values;
};
using Rows = QVector<Row>;

struct ConnectionSettings {
    Engine engine = Engine::SQLite;
    QString sqlitePath; // SQLite: the database file
    QString password;   // SQLite: the encryption key; PostgreSQL: the server password
    QString host = QStringLiteral("127.0.0.1");
    int port = 5432;
    QString database = QStringLiteral("velmo");
    QString user = QStringLiteral("velmo");
    int cacheMB = 64; // SQLite: the page cache of each connection
};

class Connection
{
  public:
    virtual ~Connection() = default;
    virtual Engine engine() const = 0;
    virtual Rows query(const QString &sql, const Params &params = {}) = 0;
    // Returns the number of rows changed.
    virtual qint64 exec(const QString &sql, const Params &params = {}) = 0;
    // Runs an INSERT and returns the auto-numbered key of the new row.
    virtual qint64 insertReturningId(const QString &sql, const Params &params, const QString &idColumn) = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    // The generation (shared/tables/GenerationTable.h) this desk read its
    // rows in. Once set, every Transaction checks inside itself that the
    // database still has it, and refuses with DbError::restored() when a
    // restore has renewed it since. Empty: no check.
    void expectGeneration(const QString &generation) { m_expectedGeneration = generation; }
    QString expectedGeneration() const { return m_expectedGeneration; }

    // The case-insensitive LIKE of the engine (SQLite's LIKE already is).
    QString likeOp() const { return engine() == Engine::PostgreSQL ? QStringLiteral("ILIKE") : QStringLiteral("LIKE"); }
    // Convenience: the first row or an empty Row; `found` tells which.
    Row first(const QString &sql, const Params &params = {}, bool *found = nullptr);
    // The first column of the first row as an integer, 0 when there is none.
    qint64 scalar(const QString &sql, const Params &params = {});

  private:
    QString m_expectedGeneration;
};

// Text goes into and comes out of both engines by these two, so that what is
// read back is what was written. NUL and lone surrogates, which not every
// engine can hold, become U+FFFD before writing; everything else is kept
// exactly, a leading U+FEFF included.
QByteArray storableUtf8(const QString &text);
QString textFromUtf8(const char *data, qsizetype size);

// Opens (and for SQLite creates) the database; throws DbError with a readable text.
std::unique_ptr<Connection> openConnection(const ConnectionSettings &dbSettings);

// The writes of something read under another generation than the one the
// connection expects now (an editor that read its record before the desk
// logged in again) are checked against that generation: for the life of
// this scope the connection expects `generation`, so that the writing
// transaction itself refuses when the database no longer has it. An empty
// generation leaves the connection's own expectation in place.
class GenerationScope
{
  public:
    GenerationScope(Connection &c, const QString &generation) : m_c(c), m_previous(c.expectedGeneration())
    {
        if (!generation.isEmpty())
            m_c.expectGeneration(generation);
    }
    ~GenerationScope() { m_c.expectGeneration(m_previous); }
    GenerationScope(const GenerationScope &) = delete;
    GenerationScope &operator=(const GenerationScope &) = delete;

  private:
    Connection &m_c;
    QString m_previous;
};

// "…失败" as a window says it, followed by the reason when a restore is it:
// the user must wait, or log in again, and knows that retyping is not needed.
QString failedBecause(const QString &failed, const std::exception &e);

// Begin on construction; roll back on destruction unless commit() ran.
// Every writing transaction of the programs is one of these: on PostgreSQL
// it takes the restore lock shared (a running restore refuses it with
// DbError::restoring()), and it checks the connection's expected generation
// inside itself.
class Transaction
{
  public:
    explicit Transaction(Connection &c);
    ~Transaction();
    void commit();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

  private:
    Connection &m_c;
    bool m_done = false;
};

} // namespace velmo
