// Accounts in table 003: numbers, roles, disabled accounts, unique login
// names and the last administrator, each decided inside the writing
// transaction (two desks at once); the migration of an older database; the
// owner a new record gets; a refused access leaves an audit entry.
#include "common/TestSupport.h"
#include "shared/Schema.h"
#include "shared/access/AccessCheck.h"
#include "shared/audit/AuditLog.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/SettingTable.h"

#include <QtTest>

using namespace velmo;
using velmo::test::TestDb;
using velmo::test::together;
namespace OT = OperatorTable;
namespace RT = RecordTable;

namespace
{

// These role texts are what the C_JueSe column holds. Tests compare stored rows against them
// directly.
const QString kAdmin = QStringLiteral("管理员");
const QString kCounsellor = QStringLiteral("咨询师");
const QString kReception = QStringLiteral("前台");

// Builds the fields for a new account: a login name and a placeholder password hash. The role
// column is added only when a role is given. Otherwise create() picks one: reception, or
// administrator for the very first account, as numbersAndRoles shows.
Fields account(const QString &name, const QString &role = {})
{
    Fields f{{OT::col::C_XingMing, name}, {OT::col::C_MiMa, QStringLiteral("$argon2id$x")}};
    if (!role.isEmpty())
        f.insert(OT::col::C_JueSe, role);
    return f;
}

// Looks an account up by its number. If none is found it only warns and still returns the row from
// byNumber, so the comparison that follows fails with the warning beside it.
Row stored(Connection &c, const QString &number)
{
    bool found = false;
    const Row r = OT::byNumber(c, number, &found);
    if (!found)
        qWarning("no account %s", qPrintable(number));
    return r;
}

// RowKey is the key that OT::modify and OT::update take. The account numbers themselves are not
// used for that.
qint64 keyOf(Connection &c, const QString &number)
{
    return stored(c, number).integer(OT::col::RowKey);
}

// Counts the audit entries of one event type. It is used to show that each kind of change is
// logged exactly as often as expected.
qint64 entries(Connection &c, audit::Event e)
{
    audit::Filter f;
    f.event = e;
    return audit::count(c, f);
}

} // namespace

class TstAccounts : public QObject
{
    Q_OBJECT
  private slots:
    void numbersAndRoles();
    void loginNamesAreUniqueWhateverTheCase();
    void twoDesksAddingTheSameNameStoreOne();
    void lastActiveAdministratorStays_data();
    void lastActiveAdministratorStays();
    void twoDesksDemotingTheLastTwoAdministratorsKeepOne();
    void accountChangesAreLogged();
    void migrationGivesRolesAndOwners();
    void newRecordBelongsToItsCounsellorOrItsCreator();
    void refusedAccessIsLogged();
};

// Numbers run "CZ001", "CZ002", … in order of creation. nextNumber predicts the number create()
// then assigns through its last argument.
void TstAccounts::numbersAndRoles()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    QCOMPARE(OT::nextNumber(*c), QStringLiteral("CZ001"));
    // The first account runs the practice, whatever role it was given.
    QString n;
    QCOMPARE(OT::create(*c, account(QStringLiteral("张主任"), kReception), nullptr, &n), OT::Refusal::None);
    QCOMPARE(n, QStringLiteral("CZ001"));
    QCOMPARE(stored(*c, n).text(OT::col::C_JueSe), kAdmin);
    QCOMPARE(OT::nextNumber(*c), QStringLiteral("CZ002"));
    QCOMPARE(OT::create(*c, account(QStringLiteral("李老师"), kCounsellor), nullptr, &n), OT::Refusal::None);
    QCOMPARE(n, QStringLiteral("CZ002"));
    QCOMPARE(stored(*c, n).text(OT::col::C_JueSe), kCounsellor);
    // No role given: the least one.
    QCOMPARE(OT::create(*c, account(QStringLiteral("小王")), nullptr, &n), OT::Refusal::None);
    QCOMPARE(n, QStringLiteral("CZ003"));
    QCOMPARE(stored(*c, n).text(OT::col::C_JueSe), kReception);
    QVERIFY(!OT::isDisabled(stored(*c, n)));
    QVERIFY(!OT::mustChangePassword(stored(*c, n)));
    // A number asked for that is taken is refused, as the first-use window asks for "CZ001".
    Fields again = account(QStringLiteral("别人"));
    again.insert(OT::col::I_YuanGongID, QStringLiteral("CZ001"));
    QCOMPARE(OT::create(*c, again), OT::Refusal::NumberTaken);
    // A disabled account keeps its number: the next one is still new.
    OT::update(*c, keyOf(*c, QStringLiteral("CZ003")), {{OT::col::I_TingYong, QStringLiteral("1")}});
    QCOMPARE(OT::nextNumber(*c), QStringLiteral("CZ004"));
    // Three rows: the create refused with NumberTaken added nothing.
    QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tbl::Operator)), 3);
}

// Login names are compared ignoring case and surrounding spaces, both on create and on rename.
// modify returns a Refusal, whereas insert reports the same clash by throwing DbError.
void TstAccounts::loginNamesAreUniqueWhateverTheCase()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    QCOMPARE(OT::create(*c, account(QStringLiteral("Lee"))), OT::Refusal::None);
    QCOMPARE(OT::create(*c, account(QStringLiteral("LEE"), kCounsellor)), OT::Refusal::NameTaken);
    QCOMPARE(OT::create(*c, account(QStringLiteral(" lee "), kCounsellor)), OT::Refusal::NameTaken);
    QCOMPARE(OT::create(*c, account(QStringLiteral("Wang"), kCounsellor)), OT::Refusal::None);
    // Renaming onto another account's name is refused; keeping one's own is not.
    const qint64 wang = keyOf(*c, QStringLiteral("CZ002"));
    QCOMPARE(OT::modify(*c, wang, {{OT::col::C_XingMing, QStringLiteral("lEE")}}), OT::Refusal::NameTaken);
    // Changing only the case of one's own name is allowed, since the only match is the account
    // itself.
    QCOMPARE(OT::modify(*c, wang, {{OT::col::C_XingMing, QStringLiteral("WANG")}}), OT::Refusal::None);
    QVERIFY_THROWS_EXCEPTION(DbError, OT::insert(*c, account(QStringLiteral("wang"))));
    QCOMPARE(stored(*c, QStringLiteral("CZ002")).text(OT::col::C_XingMing), QStringLiteral("WANG"));
}

// Two connections create accounts at the same moment through together(), which returns the errors
// raised on the desks. In every round the two names differ only in case, so exactly one create may
// succeed.
void TstAccounts::twoDesksAddingTheSameNameStoreOne()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    std::unique_ptr<Connection> desks[2] = {db.connect(), db.connect()};
    // An account is seeded first so that neither desk creates the very first account, which
    // numbersAndRoles shows is always made administrator.
    OT::insert(*desks[0], account(QStringLiteral("张主任")));
    constexpr int kRounds = 8;
    QList<OT::Refusal> results[2];
    const QStringList errors = together(2, [&](int desk) {
        for (int round = 0; round < kRounds; ++round) {
            // The same name in another case on each desk.
            const QString name =
                desk == 0 ? QStringLiteral("counsellor%1").arg(round) : QStringLiteral("COUNSELLOR%1").arg(round);
            results[desk] << OT::create(*desks[desk], account(name, kCounsellor));
        }
    });
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    for (int round = 0; round < kRounds; ++round) {
        const bool first = results[0].at(round) == OT::Refusal::None;
        const bool second = results[1].at(round) == OT::Refusal::None;
        // first != second means exactly one desk stored the name in this round. Both succeeding or
        // both being refused fails the round.
        QVERIFY2(first != second, qPrintable(QStringLiteral("round %1").arg(round)));
    }
    Connection &c = *desks[0];
    // One seeded account plus one per round. The DISTINCT count below also shows that concurrent
    // creates never shared a number.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tbl::Operator)), 1 + kRounds);
    // Every account has a number of its own.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(DISTINCT I_YuanGongID) FROM %1").arg(tbl::Operator)), 1 + kRounds);
}

// Three ways an administrator stops counting as an active one: being disabled, or being demoted to
// either lesser role.
void TstAccounts::lastActiveAdministratorStays_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::newRow("disabled") << OT::col::I_TingYong << QStringLiteral("1");
    QTest::newRow("made a counsellor") << OT::col::C_JueSe << kCounsellor;
    QTest::newRow("made a receptionist") << OT::col::C_JueSe << kReception;
}

// The first account is administrator by being first; the second is made one explicitly. Once the
// second is disabled, changing the first is refused: modify returns LastAdmin and update throws
// DbError, and the stored row is left as it was.
void TstAccounts::lastActiveAdministratorStays()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    OT::insert(*c, account(QStringLiteral("张主任")));
    OT::insert(*c, account(QStringLiteral("李老师"), kAdmin));
    const qint64 first = keyOf(*c, QStringLiteral("CZ001"));
    const qint64 second = keyOf(*c, QStringLiteral("CZ002"));
    // A second administrator who is disabled does not count.
    QCOMPARE(OT::modify(*c, second, {{OT::col::I_TingYong, QStringLiteral("1")}}), OT::Refusal::None);
    QCOMPARE(OT::modify(*c, first, {{column, value}}), OT::Refusal::LastAdmin);
    QVERIFY_THROWS_EXCEPTION(DbError, OT::update(*c, first, {{column, value}}));
    QCOMPARE(stored(*c, QStringLiteral("CZ001")).text(OT::col::C_JueSe), kAdmin);
    QVERIFY(!OT::isDisabled(stored(*c, QStringLiteral("CZ001"))));
    // Enabled again, the other administrator lets the first one go.
    QCOMPARE(OT::modify(*c, second, {{OT::col::I_TingYong, QStringLiteral("0")}}), OT::Refusal::None);
    QCOMPARE(OT::modify(*c, first, {{column, value}}), OT::Refusal::None);
    QCOMPARE(OT::modify(*c, second, {{column, value}}), OT::Refusal::LastAdmin);
}

// Each round empties the table and adds two administrators; the first account becomes
// administrator by being first. The desks then try, at the same time, to remove one each. Exactly
// one change must succeed and exactly one active administrator must remain.
void TstAccounts::twoDesksDemotingTheLastTwoAdministratorsKeepOne()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    std::unique_ptr<Connection> desks[2] = {db.connect(), db.connect()};
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        Connection &c = *desks[0];
        // Emptying the table lets numbering start again at CZ001, which the keyOf lookups below
        // depend on.
        c.exec(QStringLiteral("DELETE FROM %1").arg(tbl::Operator));
        OT::insert(c, account(QStringLiteral("甲")));
        OT::insert(c, account(QStringLiteral("乙"), kAdmin));
        const qint64 keys[2] = {keyOf(c, QStringLiteral("CZ001")), keyOf(c, QStringLiteral("CZ002"))};
        OT::Refusal results[2];
        const QStringList errors = together(2, [&](int desk) {
            // One desk disables its administrator, the other demotes the other one.
            const Fields f =
                desk == 0 ? Fields{{OT::col::I_TingYong, QStringLiteral("1")}} : Fields{{OT::col::C_JueSe, kReception}};
            results[desk] = OT::modify(*desks[desk], keys[desk], f);
        });
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        QVERIFY((results[0] == OT::Refusal::None) != (results[1] == OT::Refusal::None));
        // Active administrators are those with the administrator role whose I_TingYong is not '1'.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE C_JueSe = ? AND I_TingYong <> '1'").arg(tbl::Operator),
                          {kAdmin}),
                 1);
    }
}

// The two inserts log OperatorAdded. Each update logs its own kind of event: role change, disable,
// enable, and a password reset marked by Change::AdminReset. The role change detail holds the
// number, the name, and the old and new role.
void TstAccounts::accountChangesAreLogged()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    OT::insert(*c, account(QStringLiteral("张主任")));
    OT::insert(*c, account(QStringLiteral("李老师"), kCounsellor));
    const qint64 lee = keyOf(*c, QStringLiteral("CZ002"));
    OT::update(*c, lee, {{OT::col::C_JueSe, kReception}});
    OT::update(*c, lee, {{OT::col::I_TingYong, QStringLiteral("1")}});
    OT::update(*c, lee, {{OT::col::I_TingYong, QStringLiteral("0")}});
    // The reset sets a new hash and sets I_GengGaiMiMa to "1". The mustChangePassword check below
    // reads that flag.
    OT::update(*c, lee, {{OT::col::C_MiMa, QStringLiteral("$argon2id$tmp")}, {OT::col::I_GengGaiMiMa, QStringLiteral("1")}},
               OT::Change::AdminReset);
    QCOMPARE(entries(*c, audit::Event::OperatorAdded), 2);
    QCOMPARE(entries(*c, audit::Event::RoleChanged), 1);
    QCOMPARE(entries(*c, audit::Event::AccountDisabled), 1);
    QCOMPARE(entries(*c, audit::Event::AccountEnabled), 1);
    QCOMPARE(entries(*c, audit::Event::PasswordResetByAdmin), 1);
    audit::Filter f;
    f.event = audit::Event::RoleChanged;
    QCOMPARE(audit::page(*c, f, 0, 1).first().detail, QStringLiteral("CZ002 李老师：咨询师 → 前台"));
    QVERIFY(OT::mustChangePassword(stored(*c, QStringLiteral("CZ002"))));
    // A refused change leaves no entry.
    const qint64 before = audit::count(*c, {});
    QCOMPARE(OT::modify(*c, keyOf(*c, QStringLiteral("CZ001")), {{OT::col::C_JueSe, kCounsellor}}), OT::Refusal::LastAdmin);
    QCOMPARE(audit::count(*c, {}), before);
}

// Builds a version-7 database with accounts and records that have no roles or owners, then runs
// ensureSchema up to kSchemaVersion. Accounts get roles there. A record gets an owner only when
// exactly one account has exactly its counsellor name: 803 is shared, 804 matches no account, and
// 805 has a trailing space, so all three are left without an owner.
void TstAccounts::migrationGivesRolesAndOwners()
{
    TestDb db(QString(), false);
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    ensureSchema(*c, 7);
    const auto addOperator = [&](const char *number, const char *name) {
        c->exec(QStringLiteral("INSERT INTO %1 (I_YuanGongID, C_XingMing) VALUES (?, ?)").arg(tbl::Operator),
                {QString::fromUtf8(number), QString::fromUtf8(name)});
    };
    addOperator("CZ001", "张主任");
    addOperator("CZ007", "李老师");
    addOperator("CZ008", "王老师");
    addOperator("CZ009", "王老师"); // two accounts share this name: its records belong to nobody
    const auto addRecord = [&](const char *number, const char *counsellor) {
        c->exec(QStringLiteral("INSERT INTO %1 (I_BianBho, C_ZiXunShi) VALUES (?, ?)").arg(tbl::Record),
                {QString::fromUtf8(number), QString::fromUtf8(counsellor)});
    };
    addRecord("2017081801", "李老师");
    addRecord("2017081802", "张主任");
    addRecord("2017081803", "王老师");
    addRecord("2017081804", "赵老师");
    addRecord("2017081805", "李老师 "); // not exactly the name
    ensureSchema(*c);
    QCOMPARE(c->scalar(QStringLiteral("SELECT MAX(Version) FROM VelmoSchema")), kSchemaVersion);
    QCOMPARE(stored(*c, QStringLiteral("CZ001")).text(OT::col::C_JueSe), kAdmin);
    QCOMPARE(stored(*c, QStringLiteral("CZ007")).text(OT::col::C_JueSe), kCounsellor);
    QVERIFY(!OT::isDisabled(stored(*c, QStringLiteral("CZ007"))));
    const auto owner = [&](const char *number) {
        return RT::byNumber(*c, QString::fromUtf8(number), nullptr).text(RT::col::I_SuoYouZhe);
    };
    QCOMPARE(owner("2017081801"), QStringLiteral("CZ007"));
    QCOMPARE(owner("2017081802"), QStringLiteral("CZ001"));
    QCOMPARE(owner("2017081803"), QString());
    QCOMPARE(owner("2017081804"), QString());
    QCOMPARE(owner("2017081805"), QString());
    // The default passed is "0", so this passes whether the migration stored "0" or stored
    // nothing.
    QCOMPARE(SettingTable::value(*c, SettingTable::CounsellorsReadAll, QStringLiteral("0")), QStringLiteral("0"));
    // A practice whose only account is not "CZ001" still has an administrator.
    TestDb other(QStringLiteral("other"), false);
    auto o = other.connect();
    ensureSchema(*o, 7);
    o->exec(QStringLiteral("INSERT INTO %1 (I_YuanGongID, C_XingMing) VALUES ('CZ005', '孙老师')").arg(tbl::Operator));
    ensureSchema(*o);
    QCOMPARE(stored(*o, QStringLiteral("CZ005")).text(OT::col::C_JueSe), kAdmin);
}

// A new record belongs to the active counsellor account whose name matches C_ZiXunShi. Otherwise
// it belongs to the creator given in I_SuoYouZhe. The disabled CZ003, the reception account CZ004
// and a name with no account all fall back to the creator.
void TstAccounts::newRecordBelongsToItsCounsellorOrItsCreator()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    OT::insert(*c, account(QStringLiteral("张主任")));
    OT::insert(*c, account(QStringLiteral("李老师"), kCounsellor));
    OT::insert(*c, account(QStringLiteral("王老师"), kCounsellor));
    OT::insert(*c, account(QStringLiteral("小陈"), kReception));
    // CZ003 is disabled before any record is created, so the second record cannot go to it.
    OT::update(*c, keyOf(*c, QStringLiteral("CZ003")), {{OT::col::I_TingYong, QStringLiteral("1")}});
    const auto create = [&](const char *number, const char *counsellor, const char *creator) {
        qint64 id = 0;
        RT::insertNumbered(*c,
                           {{RT::col::I_BianBho, QString::fromUtf8(number)},
                            {RT::col::C_ZiXunShi, QString::fromUtf8(counsellor)},
                            {RT::col::I_SuoYouZhe, QString::fromUtf8(creator)}},
                           &id);
        return RT::byId(*c, id, nullptr).text(RT::col::I_SuoYouZhe);
    };
    QCOMPARE(create("2017081801", "李老师", "CZ004"), QStringLiteral("CZ002")); // the receptionist files it for the counsellor
    QCOMPARE(create("2017081802", "王老师", "CZ004"), QStringLiteral("CZ004")); // a disabled counsellor: the creator
    QCOMPARE(create("2017081803", "小陈", "CZ001"), QStringLiteral("CZ001"));   // not a counsellor: the creator
    QCOMPARE(create("2017081804", "外聘老师", "CZ002"), QStringLiteral("CZ002"));
    // An administrator hands a record over.
    const qint64 id = RT::byNumber(*c, QStringLiteral("2017081804"), nullptr).integer(RT::col::ID);
    RT::setOwner(*c, id, QStringLiteral("CZ001"));
    QCOMPARE(RT::byId(*c, id, nullptr).text(RT::col::I_SuoYouZhe), QStringLiteral("CZ001"));
    QCOMPARE(entries(*c, audit::Event::RecordOwnerChanged), 1);
}

// storedAccount reads the account's role from the database. A refused check writes an
// AccessRefused entry with the given record number and a detail of number, name and action text.
void TstAccounts::refusedAccessIsLogged()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    OT::insert(*c, account(QStringLiteral("张主任")));
    OT::insert(*c, account(QStringLiteral("李老师"), kCounsellor));
    const access::Account lee = access::storedAccount(*c, QStringLiteral("CZ002"));
    QCOMPARE(lee.role, access::Role::Counsellor);
    access::RecordFacts other;
    other.owner = QStringLiteral("CZ001");
    QVERIFY(!access::check(*c, lee, access::Action::ReadContent, other, QStringLiteral("2017081801"), 7));
    QCOMPARE(entries(*c, audit::Event::AccessRefused), 1);
    audit::Filter f;
    f.event = audit::Event::AccessRefused;
    const audit::Entry e = audit::page(*c, f, 0, 1).first();
    QCOMPARE(e.recordNumber, QStringLiteral("2017081801"));
    QCOMPARE(e.detail, QStringLiteral("CZ002 李老师：查看档案内容"));
    // The practice's setting, stored in the database, lets counsellors read every record.
    SettingTable::setValue(*c, SettingTable::CounsellorsReadAll, QStringLiteral("1"));
    QVERIFY(access::check(*c, lee, access::Action::ReadContent, other));
    QVERIFY(!access::check(*c, lee, access::Action::WriteContent, other));
    QCOMPARE(entries(*c, audit::Event::AccessRefused), 2);
    // A disabled account, as stored now, may do nothing.
    OT::update(*c, keyOf(*c, QStringLiteral("CZ002")), {{OT::col::I_TingYong, QStringLiteral("1")}});
    QVERIFY(!access::check(*c, access::storedAccount(*c, QStringLiteral("CZ002")), access::Action::ListRecords));
}

QTEST_GUILESS_MAIN(TstAccounts)
#include "tst_accounts.moc"
