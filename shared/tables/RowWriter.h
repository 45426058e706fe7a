#pragma once
// Builds INSERT and UPDATE statements for one table from a column -> value
// map. Column names must be among the table's own; values are parameters.
#include "shared/Db.h"

#include <QMap>
#include <QStringList>

namespace velmo
{

using Fields = QMap<QString, QVariant>;

inline void checkColumns(const Fields &f, const QStringList &allowed)
{
    for (auto it = f.constBegin(); it != f.constEnd(); ++it)
        if (!allowed.contains(it.key(), Qt::CaseInsensitive))
            throw DbError(QStringLiteral("未知的列：%1").arg(it.key()));
}

// Runs `write` in the caller's transaction when one is open, else in one of
// its own, so that a row and what goes with it (index entries, its audit
// entry) are stored together or not at all.
template <class Write> auto withinTransaction(Connection &c, Write write)
{
    if (c.inTransaction())
        return write();
    Transaction tx(c);
    auto result = write();
    tx.commit();
    return result;
}

// The stored row `keyColumn` = key of `table`, read inside a write
// transaction to tell what the write changes: PostgreSQL holds it until the
// transaction ends (SQLite's write transaction holds the whole file).
inline Row lockedRow(Connection &c, const QString &table, const QString &keyColumn, const QVariant &key, bool *found)
{
    const QString lock = c.engine() == Engine::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString();
    return c.first(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?%3").arg(table, keyColumn, lock), {key}, found);
}

// `computed` adds columns whose values the database works out itself: column
// -> SQL expression written by the program, never by a user.
inline qint64 insertFields(Connection &c, const QString &table, const Fields &f, const QStringList &allowed,
                           const QString &idColumn, const QMap<QString, QString> &computed = {})
{
    checkColumns(f, allowed);
    QStringList cols, marks;
    Params p;
    for (auto it = f.constBegin(); it != f.constEnd(); ++it) {
        cols << it.key();
        marks << QStringLiteral("?");
        p << it.value();
    }
    for (auto it = computed.constBegin(); it != computed.constEnd(); ++it) {
        cols << it.key();
        marks << it.value();
    }
    const QString sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                       : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                             .arg(table, cols.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    return c.insertReturningId(sql, p, idColumn);
}

inline qint64 updateFields(Connection &c, const QString &table, const Fields &f, const QStringList &allowed,
                           const QString &keyColumn, const QVariant &key)
{
    checkColumns(f, allowed);
    if (f.isEmpty())
        return 0;
    QStringList sets;
    Params p;
    for (auto it = f.constBegin(); it != f.constEnd(); ++it) {
        sets << it.key() + QStringLiteral(" = ?");
        p << it.value();
    }
    p << key;
    return c.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(table, sets.join(QLatin1String(", ")), keyColumn), p);
}

} // namespace velmo
