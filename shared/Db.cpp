/*
 * Implements the engine-independent parts of the data layer: reading a result Row by column name,
 * passing text through UTF-8 without loss, the first-row and scalar helpers built on query, the
 * restore-aware failure text, and the Transaction guard. Row keeps a shared name-to-position map,
 * and set copies it before any change, so other rows holding the same map are unaffected. A
 * Transaction begins in its constructor, refuses while a PostgreSQL restore holds the lock or when
 * the generation has changed, and rolls back unless commit ran.
 */
#include "shared/Db.h"
#include "shared/Schema.h"
#include "shared/tables/GenerationTable.h"

#include "shared/TestSwitches.h"

#include <QStringDecoder>
#include <QStringList>
#include <QtDebug>

namespace velmo
{

void Row::set(const QString &column, const QVariant &value)
{
    // The map may be shared with other rows, so it is copied before it changes; a row without a
    // map starts an empty one.
    auto columns = m_columns ? std::make_shared<Columns>(*m_columns) : std::make_shared<Columns>();
    const QString lower = column.toLower();
    // Every spelling of the name now leads to the new value.
    for (auto it = columns->begin(); it != columns->end();)
        it = it.key().compare(lower, Qt::CaseInsensitive) == 0 ? columns->erase(it) : std::next(it);
    // The value is appended, not overwritten, so an earlier value under the same name stays in
    // m_values but cannot be reached by name. For example, set("ID",1) then set("id",2) leaves
    // "id" at position 1.
    columns->insert(lower, int(m_values.size()));
    m_columns = std::move(columns);
    m_values.append(value);
}

int Row::position(const QString &column) const
{
    if (!m_columns)
        return -1;
    // The exact spelling is tried first, then the lower-case form, so "Caption" still finds the
    // key "caption".
    auto it = m_columns->constFind(column);
    if (it == m_columns->constEnd())
        it = m_columns->constFind(column.toLower());
    return it == m_columns->constEnd() ? -1 : *it;
}

QVariant Row::value(const QString &column) const
{
    const int p = position(column);
    if (p >= 0)
        return m_values.at(p);
#ifdef NDEBUG
    // Release builds throw only when the test switch asks for strict columns; debug builds always
    // throw.
    const bool strict = testswitch::strictColumns();
#else
    const bool strict = true;
#endif
    const QString names = m_columns ? QStringList(m_columns->keys()).join(QLatin1String(", ")) : QString();
    const QString fault = QStringLiteral("column \"%1\" is not in the result (%2)").arg(column, names);
    if (strict)
        throw std::logic_error(fault.toStdString());
    qWarning().noquote() << fault;
    return QVariant();
}

bool Row::isNull(const QString &column) const
{
    return value(column).isNull();
}

QString Row::text(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return QString();
    // Byte arrays are decoded through textFromUtf8, so a leading U+FEFF survives as storableUtf8
    // wrote it.
    if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray b = v.toByteArray();
        return textFromUtf8(b.constData(), b.size());
    }
    return v.toString();
}

qint64 Row::integer(const QString &column) const
{
    return value(column).toLongLong();
}

QByteArray Row::blob(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return QByteArray();
    return v.toByteArray();
}

QByteArray storableUtf8(const QString &text)
{
    // PostgreSQL ends a text parameter at a NUL and refuses it in text
    // columns; a lone surrogate has no UTF-8 form at all. Most texts hold
    // neither and are encoded as they are.
    const qsizetype n = text.size();
    // Stays null until the first bad unit, so a text with no NUL or lone surrogate is encoded
    // without a copy.
    QString fixed;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        bool bad = c == 0;
        if (QChar::isHighSurrogate(c)) {
            // A high surrogate followed by a low one is a valid pair, and both are skipped
            // together.
            if (i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                ++i;
                continue;
            }
            bad = true;
        } else if (QChar::isLowSurrogate(c)) {
            bad = true;
        }
        if (bad) {
            if (fixed.isNull())
                fixed = text;
            // Each bad unit is replaced in place, which keeps the length. For example, a, NUL, b
            // becomes a, U+FFFD, b.
            fixed[i] = QChar::ReplacementCharacter;
        }
    }
    return fixed.isNull() ? text.toUtf8() : fixed.toUtf8();
}

QString textFromUtf8(const char *data, qsizetype size)
{
    // QString::fromUtf8 drops a leading byte-order mark; a text that begins
    // with U+FEFF would lose it on every save.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decode(QByteArrayView(data, size));
}

Row Connection::first(const QString &sql, const Params &params, bool *found)
{
    const Rows rows = query(sql, params);
    if (found)
        *found = !rows.isEmpty();
    // With no rows the result is a Row without columns, on which reading any name is a column
    // fault unless found was checked.
    return rows.isEmpty() ? Row() : rows.first();
}

qint64 Connection::scalar(const QString &sql, const Params &params)
{
    const Rows rows = query(sql, params);
    // An empty result reads as 0, the same as a first column holding 0.
    if (rows.isEmpty())
        return 0;
    return rows.first().at(0).toLongLong();
}

QString failedBecause(const QString &failed, const std::exception &e)
{
    const auto *db = dynamic_cast<const DbError *>(&e);
    // Only restore failures add the reason; any other exception, including a DbError of another
    // kind, gives the bare failed text.
    if (db && (db->isRestoring() || db->isRestored()))
        return QStringLiteral("%1：%2，已输入的内容仍保留").arg(failed, db->message());
    return failed;
}

DbError DbError::restoring()
{
    return DbError(QStringLiteral("数据库正在恢复，请稍候"), Kind::Restoring);
}

DbError DbError::restored()
{
    return DbError(QStringLiteral("数据库已恢复，请重新登录"), Kind::Restored);
}

Transaction::Transaction(Connection &c) : m_c(c)
{
    // The transaction begins before the checks, so the transaction-level advisory lock is taken
    // inside it and held until it ends.
    m_c.begin();
    try {
        // A restore holds this lock exclusively from its pre-restore backup
        // until the restored database has its new generation.
        if (m_c.engine() == Engine::PostgreSQL &&
            m_c.scalar(QStringLiteral("SELECT CASE WHEN pg_try_advisory_xact_lock_shared(%1, 0) THEN 1 ELSE 0 END")
                           .arg(kRestoreLockClass)) != 1)
            throw DbError::restoring();
        // When an expected generation is set, the generation read inside the new transaction must
        // match it; an empty expectation skips the read.
        if (!m_c.expectedGeneration().isEmpty() && GenerationTable::current(m_c) != m_c.expectedGeneration())
            throw DbError::restored();
    } catch (...) {
        // Either refusal rolls back the transaction just begun before rethrowing, because a
        // constructor that throws never reaches the destructor.
        m_c.rollback();
        throw;
    }
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            m_c.rollback();
        } catch (...) {
            // A connection that has gone away has nothing left to roll back.
        }
    }
}

void Transaction::commit()
{
    // m_done is set only after commit returns, so if commit throws, the destructor still attempts
    // a rollback.
    m_c.commit();
    m_done = true;
}

} // namespace velmo
