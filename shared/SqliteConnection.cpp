// The embedded engine: an SQLite file encrypted by SQLCipher with the
// database password as its key, so the file is unreadable without it.
#include "shared/Db.h"
#include "shared/DbFileModes.h"
#include "shared/InstallSettings.h"
#include "shared/Layout.h"
#include "shared/SqliteKey.h"
#include "shared/backup/SqliteBackup.h"
#include "shared/tables/SearchGrams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <unordered_map>
#include <vector>

#include <sqlcipher/sqlite3.h>

namespace velmo
{
namespace
{

class SqliteConnection final : public Connection
{
  public:
    explicit SqliteConnection(const ConnectionSettings &dbSettings) : m_path(dbSettings.sqlitePath)
    {
        QFileInfo fi(dbSettings.sqlitePath);
        QDir().mkpath(fi.absolutePath());
        // Copies starting at once on a file that is not there yet take turns:
        // the first writes the header (with the salt the key is derived
        // with); the others must read that header, not write one of their own.
        QLockFile creating(dbSettings.sqlitePath + QStringLiteral(".lock"));
        if (!fi.exists() || fi.size() == 0) {
            creating.tryLock(30000);
            fi.refresh();
            if (fi.exists() && fi.size() > 0)
                creating.unlock(); // created by another copy meanwhile
        }
        const bool existed = fi.exists();
        if (!existed) {
            // Create the file ourselves so that it is private from its first byte.
            QFile f(dbSettings.sqlitePath);
            if (!f.open(QIODevice::WriteOnly))
                throw DbError(QStringLiteral("无法创建数据库文件 %1：%2").arg(dbSettings.sqlitePath, f.errorString()));
            f.setPermissions(Layout::newFilePermissions(fi.absolutePath()));
            f.close();
        }
        removeOthersAccess(dbSettings.sqlitePath);
        // A restore puts another file in the database's place while no
        // desk has it open; a desk that opened the old file just then finds
        // it moved after its first read, before writing anything, and opens
        // the one now in its place.
        for (int attempt = 0; !openOnce(dbSettings); ++attempt) {
            if (attempt == 2)
                throw DbError(QStringLiteral("无法打开数据库 %1：数据库文件正在被替换，请稍后重试。").arg(dbSettings.sqlitePath));
        }
        // The journal files follow the database: whoever may open the one
        // must be able to open the others, and nobody else.
        const QFileDevice::Permissions dbPermissions =
            QFile::permissions(dbSettings.sqlitePath) &
            (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
        for (const char *suffix : {"-wal", "-shm"}) {
            QFile side(dbSettings.sqlitePath + QLatin1String(suffix));
            if (side.exists())
                side.setPermissions(dbPermissions);
        }
        // What could not be changed above is told once.
        removeOthersAccess(dbSettings.sqlitePath);
    }

  private:
    // Opens and keys the file and reads it. False, with the connection
    // closed, when the file was replaced while this read waited.
    bool openOnce(const ConnectionSettings &dbSettings)
    {
        const QByteArray path = QFile::encodeName(dbSettings.sqlitePath);
        if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
            const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
            close();
            throw DbError(QStringLiteral("无法打开数据库 %1：%2").arg(dbSettings.sqlitePath, msg));
        }
        keySqlite(m_db, dbSettings.password);
        sqlite3_busy_timeout(m_db, 10000);
        // The search index reads the records through this function (see
        // RecordIndex): every connection that writes records needs it.
        sqlite3_create_function(m_db, "velmo_words", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &m_lastWords, &words, nullptr,
                                nullptr);
        try {
            // The first read proves the key; a wrong one reads as "not a database".
            query(QStringLiteral("SELECT count(*) FROM sqlite_master"), {});
            int moved = 0;
            sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved);
            if (moved) {
                close();
                return false;
            }
            query(QStringLiteral("PRAGMA journal_mode=WAL"), {});
            exec(QStringLiteral("PRAGMA foreign_keys=OFF"), {});
            // The default cache (2 MB) holds a fraction of a large file's
            // indexes: counting and confirming then read the disk again each time.
            exec(QStringLiteral("PRAGMA cache_size=-%1").arg(qint64(qMax(1, dbSettings.cacheMB)) * 1024), {});
        } catch (const DbError &e) {
            // A key that does not fit reads as a file that is no database;
            // the engine's words for it point nobody at the settings.
            const bool wrongKey = sqlite3_errcode(m_db) == SQLITE_NOTADB;
            close();
            if (wrongKey)
                throw DbError(
                    QStringLiteral("无法打开数据库 %1：数据库密码不正确，或数据库文件已损坏：请检查 %2 中的 Database/Password。")
                        .arg(dbSettings.sqlitePath, InstallSettings::filePath()));
            throw DbError(QStringLiteral("无法打开数据库 %1：%2").arg(dbSettings.sqlitePath, e.engineText()));
        }
        return true;
    }

  public:
    ~SqliteConnection() override { close(); }

    Engine engine() const override { return Engine::SQLite; }

    Rows query(const QString &sql, const Params &params) override
    {
        Stmt st(this, sql, params);
        Rows rows;
        // The first step comes before the columns are read: a statement kept
        // from before a change of the table is prepared again there, and
        // "*" then names the table's columns as they are now.
        int rc = sqlite3_step(st.s);
        const int n = sqlite3_column_count(st.s);
        // Names are looked up once per statement; every row shares them.
        const std::shared_ptr<const Row::Columns> columns = st.columns();
        for (; rc == SQLITE_ROW; rc = sqlite3_step(st.s)) {
            QVector<QVariant> values;
            values.reserve(n);
            for (int i = 0; i < n; ++i)
                values.append(columnValue(st.s, i));
            rows.append(Row(columns, std::move(values)));
        }
        if (rc != SQLITE_DONE)
            fail(sql);
        return rows;
    }

    qint64 exec(const QString &sql, const Params &params) override
    {
        Stmt st(this, sql, params);
        int rc;
        while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            fail(sql);
        return sqlite3_changes(m_db);
    }

    qint64 insertReturningId(const QString &sql, const Params &params, const QString &) override
    {
        exec(sql, params);
        return sqlite3_last_insert_rowid(m_db);
    }

    void begin() override
    {
        // A restore holds the write lock for as long as it takes: a desk
        // hears at once why it cannot save, instead of waiting to be told
        // that the database is busy.
        if (backup::sqlite::RestoreMarker::isHeld(m_path))
            throw DbError::restoring();
        exec(QStringLiteral("BEGIN IMMEDIATE"), {});
        m_inTx = true;
    }
    void commit() override
    {
        exec(QStringLiteral("COMMIT"), {});
        m_inTx = false;
    }
    void rollback() override
    {
        m_inTx = false;
        if (!sqlite3_get_autocommit(m_db))
            exec(QStringLiteral("ROLLBACK"), {});
    }
    bool inTransaction() const override { return m_inTx; }

  private:
    // The record last worked out into words: FTS4 reads a record twice to take
    // its words off the index (to find it, then to delete its words).
    struct LastWords {
        std::string args, words;
    };

    // velmo_words(number of short fields, the short fields..., the texts...)
    static void words(sqlite3_context *ctx, int n, sqlite3_value **values)
    {
        auto *last = static_cast<LastWords *>(sqlite3_user_data(ctx));
        const int fields = n > 0 ? sqlite3_value_int(values[0]) : 0;
        std::vector<std::string_view> parts[2];
        std::string args;
        for (int i = 1; i < n; ++i) {
            const char *text = reinterpret_cast<const char *>(sqlite3_value_text(values[i]));
            const std::string_view v(text ? text : "", size_t(sqlite3_value_bytes(values[i])));
            parts[i > fields ? 1 : 0].push_back(v);
            // Each value with its length ahead, so that no two lists of values read alike.
            args += std::to_string(v.size()) + (text ? ':' : '-');
            args += v;
        }
        args += std::to_string(fields);
        if (args != last->args) {
            last->words = SearchGrams::recordWordsUtf8(parts[0], parts[1]);
            last->args = std::move(args);
        }
        const std::string &out = last->words;
        sqlite3_result_text(ctx, out.data(), int(out.size()), SQLITE_TRANSIENT);
    }

    // A statement prepared once and kept for the next call with the same
    // text: a batch reads a thousand records with the same query, and
    // preparing it costs as much as running it.
    struct Prepared {
        sqlite3_stmt *s = nullptr;
        bool busy = false;
        quint64 used = 0;
        std::vector<QByteArray> names;
        std::shared_ptr<const Row::Columns> columns;
    };
    static constexpr int kKept = 48;
    LastWords m_lastWords;

    Prepared *prepared(const QString &sql)
    {
        auto it = m_prepared.find(sql);
        if (it != m_prepared.end() && !it->second.busy) {
            it->second.used = ++m_uses;
            return &it->second;
        }
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &s, nullptr) != SQLITE_OK)
            fail(sql);
        if (it != m_prepared.end())
            return new Prepared{s, true, 0, {}, {}}; // the same text run inside itself: one of its own
        if (m_prepared.size() >= kKept) {
            auto oldest = m_prepared.end();
            for (auto i = m_prepared.begin(); i != m_prepared.end(); ++i)
                if (!i->second.busy && (oldest == m_prepared.end() || i->second.used < oldest->second.used))
                    oldest = i;
            if (oldest != m_prepared.end()) {
                sqlite3_finalize(oldest->second.s);
                m_prepared.erase(oldest);
            }
        }
        // Nodes stay where they are when others are added: a statement in use keeps its entry.
        return &m_prepared.emplace(sql, Prepared{s, false, ++m_uses, {}, {}}).first->second;
    }

    struct Stmt {
        SqliteConnection *c;
        Prepared *p;
        bool own;
        sqlite3_stmt *s;
        Stmt(SqliteConnection *conn, const QString &sql, const Params &params)
            : c(conn), p(conn->prepared(sql)), own(p->busy), s(p->s)
        {
            p->busy = true;
            if (sqlite3_bind_parameter_count(s) != params.size()) {
                release();
                throw DbError(QStringLiteral("参数个数不符：%1").arg(sql));
            }
            for (int i = 0; i < params.size(); ++i) {
                const QVariant &v = params.at(i);
                int rc;
                if (v.isNull()) {
                    rc = sqlite3_bind_null(s, i + 1);
                } else if (v.typeId() == QMetaType::QByteArray) {
                    const QByteArray b = v.toByteArray();
                    rc = sqlite3_bind_blob64(s, i + 1, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
                } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::UInt ||
                           v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::Bool) {
                    rc = sqlite3_bind_int64(s, i + 1, v.toLongLong());
                } else if (v.typeId() == QMetaType::Double) {
                    rc = sqlite3_bind_double(s, i + 1, v.toDouble());
                } else {
                    const QByteArray t = storableUtf8(v.toString());
                    rc = sqlite3_bind_text64(s, i + 1, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
                }
                if (rc != SQLITE_OK) {
                    release();
                    c->fail(sql);
                }
            }
        }
        ~Stmt() { release(); }
        Stmt(const Stmt &) = delete;
        Stmt &operator=(const Stmt &) = delete;

        // The result's column names, looked up again only when the statement
        // now has others (it is prepared again after a change of the schema).
        std::shared_ptr<const Row::Columns> columns()
        {
            const int n = sqlite3_column_count(s);
            bool same = p->columns && int(p->names.size()) == n;
            for (int i = 0; same && i < n; ++i)
                same = p->names[size_t(i)] == sqlite3_column_name(s, i);
            if (!same) {
                auto columns = std::make_shared<Row::Columns>();
                p->names.clear();
                for (int i = 0; i < n; ++i) {
                    p->names.emplace_back(sqlite3_column_name(s, i));
                    // As the table spells it too: callers name columns that
                    // way, and a lookup then finds them without a lower-case copy.
                    const QString name = QString::fromUtf8(p->names.back());
                    columns->insert(name, i);
                    columns->insert(name.toLower(), i);
                }
                p->columns = std::move(columns);
            }
            return p->columns;
        }

      private:
        // A kept statement is reset at once, so that it holds no read
        // transaction open and no lock between calls.
        void release()
        {
            if (!p)
                return;
            if (own) {
                sqlite3_finalize(s);
                delete p;
            } else {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
                p->busy = false;
            }
            p = nullptr;
        }
    };

    static QVariant columnValue(sqlite3_stmt *s, int i)
    {
        switch (sqlite3_column_type(s, i)) {
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(s, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(s, i));
        case SQLITE_BLOB: {
            const void *p = sqlite3_column_blob(s, i);
            return QVariant(QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(s, i)));
        }
        default: {
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
            return QVariant(textFromUtf8(p, sqlite3_column_bytes(s, i)));
        }
        }
    }

    [[noreturn]] void fail(const QString &)
    {
        const int code = sqlite3_extended_errcode(m_db);
        // A write that waited in vain while a restore held the database.
        if ((code & 0xff) == SQLITE_BUSY && backup::sqlite::RestoreMarker::isHeld(m_path))
            throw DbError::restoring();
        const bool unique = code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY;
        throw DbError::fromEngine(QString::fromUtf8(sqlite3_errmsg(m_db)),
                                  unique ? DbError::Kind::UniqueViolation : DbError::Kind::Other);
    }

    void close()
    {
        for (const auto &p : m_prepared)
            sqlite3_finalize(p.second.s);
        m_prepared.clear();
        if (m_db) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
    }

    const QString m_path;
    sqlite3 *m_db = nullptr;
    bool m_inTx = false;
    // Kept statements belong to this connection: like the connection itself
    // (each thread opens its own), they are used by one thread at a time.
    std::unordered_map<QString, Prepared> m_prepared;
    quint64 m_uses = 0;
};

} // namespace

std::unique_ptr<Connection> openSqlite(const ConnectionSettings &dbSettings)
{
    return std::make_unique<SqliteConnection>(dbSettings);
}

} // namespace velmo
