/*
 * Keeps a one-row table whose value is a random UUID naming the database's generation.
 * createStatements seeds it, current reads it, and renew replaces it during a restore.
 */
#include "shared/tables/GenerationTable.h"

#include "shared/Schema.h"

#include <QUuid>

namespace velmo::GenerationTable
{

namespace
{
QString fresh()
{
    // A random UUID, so each call gives a different generation.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

QStringList createStatements(Engine)
{
    return {
        QStringLiteral("CREATE TABLE %1 (%2 TEXT NOT NULL)").arg(tbl::Generation, col::Generation),
        QStringLiteral("INSERT INTO %1 (%2) VALUES ('%3')").arg(tbl::Generation, col::Generation, fresh()),
    };
}

QString current(Connection &c)
{
    // A restore on the server leaves the table empty until it gives the
    // database its new generation.
    bool found = false;
    const Row r = c.first(QStringLiteral("SELECT %1 FROM %2 LIMIT 1").arg(col::Generation, tbl::Generation), {}, &found);
    return found ? r.text(col::Generation) : QString();
}

QString renew(Connection &c)
{
    const QString next = fresh();
    // UPDATE first; where a restore left the table empty, it matches no row and the INSERT adds
    // one, so either way a single row remains.
    if (c.exec(QStringLiteral("UPDATE %1 SET %2 = ?").arg(tbl::Generation, col::Generation), {next}) == 0)
        c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(tbl::Generation, col::Generation), {next});
    return next;
}

} // namespace velmo::GenerationTable
