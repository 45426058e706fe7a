#pragma once
// Who may do what: the one answer every window of the client and every job
// of the generator asks before acting. The rules live here and nowhere else;
// a window only decides how to show a refusal (a control disabled or hidden,
// or the message of refusalText()).
#include <QString>
#include <QStringList>

namespace velmo::access
{

// One role per account, stored in table 003 as its Chinese name.
enum class Role { None, Admin, Counsellor, Reception };
QString roleText(Role r);               // "管理员", "咨询师", "前台"; empty for None
Role roleFromText(const QString &text); // None for anything else
const QStringList &roleTexts();         // the three, in the order the drop-down offers them

enum class Action {
    ListRecords,  // the record list, its columns only
    CreateRecord, // a new record's client details
    ReadContent,  // the summary, the four pages and the appendix
    WriteContent, // the same, written
    PrintExport,  // print, preview, Word and PDF export of a record
    DeleteRecord,
    Categories,     // the categories window
    Administration, // company details, accounts, backup and restore, the audit log, practice settings
    RecordLog,      // 访问记录 of one record
    OwnAccount,     // one's own account details and password
    Sign,           // 签名锁定: the record's content is closed
    Reopen,         // 撤销签名: a signed record opened again, with a reason
    AddAddendum,    // 补充说明 to a signed record
};
QString actionText(Action a); // for the audit entry of a refusal

// The account acting, as the login found it.
struct Account {
    QString number; // I_YuanGongID
    QString name;
    Role role = Role::None;
    bool disabled = false;
};

// What the rules need to know of one record; ignored by actions that concern no record.
struct RecordFacts {
    QString owner;          // the owner's account number, empty when nobody owns it
    bool signedOff = false; // a signed record is no longer deleted by its counsellor
};

// The practice's settings that widen the rules.
struct Policy {
    bool counsellorsReadAll = false; // "咨询师可查看全部档案"
};

bool allowed(const Account &who, Action what, const RecordFacts &record = {}, const Policy &policy = {});

// The message a user gets when an action is refused, in the program's words
// ("您没有查看此咨询档案内容的权限" for ReadContent).
QString refusalText(Action a);

} // namespace velmo::access
