/*
 * Keeps the practice settings as one row per key: value() returns the stored text or the caller's
 * fallback when no row holds the key, and setValue() writes the row and its audit entry inside one
 * transaction.
 */
#include "shared/tables/SettingTable.h"

#include "shared/Schema.h"
#include "shared/audit/AuditLog.h"
#include "shared/tables/RowWriter.h"

namespace velmo::SettingTable
{

QStringList createStatements(Engine)
{
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2 TEXT PRIMARY KEY, %3 TEXT)")
                .arg(tbl::Setting, col::C_Key, col::C_Value)};
}

QString value(Connection &c, const QString &key, const QString &fallback)
{
    bool found = false;
    const Row r =
        c.first(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(col::C_Value, tbl::Setting, col::C_Key), {key}, &found);
    return found ? r.text(col::C_Value) : fallback;
}

void setValue(Connection &c, const QString &key, const QString &v)
{
    // An UPDATE comes first, and the INSERT runs only when it touched no row, so writing a key
    // again never adds a second row for it.
    withinTransaction(c, [&] {
        // The key is the primary key: of two desks writing it, the later waits and updates.
        if (c.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(tbl::Setting, col::C_Value, col::C_Key), {v, key}) ==
            0)
            c.exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(tbl::Setting, col::C_Key, col::C_Value), {key, v});
        audit::append(c, audit::Event::PracticeSettingChanged, {}, QStringLiteral("%1 = %2").arg(key, v));
        return 0;
    });
}

} // namespace velmo::SettingTable
