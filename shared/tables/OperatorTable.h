#pragma once
// Table 003: operator accounts. The login name is C_XingMing, compared
// without regard to letter case, and unique among accounts. Rows come back in
// the order they were added. "CZ001" is made at first use and is the
// practice's administrator; later accounts get the next number. Accounts are
// disabled, never deleted: the audit log and the records name them.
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
inline const QString C_JueSe = QStringLiteral("C_JueSe");             // the role, as access::roleText
inline const QString I_TingYong = QStringLiteral("I_TingYong");       // "1": disabled
inline const QString I_GengGaiMiMa = QStringLiteral("I_GengGaiMiMa"); // "1": a new password at the next login
} // namespace col

// The first account's number.
inline const QString FirstNumber = QStringLiteral("CZ001");

const QStringList &columns();
bool any(Connection &c);
Rows all(Connection &c);
// Operators whose name equals `name` (already trimmed), case-insensitively.
Rows byName(Connection &c, const QString &name);
// The first operator with this operator number.
Row byNumber(Connection &c, const QString &number, bool *found);
// Column -> how the audit log names it when it changes.
const QList<QPair<QString, QString>> &columnLabels();
// Why an account write is refused. Each is decided inside the writing
// transaction, after every other desk's account writes have committed.
enum class Refusal {
    None,
    NameTaken,   // another account has this login name (letter case aside)
    NumberTaken, // the number asked for is already an account's
    LastAdmin,   // the change would leave no active administrator
    NotFound,    // the row is gone
};
// The user's message of a refusal.
QString refusalText(Refusal r);

// Adds an account with its audit entry. Without I_YuanGongID in `f` it gets
// the next free number ("CZ002", ...); the very first account is always
// "CZ001" and an administrator, whatever `f` says. A role missing from `f`
// is the least one ("前台"). `number` (optional) receives the number given.
Refusal create(Connection &c, const Fields &f, qint64 *rowKey = nullptr, QString *number = nullptr);
// The same, throwing DbError with refusalText() on a refusal.
qint64 insert(Connection &c, const Fields &f);
// The number the next account would get (outside a transaction, only a proposal).
QString nextNumber(Connection &c);
bool isDisabled(const Row &account);
bool mustChangePassword(const Row &account);
Row byRowKey(Connection &c, qint64 rowKey, bool *found);
// Why an operator's row changes, for its audit entry: details edited (the
// entry names the fields changed, a password only as changed), a password
// set anew with the recovery phrase, or an old scrambled secret replaced by
// a hash of the same secret at login (no entry: nothing the user knows changed).
// An administrator's reset sets a passing password that the account must
// replace at its next login (AdminReset); the account replacing it at login
// is NewPassword.
enum class Change { Details, PasswordReset, SecretsRehashed, AdminReset, NewPassword };
// Checks the login name and the last administrator (a role or disabled flag
// in `f`) inside the transaction; role changes and disabling or enabling get
// audit entries of their own.
Refusal modify(Connection &c, qint64 rowKey, const Fields &f, Change why = Change::Details);
// The same, throwing DbError with refusalText() on a refusal.
void update(Connection &c, qint64 rowKey, const Fields &f, Change why = Change::Details);

} // namespace velmo::OperatorTable
