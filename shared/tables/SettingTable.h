#pragma once
// The practice's settings kept in the database, so that every desk follows
// the same ones: one row per key, text values. A key with no row reads as
// its default.
#include "shared/Db.h"

#include <QStringList>

namespace velmo::SettingTable
{

namespace col
{
inline const QString C_Key = QStringLiteral("C_Key");
inline const QString C_Value = QStringLiteral("C_Value");
} // namespace col

// "1": counsellors may read every record, not only their own. Off by default.
inline const QString CounsellorsReadAll = QStringLiteral("ZiXunShiChaKanQuanBu");

QStringList createStatements(Engine e);
QString value(Connection &c, const QString &key, const QString &fallback = {});
// Stores the value with an audit entry (key and new value in its detail).
void setValue(Connection &c, const QString &key, const QString &value);

} // namespace velmo::SettingTable
