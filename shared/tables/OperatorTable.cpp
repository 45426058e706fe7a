/*
 * Writes table 003's accounts. create and modify take lockAccounts and then check name, number and
 * last-administrator rules inside the same transaction before writing, returning a Refusal instead
 * of throwing. insert and update wrap them and throw DbError. Account numbers are "CZ" and at
 * least three digits, and a new one is taken above the highest in use. Each write adds its audit
 * entries in the same transaction.
 */
#include "shared/tables/OperatorTable.h"

#include "shared/Schema.h"
#include "shared/access/Access.h"
#include "shared/audit/AuditLog.h"
#include "shared/audit/Changes.h"

namespace velmo::OperatorTable
{

namespace
{

// Flags are stored as the text "1" or "0"; anything other than "1" counts as not set.
const QString kYes = QStringLiteral("1");
const QString kNo = QStringLiteral("0");

// Every account write holds this for the rest of its transaction, so that
// what it checks (names, numbers, administrators) is what other desks have
// committed. SQLite's transactions already hold the write lock from BEGIN.
void lockAccounts(Connection &c)
{
    if (c.engine() == Engine::PostgreSQL)
        c.query(QStringLiteral("SELECT pg_advisory_xact_lock(%1, 0)").arg(kAccountLockClass));
}

bool nameTaken(Connection &c, const QString &name, qint64 exceptRowKey)
{
    // Compares lowered, trimmed names, so "Li" clashes with " li ". exceptRowKey lets modify keep
    // an account's own name without a clash.
    return c.scalar(
               QStringLiteral("SELECT COUNT(*) FROM %1 WHERE LOWER(C_XingMing) = LOWER(?) AND RowKey <> ?").arg(tbl::Operator),
               {name.trimmed(), exceptRowKey}) > 0;
}

bool isActiveAdmin(const QString &role, const QString &disabled)
{
    return access::roleFromText(role) == access::Role::Admin && disabled != kYes;
}

// A NULL flag counts as enabled here, the same way isActiveAdmin treats anything but "1".
qint64 activeAdminsBesides(Connection &c, qint64 rowKey)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE C_JueSe = ? AND (I_TingYong IS NULL OR I_TingYong <> ?)"
                                   " AND RowKey <> ?")
                        .arg(tbl::Operator),
                    {access::roleText(access::Role::Admin), kYes, rowKey});
}

// "CZ012" gives 12 and "cz7" gives 7; "A01", "CZ" or "CZx" give 0, so such numbers never raise the
// next one.
int numberValue(const QString &number)
{
    if (!number.startsWith(QLatin1String("CZ"), Qt::CaseInsensitive))
        return 0;
    bool ok = false;
    const int n = number.mid(2).toInt(&ok);
    return ok ? n : 0;
}

QString numberText(int n)
{
    // The width is a minimum: 12 gives "CZ012" and 1234 gives "CZ1234".
    return QStringLiteral("CZ%1").arg(n, 3, 10, QLatin1Char('0'));
}

// Scans every row because the numbers are text, and a text MAX would rank "CZ99" above "CZ100".
// Example: CZ001, CZ009 and X5 give CZ010.
QString nextNumberOf(Connection &c)
{
    int highest = 0;
    const Rows rows = c.query(QStringLiteral("SELECT I_YuanGongID FROM %1").arg(tbl::Operator));
    for (const Row &r : rows)
        highest = qMax(highest, numberValue(r.text(col::I_YuanGongID)));
    return numberText(highest + 1);
}

} // namespace

const QStringList &columns()
{
    static const QStringList c{col::I_YuanGongID,    col::C_XingMing,     col::C_JianMa, col::C_MiMa,     col::C_XingBie,
                               col::C_LianXiFangShi, col::C_ShenFenZheng, col::C_Dizhi,  col::C_WeiXin,   col::C_BeiZhu,
                               col::D_RiQi,          col::V_XiangPian,    col::C_JueSe,  col::I_TingYong, col::I_GengGaiMiMa};
    return c;
}

bool any(Connection &c)
{
    return !c.query(QStringLiteral("SELECT RowKey FROM %1 LIMIT 1").arg(tbl::Operator)).isEmpty();
}

Rows all(Connection &c)
{
    return c.query(QStringLiteral("SELECT * FROM %1 ORDER BY RowKey").arg(tbl::Operator));
}

Rows byName(Connection &c, const QString &name)
{
    // Matches without regard to letter case, as nameTaken does; several rows come back ordered by
    // key.
    return c.query(QStringLiteral("SELECT * FROM %1 WHERE LOWER(C_XingMing) = LOWER(?) ORDER BY RowKey").arg(tbl::Operator),
                   {name});
}

Row byNumber(Connection &c, const QString &number, bool *found)
{
    return c.first(QStringLiteral("SELECT * FROM %1 WHERE I_YuanGongID = ? ORDER BY RowKey LIMIT 1").arg(tbl::Operator), {number},
                   found);
}

Row byRowKey(Connection &c, qint64 rowKey, bool *found)
{
    return c.first(QStringLiteral("SELECT * FROM %1 WHERE RowKey = ?").arg(tbl::Operator), {rowKey}, found);
}

bool isDisabled(const Row &account)
{
    // Only the exact text "1" disables an account.
    return account.text(col::I_TingYong) == kYes;
}

bool mustChangePassword(const Row &account)
{
    return account.text(col::I_GengGaiMiMa) == kYes;
}

QString nextNumber(Connection &c)
{
    // Runs without the account lock, so it only previews the number; create works it out again
    // under the lock.
    return any(c) ? nextNumberOf(c) : FirstNumber;
}

const QList<QPair<QString, QString>> &columnLabels()
{
    // The role and the two flags have no label: modify writes their own entries (RoleChanged,
    // AccountDisabled or AccountEnabled) instead.
    static const QList<QPair<QString, QString>> l{
        {col::I_YuanGongID, QStringLiteral("用户编号")},
        {col::C_XingMing, QStringLiteral("用户名")},
        {col::C_JianMa, QStringLiteral("简码")},
        {col::C_MiMa, QStringLiteral("密码")},
        {col::C_WeiXin, QStringLiteral("找回信息")},
        {col::C_XingBie, QStringLiteral("性别")},
        {col::C_ShenFenZheng, QStringLiteral("身份证号")},
        {col::C_Dizhi, QStringLiteral("地址")},
        {col::C_LianXiFangShi, QStringLiteral("联系方式")},
        {col::C_BeiZhu, QStringLiteral("备注")},
        {col::D_RiQi, QStringLiteral("创建日期")},
        {col::V_XiangPian, QStringLiteral("相片")},
    };
    return l;
}

QString refusalText(Refusal r)
{
    // Refusal::None gives an empty text.
    switch (r) {
    case Refusal::NameTaken:
        return QStringLiteral("该用户名已被其他账户使用，请换一个用户名");
    case Refusal::NumberTaken:
        return QStringLiteral("当前员工编号已存在");
    case Refusal::LastAdmin:
        return QStringLiteral("这是最后一个启用的管理员账户，不能停用或更改其角色");
    case Refusal::NotFound:
        return QStringLiteral("当前操作员工不存在或已删除");
    case Refusal::None:
        break;
    }
    return {};
}

Refusal create(Connection &c, const Fields &given, qint64 *rowKey, QString *number)
{
    return withinTransaction(c, [&] {
        lockAccounts(c);
        Fields f = given;
        // Decided under the lock, so two desks cannot both create a "first" administrator.
        const bool first = !any(c);
        QString n = f.value(col::I_YuanGongID).toString().trimmed();
        // A trimmed number given by the caller is kept if no row has it exactly; an empty one is
        // generated, FirstNumber for the first account.
        if (n.isEmpty())
            n = first ? FirstNumber : nextNumberOf(c);
        else if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE I_YuanGongID = ?").arg(tbl::Operator), {n}) > 0)
            return Refusal::NumberTaken;
        if (nameTaken(c, f.value(col::C_XingMing).toString(), 0))
            return Refusal::NameTaken;
        f.insert(col::I_YuanGongID, n);
        // The practice's first account runs it: it must be able to add the others.
        if (first)
            f.insert(col::C_JueSe, access::roleText(access::Role::Admin));
        else if (access::roleFromText(f.value(col::C_JueSe).toString()) == access::Role::None)
            f.insert(col::C_JueSe, access::roleText(access::Role::Reception));
        // Flags the caller left out default to "0", so new accounts start enabled, with no
        // password change demanded.
        if (!f.contains(col::I_TingYong))
            f.insert(col::I_TingYong, kNo);
        if (!f.contains(col::I_GengGaiMiMa))
            f.insert(col::I_GengGaiMiMa, kNo);
        const qint64 key = insertFields(c, tbl::Operator, f, columns(), col::RowKey);
        // The number names the account for good; the login name may change.
        audit::append(
            c, audit::Event::OperatorAdded, {},
            QStringLiteral("%1 %2（%3）").arg(n, f.value(col::C_XingMing).toString(), f.value(col::C_JueSe).toString()));
        // Both outputs are optional and are filled only after the insert succeeds.
        if (rowKey)
            *rowKey = key;
        if (number)
            *number = n;
        return Refusal::None;
    });
}

qint64 insert(Connection &c, const Fields &f)
{
    qint64 key = 0;
    // A refusal returns before anything is written, so throwing here leaves no partial row.
    const Refusal r = create(c, f, &key);
    if (r != Refusal::None)
        throw DbError(refusalText(r));
    return key;
}

Refusal modify(Connection &c, qint64 rowKey, const Fields &f, Change why)
{
    return withinTransaction(c, [&] {
        lockAccounts(c);
        bool found = false;
        // Read under the lock, so the checks below and the audit comparison see the committed
        // state.
        const Row stored = lockedRow(c, tbl::Operator, col::RowKey, rowKey, &found);
        if (!found)
            return Refusal::NotFound;
        if (f.contains(col::C_XingMing) && nameTaken(c, f.value(col::C_XingMing).toString(), rowKey))
            return Refusal::NameTaken;
        // The number is checked only when its trimmed value differs from the stored one, against
        // every other row.
        if (f.contains(col::I_YuanGongID) && f.value(col::I_YuanGongID).toString().trimmed() != stored.text(col::I_YuanGongID) &&
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE I_YuanGongID = ? AND RowKey <> ?").arg(tbl::Operator),
                     {f.value(col::I_YuanGongID).toString().trimmed(), rowKey}) > 0)
            return Refusal::NumberTaken;
        const QString oldRole = stored.text(col::C_JueSe);
        const QString newRole = f.contains(col::C_JueSe) ? f.value(col::C_JueSe).toString() : oldRole;
        const QString oldOff = stored.text(col::I_TingYong);
        const QString newOff = f.contains(col::I_TingYong) ? f.value(col::I_TingYong).toString() : oldOff;
        // Example: the only enabled administrator being switched to reception is active before and
        // not after, with 0 others, so the change is refused; disabling a non-administrator never
        // reaches the count.
        if (isActiveAdmin(oldRole, oldOff) && !isActiveAdmin(newRole, newOff) && activeAdminsBesides(c, rowKey) == 0)
            return Refusal::LastAdmin;

        const qint64 n = updateFields(c, tbl::Operator, f, columns(), col::RowKey, rowKey);
        if (n == 0)
            return Refusal::NotFound;
        const QString who = QStringLiteral("%1 %2").arg(stored.text(col::I_YuanGongID), stored.text(col::C_XingMing));
        // Secrets are never described, only named: a new salted hash differs
        // from the old one whether or not the secret did.
        const QStringList secrets{col::C_MiMa, col::C_WeiXin};
        if (why == Change::Details || why == Change::NewPassword) {
            const QStringList changed = audit::changedLabels(stored, f, columnLabels(), secrets);
            // A Details or NewPassword save logs its labelled changes. A Details save with no
            // labelled change still logs when role and flag are unchanged too, so a plain save
            // leaves an entry; a save that only changes role or flag relies on the entries below.
            if (why == Change::NewPassword || !changed.isEmpty() || (oldRole == newRole && oldOff == newOff))
                audit::append(c, audit::Event::OperatorChanged, {},
                              QStringLiteral("%1：%2").arg(who, audit::changeText(changed)));
        } else if (why == Change::PasswordReset) {
            audit::append(c, audit::Event::PasswordResetByPhrase, {}, who);
        } else if (why == Change::AdminReset) {
            audit::append(c, audit::Event::PasswordResetByAdmin, {}, who);
        }
        // A role change and an enable or disable change each get their own entry, beside any
        // details entry.
        if (oldRole != newRole)
            audit::append(c, audit::Event::RoleChanged, {}, QStringLiteral("%1：%2 → %3").arg(who, oldRole, newRole));
        if ((oldOff == kYes) != (newOff == kYes))
            audit::append(c, newOff == kYes ? audit::Event::AccountDisabled : audit::Event::AccountEnabled, {}, who);
        return Refusal::None;
    });
}

void update(Connection &c, qint64 rowKey, const Fields &f, Change why)
{
    // Refusals other than NotFound become DbError; the transaction has already returned without
    // writing.
    const Refusal r = modify(c, rowKey, f, why);
    // A row gone is no refusal of the old update: it changed nothing.
    if (r != Refusal::None && r != Refusal::NotFound)
        throw DbError(refusalText(r));
}

} // namespace velmo::OperatorTable
