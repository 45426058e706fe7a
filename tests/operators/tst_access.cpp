// The access rules as one table: every role, every action, on a record of
// the account's own, of another account and of nobody, with and without the
// practice's "咨询师可查看全部档案".
#include "shared/access/Access.h"

#include <QtTest>

using namespace velmo::access;

namespace
{

// Says who owns the test record compared with the account that account() builds ("CZ002").
// record() turns Own into "CZ002", Other into "CZ003" and Nobody into an empty owner.
enum class Whose { Own, Other, Nobody };

// One row of expected outcomes for one action. Only the counsellor's outcome depends on who owns
// the record. The admin and reception flags are used for all three Whose values.
struct Rule {
    Action action;
    // allowed for: admin, counsellor (own / other / nobody's), reception
    bool admin;
    bool counsellorOwn, counsellorOther, counsellorNobody;
    bool reception;
};

// This table drives rules_data and disabledOrUnknownMayDoNothing. An action added here is checked
// against every role and ownership, and against disabled, role-less and numberless accounts.
// Example: the ReadContent row {true, true, false, false, false} lets an admin read any record, a
// counsellor only their own, and reception none.
const Rule kRules[] = {
    {Action::ListRecords, true, true, true, true, true},    {Action::CreateRecord, true, true, true, true, true},
    {Action::ReadContent, true, true, false, false, false}, {Action::WriteContent, true, true, false, false, false},
    {Action::PrintExport, true, true, false, false, false}, {Action::DeleteRecord, true, true, false, false, false},
    {Action::Categories, true, true, true, true, false},    {Action::Administration, true, false, false, false, false},
    {Action::RecordLog, true, true, false, false, false},   {Action::OwnAccount, true, true, true, true, true},
};

// Every account built here has the number "CZ002", the same number record(Whose::Own) puts in the
// owner field. That number is what makes a record count as the account's own in these tests.
Account account(Role r)
{
    Account a;
    a.number = QStringLiteral("CZ002");
    a.name = QStringLiteral("李老师");
    a.role = r;
    return a;
}

// Only the owner is set. signedOff keeps its default, so tests that need a signed record must set
// it themselves.
RecordFacts record(Whose w)
{
    RecordFacts f;
    f.owner = w == Whose::Own ? QStringLiteral("CZ002") : w == Whose::Other ? QStringLiteral("CZ003") : QString();
    return f;
}

} // namespace

class TstAccess : public QObject
{
    Q_OBJECT
  private slots:
    void rules_data();
    void rules();
    void readAllSettingWidensReadingOnly_data();
    void readAllSettingWidensReadingOnly();
    void disabledOrUnknownMayDoNothing();
    void signedRecordIsNotDeletedByItsCounsellor();
    void signingRules_data();
    void signingRules();
    void rolesAreStoredByName();
};

// Each Rule gives three ownerships times three roles, so nine rows. The ten rules in kRules give
// 90 rows, all named from actionText.
void TstAccess::rules_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("whose");
    QTest::addColumn<bool>("expected");
    for (const Rule &r : kRules) {
        for (Whose w : {Whose::Own, Whose::Other, Whose::Nobody}) {
            const char *ws = w == Whose::Own ? "own" : w == Whose::Other ? "other" : "nobody's";
            // The admin and reception columns ignore ownership, so only the counsellor needs a
            // flag chosen by w.
            const bool counsellor = w == Whose::Own     ? r.counsellorOwn
                                    : w == Whose::Other ? r.counsellorOther
                                                        : r.counsellorNobody;
            // The QByteArray is kept in a named variable so its constData() stays valid while
            // addRow formats the %s arguments.
            const QByteArray a = actionText(r.action).toUtf8();
            QTest::addRow("管理员 %s %s", a.constData(), ws) << int(Role::Admin) << int(r.action) << int(w) << r.admin;
            QTest::addRow("咨询师 %s %s", a.constData(), ws) << int(Role::Counsellor) << int(r.action) << int(w) << counsellor;
            QTest::addRow("前台 %s %s", a.constData(), ws) << int(Role::Reception) << int(r.action) << int(w) << r.reception;
        }
    }
}

// Roles, actions and ownership travel through the data table as ints and are cast back here.
// allowed is called without a Policy, unlike in readAllSettingWidensReadingOnly.
void TstAccess::rules()
{
    QFETCH(int, role);
    QFETCH(int, action);
    QFETCH(int, whose);
    QFETCH(bool, expected);
    QCOMPARE(allowed(account(Role(role)), Action(action), record(Whose(whose))), expected);
}

// Rows give only a role and an action. The test body checks each row against both another
// account's record and nobody's record, expecting the same result.
void TstAccess::readAllSettingWidensReadingOnly_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("expected");
    QTest::newRow("咨询师 reads another's record") << int(Role::Counsellor) << int(Action::ReadContent) << true;
    QTest::newRow("咨询师 still does not write it") << int(Role::Counsellor) << int(Action::WriteContent) << false;
    QTest::newRow("咨询师 still does not print it") << int(Role::Counsellor) << int(Action::PrintExport) << false;
    QTest::newRow("咨询师 still does not delete it") << int(Role::Counsellor) << int(Action::DeleteRecord) << false;
    QTest::newRow("前台 still reads nothing") << int(Role::Reception) << int(Action::ReadContent) << false;
}

void TstAccess::readAllSettingWidensReadingOnly()
{
    QFETCH(int, role);
    QFETCH(int, action);
    QFETCH(bool, expected);
    // With counsellorsReadAll set, the counsellor's ReadContent is the only row whose result
    // differs from kRules. Write, print and delete stay refused, and reception still reads
    // nothing.
    Policy p;
    p.counsellorsReadAll = true;
    QCOMPARE(allowed(account(Role(role)), Action(action), record(Whose::Other), p), expected);
    QCOMPARE(allowed(account(Role(role)), Action(action), record(Whose::Nobody), p), expected);
}

// Three accounts that must be refused every action in kRules, even on their own record: a disabled
// admin, an account with Role::None, and an admin whose number has been cleared. The third shows
// that admin rights, which kRules does not tie to ownership, still need a number.
void TstAccess::disabledOrUnknownMayDoNothing()
{
    Account off = account(Role::Admin);
    off.disabled = true;
    Account none = account(Role::None);
    Account nobody = account(Role::Admin);
    nobody.number.clear();
    for (const Rule &r : kRules) {
        QVERIFY(!allowed(off, r.action, record(Whose::Own)));
        QVERIFY(!allowed(none, r.action, record(Whose::Own)));
        QVERIFY(!allowed(nobody, r.action, record(Whose::Own)));
    }
}

// kRules lets a counsellor delete their own record. Once signedOff is set, that counsellor is
// refused while an admin still may delete it.
void TstAccess::signedRecordIsNotDeletedByItsCounsellor()
{
    RecordFacts f = record(Whose::Own);
    f.signedOff = true;
    QVERIFY(!allowed(account(Role::Counsellor), Action::DeleteRecord, f));
    QVERIFY(allowed(account(Role::Admin), Action::DeleteRecord, f));
}

// Signing and adding an addendum belong to the record's owner and the
// administrators; reopening to the administrators alone.
void TstAccess::signingRules_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("whose");
    QTest::addColumn<bool>("expected");
    struct Row {
        const char *name;
        Role role;
        Action action;
        Whose whose;
        bool expected;
    };
    const Row rows[] = {
        {"管理员 signs another's", Role::Admin, Action::Sign, Whose::Other, true},
        {"管理员 signs nobody's", Role::Admin, Action::Sign, Whose::Nobody, true},
        {"咨询师 signs own", Role::Counsellor, Action::Sign, Whose::Own, true},
        {"咨询师 signs another's", Role::Counsellor, Action::Sign, Whose::Other, false},
        {"咨询师 signs nobody's", Role::Counsellor, Action::Sign, Whose::Nobody, false},
        {"前台 signs", Role::Reception, Action::Sign, Whose::Own, false},
        {"管理员 adds to another's", Role::Admin, Action::AddAddendum, Whose::Other, true},
        {"咨询师 adds to own", Role::Counsellor, Action::AddAddendum, Whose::Own, true},
        {"咨询师 adds to another's", Role::Counsellor, Action::AddAddendum, Whose::Other, false},
        {"前台 adds", Role::Reception, Action::AddAddendum, Whose::Own, false},
        {"管理员 reopens", Role::Admin, Action::Reopen, Whose::Other, true},
        {"咨询师 reopens own", Role::Counsellor, Action::Reopen, Whose::Own, false},
        {"前台 reopens", Role::Reception, Action::Reopen, Whose::Own, false},
    };
    for (const Row &r : rows)
        QTest::newRow(r.name) << int(r.role) << int(r.action) << int(r.whose) << r.expected;
}

// Each row is asserted four ways: plain, with counsellorsReadAll on, with the record signed off,
// and for a disabled copy of the account. The first three must all give the row's expected value;
// the disabled account is always refused.
void TstAccess::signingRules()
{
    QFETCH(int, role);
    QFETCH(int, action);
    QFETCH(int, whose);
    QFETCH(bool, expected);
    RecordFacts f = record(Whose(whose));
    QCOMPARE(allowed(account(Role(role)), Action(action), f), expected);
    // Reading every record widens none of them.
    Policy all;
    all.counsellorsReadAll = true;
    QCOMPARE(allowed(account(Role(role)), Action(action), f, all), expected);
    // signedOff is set only after the Policy check, so the signed case runs with no Policy. It
    // must not change who may sign, add an addendum or reopen.
    f.signedOff = true;
    QCOMPARE(allowed(account(Role(role)), Action(action), f), expected);
    Account off = account(Role(role));
    off.disabled = true;
    QVERIFY(!allowed(off, Action(action), f));
}

// Shows three things. Each real role survives a round trip through its text. Surrounding spaces in
// the text are accepted. Unknown text, such as the English word, gives Role::None. The last line
// pins the exact refusal message for ReadContent.
void TstAccess::rolesAreStoredByName()
{
    for (Role r : {Role::Admin, Role::Counsellor, Role::Reception})
        QCOMPARE(roleFromText(roleText(r)), r);
    QCOMPARE(roleFromText(QStringLiteral(" 咨询师 ")), Role::Counsellor);
    QCOMPARE(roleFromText(QStringLiteral("administrator")), Role::None);
    QCOMPARE(refusalText(Action::ReadContent), QStringLiteral("您没有查看此咨询档案内容的权限"));
}

QTEST_GUILESS_MAIN(TstAccess)
#include "tst_access.moc"
