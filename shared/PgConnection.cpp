// The server engine: PostgreSQL through libpq. Statements are written with
// '?' placeholders like the SQLite ones; they become $1, $2 ... here.
#include "shared/Db.h"

#include <libpq-fe.h>
#include <string>
#include <vector>

namespace velmo
{
// Opens the SQLite engine; openConnection falls back to it for every engine setting other than
// PostgreSQL.
std::unique_ptr<Connection> openSqlite(const ConnectionSettings &dbSettings);

namespace
{

// PostgreSQL's fixed type OIDs for bytea, int8, int2 and int4, matched against PQftype when a
// column's value is converted.
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;

// Numbers each '?' outside quoted text in order, so "a = ? AND b = '?'" becomes "a = $1 AND b =
// '?'"; a quote ends only at the character that opened it, and a doubled '' closes and reopens the
// quote, so its contents stay untouched.
QByteArray toDollarPlaceholders(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    QChar quote;
    for (const QChar ch : sql) {
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
            out += ch;
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quote = ch;
            out += ch;
        } else if (ch == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
        } else {
            out += ch;
        }
    }
    return out.toUtf8();
}

class PgConnection final : public Connection
{
  public:
    // Connects with a five-second timeout and UTF-8 client encoding; the byte arrays keep each
    // value alive while libpq reads it. A failed connection is closed before the DbError naming
    // host and port is thrown, because a constructor that throws never runs the destructor.
    explicit PgConnection(const ConnectionSettings &dbSettings)
    {
        const QByteArray host = dbSettings.host.toUtf8(), port = QByteArray::number(dbSettings.port),
                         db = dbSettings.database.toUtf8(), user = dbSettings.user.toUtf8(), pw = dbSettings.password.toUtf8();
        const char *keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout", "client_encoding", nullptr};
        const char *vals[] = {host.constData(), port.constData(), db.constData(), user.constData(), pw.constData(), "5",
                              "UTF8",           nullptr};
        m_conn = PQconnectdbParams(keys, vals, 0);
        if (PQstatus(m_conn) != CONNECTION_OK) {
            const QString msg = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
            PQfinish(m_conn);
            m_conn = nullptr;
            throw DbError(QStringLiteral("无法连接数据库服务器 %1:%2：%3").arg(dbSettings.host).arg(dbSettings.port).arg(msg));
        }
        // Keeps server notices below warning level from being sent to this client.
        run("SET client_min_messages TO warning", {});
    }
    ~PgConnection() override
    {
        if (m_conn)
            PQfinish(m_conn);
    }

    Engine engine() const override { return Engine::PostgreSQL; }

    Rows query(const QString &sql, const Params &params) override
    {
        PGresult *res = run(toDollarPlaceholders(sql), params);
        Rows rows;
        const int nr = PQntuples(res), nc = PQnfields(res);
        rows.reserve(nr);
        // One lower-cased name-to-index map is shared by every row of the result, so a column is
        // found by name whatever case the server reports.
        auto columns = std::make_shared<Row::Columns>();
        for (int c = 0; c < nc; ++c)
            columns->insert(QString::fromUtf8(PQfname(res, c)).toLower(), c);
        for (int r = 0; r < nr; ++r) {
            QVector<QVariant> values;
            values.reserve(nc);
            for (int c = 0; c < nc; ++c)
                values.append(value(res, r, c));
            rows.append(Row(columns, std::move(values)));
        }
        PQclear(res);
        return rows;
    }

    qint64 exec(const QString &sql, const Params &params) override
    {
        PGresult *res = run(toDollarPlaceholders(sql), params);
        // PQcmdTuples gives the affected-row count as text, empty for commands that report none,
        // which reads as 0.
        const qint64 n = QByteArray(PQcmdTuples(res)).toLongLong();
        PQclear(res);
        return n;
    }

    qint64 insertReturningId(const QString &sql, const Params &params, const QString &idColumn) override
    {
        // The id comes back as the statement's only column; 0 when no row came back.
        const Rows rows = query(sql + QStringLiteral(" RETURNING ") + idColumn, params);
        return rows.isEmpty() ? 0 : rows.first().at(0).toLongLong();
    }

    void begin() override
    {
        PQclear(run("BEGIN", {}));
        m_inTx = true;
    }
    void commit() override
    {
        // Cleared before COMMIT is sent, so a failed commit does not leave the connection counted
        // as inside a transaction.
        m_inTx = false;
        PQclear(run("COMMIT", {}));
    }
    void rollback() override
    {
        m_inTx = false;
        // ROLLBACK is sent only when the server's transaction status is not idle, so rolling back
        // with no transaction open sends nothing.
        if (m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            PQclear(run("ROLLBACK", {}));
    }
    bool inTransaction() const override { return m_inTx; }

  private:
    PGresult *run(const QByteArray &sql, const Params &params)
    {
        if (PQstatus(m_conn) != CONNECTION_OK) {
            // A server that went away: one reconnect attempt, never inside a transaction.
            if (m_inTx)
                throw DbError(QStringLiteral("数据库连接已断开"));
            // PQreset closes and reopens the connection with its original parameters; when that
            // also fails, libpq's message is thrown.
            PQreset(m_conn);
            if (PQstatus(m_conn) != CONNECTION_OK)
                throw DbError::fromEngine(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
        }
        std::vector<QByteArray> store(params.size());
        std::vector<const char *> values(params.size());
        std::vector<int> lengths(params.size()), formats(params.size());
        // Parameters go as text except byte arrays, which are sent in binary (format 1) with their
        // length; a null QVariant is sent as SQL NULL, and a bool as "1" or "0".
        for (int i = 0; i < params.size(); ++i) {
            const QVariant &v = params.at(i);
            if (v.isNull()) {
                values[i] = nullptr;
                continue;
            }
            if (v.typeId() == QMetaType::QByteArray) {
                store[i] = v.toByteArray();
                formats[i] = 1;
            } else if (v.typeId() == QMetaType::Bool) {
                store[i] = v.toBool() ? "1" : "0";
            } else {
                store[i] = storableUtf8(v.toString());
            }
            values[i] = store[i].constData();
            lengths[i] = int(store[i].size());
        }
        // No parameter types are given, so the server infers each from the statement; results are
        // asked for in text format (the final 0).
        PGresult *res =
            PQexecParams(m_conn, sql.constData(), int(params.size()), nullptr, values.data(), lengths.data(), formats.data(), 0);
        const ExecStatusType st = PQresultStatus(res);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            const QString msg = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
            // 23505: unique_violation.
            const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
            // A unique-key clash gets its own kind so callers can tell it from other failures; the
            // result's message is preferred, and the connection's is used when the result carries
            // none.
            const bool unique = state && qstrcmp(state, "23505") == 0;
            PQclear(res);
            throw DbError::fromEngine(msg.isEmpty() ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed() : msg,
                                      unique ? DbError::Kind::UniqueViolation : DbError::Kind::Other);
        }
        return res;
    }

    // Converts one text-format field: NULL to an invalid QVariant, bytea from its escaped text to
    // raw bytes, the three integer types to qlonglong, and every other type, numeric and boolean
    // included, to text.
    static QVariant value(PGresult *res, int r, int c)
    {
        if (PQgetisnull(res, r, c))
            return QVariant();
        const char *raw = PQgetvalue(res, r, c);
        const int len = PQgetlength(res, r, c);
        switch (PQftype(res, c)) {
        case kByteaOid: {
            size_t n = 0;
            unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(raw), &n);
            QByteArray out(reinterpret_cast<const char *>(bytes), qsizetype(n));
            PQfreemem(bytes);
            return out;
        }
        case kInt8Oid:
        case kInt2Oid:
        case kInt4Oid:
            return QVariant(QByteArray(raw, len).toLongLong());
        default:
            return QVariant(textFromUtf8(raw, len));
        }
    }

    PGconn *m_conn = nullptr;
    bool m_inTx = false;
};

} // namespace

std::unique_ptr<Connection> openConnection(const ConnectionSettings &dbSettings)
{
    // PostgreSQL settings get a server connection, whose constructor may throw DbError; every
    // other engine opens SQLite.
    if (dbSettings.engine == Engine::PostgreSQL)
        return std::make_unique<PgConnection>(dbSettings);
    return openSqlite(dbSettings);
}

} // namespace velmo
