#pragma once
// Table 003: operator accounts. The login name is C_XingMing, compared
// without regard to letter case. Rows come back in the order they were added.
#include "shared/tables/RowWriter.h"

namespace velmo::OperatorTable
{

// The column names, one constant each; RowKey is the key.
namespace col
{
inline const QString RowKey = QStringLiteral("RowKey");
inline const QString I_YuanGongID = QStringLiteral("I_YuanGongID");
inline const QString C_XingMing = QStringLiteral("C_XingMing");
inline const QString C_JianMa = QStringLiteral("C_JianMa");
inline const QString C_MiMa = QStringLiteral("C_MiMa");
inline const QString C_XingBie = QStringLiteral("C_XingBie");
inline const QString C_LianXiFangShi = QStringLiteral("C_LianXiFangShi");
inline const QString C_ShenFenZheng = QStringLiteral("C_ShenFenZheng");
inline const QString C_Dizhi = QStringLiteral("C_Dizhi");
inline const QString C_WeiXin = QStringLiteral("C_WeiXin");
inline const QString C_BeiZhu = QStringLiteral("C_BeiZhu");
inline const QString D_RiQi = QStringLiteral("D_RiQi");
inline const QString V_XiangPian = QStringLiteral("V_XiangPian");
} // namespace col

const QStringList &columns();
bool any(Connection &c);
Rows all(Connection &c);
// Operators whose name equals `name` (already trimmed), case-insensitively.
Rows byName(Connection &c, const QString &name);
// The first operator with this operator number.
Row byNumber(Connection &c, const QString &number, bool *found);
// Column -> how the audit log names it when it changes.
const QList<QPair<QString, QString>> &columnLabels();
// Writes the audit entry of the new operator with it.
qint64 insert(Connection &c, const Fields &f);
// Why an operator's row changes, for its audit entry: details edited (the
// entry names the fields changed, a password only as changed), a password
// set anew with the recovery phrase, or an old scrambled secret replaced by
// a hash of the same secret at login (no entry: nothing the user knows changed).
enum class Change { Details, PasswordReset, SecretsRehashed };
void update(Connection &c, qint64 rowKey, const Fields &f, Change why = Change::Details);

} // namespace velmo::OperatorTable
