/*
 * Maps the three account roles to and from their stored Chinese names, gives each action its audit
 * wording and refusal message, and decides in allowed() whether an account may take an action on a
 * record. allowed() checks the account itself first, then its role. An administrator may do
 * everything. A counsellor is limited by owning the record, by its signed state and by the
 * read-all policy. Reception may only list records, create them and change its own account. The
 * text functions are plain lookups with no shared state.
 */
#include "shared/access/Access.h"

namespace velmo::access
{

QString roleText(Role r)
{
    switch (r) {
    case Role::Admin:
        return QStringLiteral("管理员");
    case Role::Counsellor:
        return QStringLiteral("咨询师");
    case Role::Reception:
        return QStringLiteral("前台");
    case Role::None:
        break;
    }
    return {};
}

Role roleFromText(const QString &text)
{
    // Trimming lets a stored name with stray blanks still match; any other text, the empty text of
    // None included, gives None.
    const QString t = text.trimmed();
    for (Role r : {Role::Admin, Role::Counsellor, Role::Reception})
        if (t == roleText(r))
            return r;
    return Role::None;
}

const QStringList &roleTexts()
{
    static const QStringList l{roleText(Role::Admin), roleText(Role::Counsellor), roleText(Role::Reception)};
    return l;
}

QString actionText(Action a)
{
    switch (a) {
    case Action::ListRecords:
        return QStringLiteral("查看档案列表");
    case Action::CreateRecord:
        return QStringLiteral("新建档案");
    case Action::ReadContent:
        return QStringLiteral("查看档案内容");
    case Action::WriteContent:
        return QStringLiteral("修改档案内容");
    case Action::PrintExport:
        return QStringLiteral("打印或导出档案");
    case Action::DeleteRecord:
        return QStringLiteral("删除档案");
    case Action::Categories:
        return QStringLiteral("类别管理");
    case Action::Administration:
        return QStringLiteral("系统管理");
    case Action::RecordLog:
        return QStringLiteral("查看访问记录");
    case Action::OwnAccount:
        return QStringLiteral("修改本人账户");
    case Action::Sign:
        return QStringLiteral("签名锁定档案");
    case Action::Reopen:
        return QStringLiteral("撤销档案签名");
    case Action::AddAddendum:
        return QStringLiteral("添加补充说明");
    }
    return {};
}

bool allowed(const Account &who, Action what, const RecordFacts &record, const Policy &policy)
{
    // A disabled account, or one without a number, is refused every action, an administrator's
    // too, before its role is looked at.
    if (who.disabled || who.number.isEmpty())
        return false;
    // A record nobody owns is nobody's own: only administrators open it
    // until one of them assigns it.
    const bool own = !record.owner.isEmpty() && record.owner == who.number;
    switch (who.role) {
    case Role::Admin:
        return true;
    case Role::Counsellor:
        switch (what) {
        case Action::ListRecords:
        case Action::CreateRecord:
        case Action::Categories:
        case Action::OwnAccount:
            return true;
        case Action::ReadContent:
            // Example: with counsellorsReadAll off, counsellor "7" reads a record owned by "7" but
            // not one owned by "9" or by nobody; with it on, all three.
            return own || policy.counsellorsReadAll;
        case Action::WriteContent:
        case Action::PrintExport:
        case Action::RecordLog:
        case Action::Sign:
        case Action::AddAddendum:
            return own;
        case Action::DeleteRecord:
            // Once a record is signed off its owner can no longer delete it; an administrator
            // still can, through the true returned above.
            return own && !record.signedOff;
        case Action::Administration:
        case Action::Reopen:
            return false;
        }
        return false;
    case Role::Reception:
        // Reception depends on neither the record nor the policy: only these three actions pass.
        return what == Action::ListRecords || what == Action::CreateRecord || what == Action::OwnAccount;
    case Role::None:
        break;
    }
    return false;
}

QString refusalText(Action a)
{
    switch (a) {
    case Action::ReadContent:
        return QStringLiteral("您没有查看此咨询档案内容的权限");
    case Action::WriteContent:
        return QStringLiteral("您没有修改此咨询档案内容的权限");
    case Action::PrintExport:
        return QStringLiteral("您没有打印或导出此咨询档案的权限");
    case Action::DeleteRecord:
        return QStringLiteral("您没有删除此咨询档案的权限");
    case Action::RecordLog:
        return QStringLiteral("您没有查看此咨询档案访问记录的权限");
    case Action::Categories:
        return QStringLiteral("您没有管理档案类别的权限");
    case Action::Administration:
        return QStringLiteral("您没有使用此功能的权限，请与管理员联系");
    case Action::Sign:
        return QStringLiteral("您没有签名锁定此咨询档案的权限");
    case Action::Reopen:
        return QStringLiteral("只有管理员可以撤销咨询档案的签名");
    case Action::AddAddendum:
        return QStringLiteral("您没有为此咨询档案添加补充说明的权限");
    case Action::ListRecords:
    case Action::CreateRecord:
    case Action::OwnAccount:
        break;
    }
    // ListRecords, CreateRecord and OwnAccount, and any value the switch does not name, get this
    // general refusal.
    return QStringLiteral("您没有使用此功能的权限");
}

} // namespace velmo::access
