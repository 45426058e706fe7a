#pragma once
// Table 001: the practice's own details. Only the first row is used.
#include "shared/tables/RowWriter.h"

namespace velmo::CompanyTable
{

// The column names, one constant each; RowKey is the key.
namespace col
{
inline const QString RowKey = QStringLiteral("RowKey");
inline const QString I_GongSiID = QStringLiteral("I_GongSiID");
inline const QString C_MingCheng = QStringLiteral("C_MingCheng");
inline const QString C_JianCheng = QStringLiteral("C_JianCheng");
inline const QString I_DianHua = QStringLiteral("I_DianHua");
inline const QString I_ChuanZhen = QStringLiteral("I_ChuanZhen");
inline const QString C_QQ = QStringLiteral("C_QQ");
inline const QString C_Email = QStringLiteral("C_Email");
inline const QString C_DiZhi = QStringLiteral("C_DiZhi");
inline const QString C_JianJie = QStringLiteral("C_JianJie");
} // namespace col

const QStringList &columns();
// The first row ("top 1"); found tells whether there is one. Its key is RowKey.
Row first(Connection &c, bool *found);
// Column -> how the audit log names it when it changes.
const QList<QPair<QString, QString>> &columnLabels();
// Both write their audit entry (which fields) in the same transaction.
qint64 insert(Connection &c, const Fields &f);
void update(Connection &c, qint64 rowKey, const Fields &f);
qint64 count(Connection &c);

} // namespace velmo::CompanyTable
