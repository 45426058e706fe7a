// Signed records on both engines: a signature closes the record's row to
// every write, inside the writing transaction, also against a desk that read
// the record before it was signed; only an administrator reopens it, with a
// reason; addenda go beneath it; a row changed behind the program's back no
// longer matches its signature.
#include "common/TestSupport.h"
#include "shared/Schema.h"
#include "shared/access/Access.h"
#include "shared/audit/AuditLog.h"
#include "shared/signing/SignatureCheck.h"
#include "shared/tables/AddendumTable.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/SignatureTable.h"

#include <QtTest>

using namespace velmo;
using velmo::test::TestDb;
namespace RT = velmo::RecordTable;
namespace ST = velmo::SignatureTable;
namespace AT = velmo::AddendumTable;

namespace
{

// Account numbers shared by every case; addAccounts gives each one its role, and the CZ099 used in
// the data rows is never added, so it stands for an account with no row.
const QString kAdmin = QStringLiteral("CZ001");
const QString kOwner = QStringLiteral("CZ002");
const QString kOther = QStringLiteral("CZ003");
const QString kDesk = QStringLiteral("CZ004");

// Each account is stored with its role as the text access::roleText gives and with I_TingYong set
// to "0"; the "disable" row of deletionForAnAccount overwrites that column with '1'.
void addAccount(Connection &c, const QString &number, const QString &name, access::Role role)
{
    namespace oc = OperatorTable::col;
    OperatorTable::insert(c, {{oc::I_YuanGongID, number},
                              {oc::C_XingMing, name},
                              {oc::C_JueSe, access::roleText(role)},
                              {oc::I_TingYong, QStringLiteral("0")}});
}

// One administrator, two counsellors and one reception account. The owner's name is the one
// addRecord writes as C_ZiXunShi, and the one history and forRecord later report as signer and
// author.
void addAccounts(Connection &c)
{
    addAccount(c, kAdmin, QStringLiteral("张主任"), access::Role::Admin);
    addAccount(c, kOwner, QStringLiteral("王文静"), access::Role::Counsellor);
    addAccount(c, kOther, QStringLiteral("李老师"), access::Role::Counsellor);
    addAccount(c, kDesk, QStringLiteral("前台小刘"), access::Role::Reception);
}

// Inserts through the numbered path so the number is checked, takes the new key from the out
// pointer, then makes kOwner the owner; that ownership is what lets kOwner sign and add but not
// kOther.
qint64 addRecord(Connection &c, const QString &number)
{
    qint64 id = 0;
    RT::insertNumbered(c,
                       {{RT::col::I_BianBho, number},
                        {RT::col::C_XingMing, QStringLiteral("来访者")},
                        {RT::col::C_ZiXunJiLu1, QStringLiteral("第一页的记录")},
                        {RT::col::C_ZiXunShi, QStringLiteral("王文静")}},
                       &id);
    RT::setOwner(c, id, kOwner);
    return id;
}

// The found flag is read and dropped; callers only use this on records they created, or to compare
// content after a refused write.
Row stored(Connection &c, qint64 id)
{
    bool found = false;
    return RT::byId(c, id, &found);
}

// Only the event is set on the filter, so this counts every log entry of that kind; the cases use
// it to prove each refusal is logged exactly once.
qint64 entries(Connection &c, audit::Event e)
{
    audit::Filter f;
    f.event = e;
    return audit::count(c, f);
}

} // namespace

class TstSigning : public QObject
{
    Q_OBJECT
  private slots:
    void signedRecordRefusesEveryWrite_data();
    void signedRecordRefusesEveryWrite();
    void signedRecordIsNotDeleted();
    void staleDeskIsRefusedAfterAnotherSigns();
    void reopenThenSignAgainKeepsBothSignatures();
    void whoMaySignReopenAndAdd_data();
    void whoMaySignReopenAndAdd();
    void deletionForAnAccount_data();
    void deletionForAnAccount();
    void addendaGoUnderSignedRecordsOnly();
    void changedRowNoLongerMatches();
    void databaseCheckListsEveryMismatch();
    void contentHashCoversEveryField();
    void version8DatabaseGetsTheTables();
};

// The three write paths a signed row must refuse, as an int that the if chain in the case maps to
// a call.
void TstSigning::signedRecordRefusesEveryWrite_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("updateNumbered") << 0;
    QTest::newRow("update") << 1;
    QTest::newRow("setOwner") << 2;
}

void TstSigning::signedRecordRefusesEveryWrite()
{
    QFETCH(int, how);
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    addAccounts(*c);
    const qint64 id = addRecord(*c, QStringLiteral("2026121501"));
    QCOMPARE(ST::sign(*c, id, kOwner), ST::Outcome::Done);
    const Row before = stored(*c, id);
    // The change keeps the record's own number, so updateNumbered cannot answer NumberTaken; only
    // the signature can stop it.
    const Fields change{{RT::col::I_BianBho, QStringLiteral("2026121501")}, {RT::col::C_ZiXunJiLu1, QStringLiteral("改过")}};
    try {
        if (how == 0)
            RT::updateNumbered(*c, id, change);
        else if (how == 1)
            RT::update(*c, id, change);
        else
            RT::setOwner(*c, id, kOther);
        // QFAIL returns from the function rather than throwing, so the catch below never swallows
        // it.
        QFAIL("the write of a signed record went through");
    } catch (const DbError &e) {
        QVERIFY(e.isSignedRecord());
        QCOMPARE(e.message(), QStringLiteral("该咨询档案已签名锁定，不能修改；如需更正，请添加补充说明"));
    }
    // Equal hashes show the write was undone inside its transaction, not merely reported as
    // refused.
    QCOMPARE(ST::contentHash(stored(*c, id)), ST::contentHash(before));
    QVERIFY(ST::check(*c, id).matches);
    // One refusal entry for the one attempt, and the signing itself logged once beside it.
    QCOMPARE(entries(*c, audit::Event::SignedWriteRefused), 1);
    QCOMPARE(entries(*c, audit::Event::RecordSigned), 1);
}

void TstSigning::signedRecordIsNotDeleted()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    addAccounts(*c);
    const qint64 id = addRecord(*c, QStringLiteral("2026121501"));
    // Here the administrator signs; whoMaySignReopenAndAdd shows that both the administrator and
    // the owner may sign.
    QCOMPARE(ST::sign(*c, id, kAdmin), ST::Outcome::Done);
    try {
        // The deletion is refused by throwing DbError, not by returning a count of 0.
        RT::remove(*c, id);
        QFAIL("a signed record was deleted");
    } catch (const DbError &e) {
        QVERIFY(e.isSignedRecord());
        // Deletion has its own text from ST::signedDeleteText, separate from the message given to
        // the refused writes.
        QCOMPARE(e.message(), ST::signedDeleteText());
    }
    bool found = false;
    RT::byId(*c, id, &found);
    QVERIFY(found);
    // No deletion entry is logged, only the refusal.
    QCOMPARE(entries(*c, audit::Event::RecordDeleted), 0);
    QCOMPARE(entries(*c, audit::Event::SignedWriteRefused), 1);
    // Reopened, it can go.
    QCOMPARE(ST::reopen(*c, id, kAdmin, QStringLiteral("重复建档")), ST::Outcome::Done);
    // After the reopen the same call deletes the row and answers 1.
    QCOMPARE(RT::remove(*c, id), 1);
}

// Desk A reads the record, desk B signs it, desk A saves: refused by the
// write's own transaction, and the signed content stays as it was.
void TstSigning::staleDeskIsRefusedAfterAnotherSigns()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    // Two connections to the one database play two desks.
    auto deskA = db.connect();
    auto deskB = db.connect();
    addAccounts(*deskA);
    const qint64 id = addRecord(*deskA, QStringLiteral("2026121502"));
    // Desk A's copy, taken while the record is still unsigned.
    const Row loadedByA = stored(*deskA, id);
    QVERIFY(!ST::check(*deskA, id).signedOff);

    QCOMPARE(ST::sign(*deskB, id, kOwner), ST::Outcome::Done);
    const QString signedHash = ST::validSignature(*deskB, id)->hash;
    // The signature made on desk B covers exactly the content desk A loaded, so A's save would
    // replace signed content.
    QCOMPARE(signedHash, ST::contentHash(loadedByA));

    // The number is kept unchanged, so only the signature can refuse this save.
    Fields f{{RT::col::I_BianBho, loadedByA.text(RT::col::I_BianBho)}, {RT::col::C_ZiXunJiLu1, QStringLiteral("A 桌的修改")}};
    bool refused = false;
    try {
        RT::updateNumbered(*deskA, id, f);
    } catch (const DbError &e) {
        refused = e.isSignedRecord();
    }
    QVERIFY(refused);
    // Read back through desk B: the page text is still the one addRecord stored.
    QCOMPARE(stored(*deskB, id).text(RT::col::C_ZiXunJiLu1), QStringLiteral("第一页的记录"));
    QCOMPARE(ST::contentHash(stored(*deskB, id)), signedHash);
    // Desk A's connection, too, now sees content that matches the signature.
    QVERIFY(ST::check(*deskA, id).matches);
}

void TstSigning::reopenThenSignAgainKeepsBothSignatures()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    addAccounts(*c);
    const qint64 id = addRecord(*c, QStringLiteral("2026121503"));
    QCOMPARE(ST::sign(*c, id, kOwner), ST::Outcome::Done);
    // A second signing of a signed record answers AlreadySigned instead of adding a second
    // signature.
    QCOMPARE(ST::sign(*c, id, kOwner), ST::Outcome::AlreadySigned);
    // A reason made only of blanks counts as missing, and the signature below stays valid.
    QCOMPARE(ST::reopen(*c, id, kAdmin, QStringLiteral("  ")), ST::Outcome::TextMissing);
    QVERIFY(ST::validSignature(*c, id));
    QCOMPARE(ST::reopen(*c, id, kAdmin, QStringLiteral("来访日期记错")), ST::Outcome::Done);
    // Once reopened the record has no valid signature, so a second reopen answers NotSigned.
    QCOMPARE(ST::reopen(*c, id, kAdmin, QStringLiteral("再次")), ST::Outcome::NotSigned);

    // The reopened record takes an ordinary write again; the date change is what makes the two
    // signature hashes below differ.
    QCOMPARE(RT::updateNumbered(
                 *c, id, {{RT::col::I_BianBho, QStringLiteral("2026121503")}, {RT::col::D_RiQi, QStringLiteral("2026-12-14")}}),
             RT::NumberedWrite::Stored);
    QCOMPARE(ST::sign(*c, id, kOwner), ST::Outcome::Done);

    // History lists signatures oldest first: index 0 is the reopened signature with its reason and
    // reopener, and index 1 is the current one.
    const QList<ST::Signature> h = ST::history(*c, id);
    QCOMPARE(h.size(), 2);
    QVERIFY(!h[0].valid);
    QCOMPARE(h[0].reason, QStringLiteral("来访日期记错"));
    QCOMPARE(h[0].reopenedBy, kAdmin);
    QCOMPARE(h[0].reopenedByName, QStringLiteral("张主任"));
    QVERIFY(!h[0].reopenedAt.isEmpty());
    QVERIFY(h[1].valid);
    QCOMPARE(h[1].signerName, QStringLiteral("王文静"));
    QVERIFY(h[0].hash != h[1].hash);
    QCOMPARE(h[1].hash, ST::contentHash(stored(*c, id)));
    // The signing time is stored as text in this exact format; anything else parses as invalid.
    QCOMPARE(QDateTime::fromString(h[1].time, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid(), true);
    QCOMPARE(entries(*c, audit::Event::SignatureReopened), 1);
    QCOMPARE(entries(*c, audit::Event::RecordSigned), 2);
}

void TstSigning::whoMaySignReopenAndAdd_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("signs");
    QTest::addColumn<bool>("adds");
    QTest::addColumn<bool>("reopens");
    // Columns: whether the account may sign, add an addendum, and reopen. The owner may do
    // everything except reopen, which is kept for the administrator.
    QTest::newRow("administrator") << kAdmin << true << true << true;
    QTest::newRow("owner") << kOwner << true << true << false;
    QTest::newRow("another counsellor") << kOther << false << false << false;
    QTest::newRow("reception") << kDesk << false << false << false;
    QTest::newRow("unknown account") << QStringLiteral("CZ099") << false << false << false;
}

void TstSigning::whoMaySignReopenAndAdd()
{
    QFETCH(QString, account);
    QFETCH(bool, signs);
    QFETCH(bool, adds);
    QFETCH(bool, reopens);
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    addAccounts(*c);
    const qint64 id = addRecord(*c, QStringLiteral("2026121504"));
    // Maps an expected permission to the outcome the call must answer.
    const auto expect = [](bool yes) { return yes ? ST::Outcome::Done : ST::Outcome::Refused; };
    QCOMPARE(ST::sign(*c, id, account), expect(signs));
    // When the account could not sign, the owner signs, so that the addendum and reopen steps
    // still meet a signed record instead of answering NotSigned.
    if (!signs)
        QCOMPARE(ST::sign(*c, id, kOwner), ST::Outcome::Done);
    QCOMPARE(AT::add(*c, id, account, QStringLiteral("补充")), expect(adds));
    QCOMPARE(ST::reopen(*c, id, account, QStringLiteral("原因")), expect(reopens));
    // Each refused action logs one AccessRefused. For example, the owner row refuses only the
    // reopen, giving 1, and reception refuses all three, giving 3.
    const qint64 refusals = (signs ? 0 : 1) + (adds ? 0 : 1) + (reopens ? 0 : 1);
    QCOMPARE(entries(*c, audit::Event::AccessRefused), refusals);
}

// The records window's deletion: who asks, and the record and account as
// another desk left them just before, are all weighed in the deleting
// transaction; a refusal leaves the record and one log entry.
void TstSigning::deletionForAnAccount_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("otherDesk"); // what desk B does first: "", "sign", "disable", "remove"
    QTest::addColumn<int>("outcome");       // RT::Deletion; -1: refused as signed (DbError)
    QTest::newRow("administrator") << kAdmin << QString() << int(RT::Deletion::Deleted);
    QTest::newRow("owner") << kOwner << QString() << int(RT::Deletion::Deleted);
    QTest::newRow("another counsellor") << kOther << QString() << int(RT::Deletion::Refused);
    QTest::newRow("reception") << kDesk << QString() << int(RT::Deletion::Refused);
    QTest::newRow("unknown account") << QStringLiteral("CZ099") << QString() << int(RT::Deletion::Refused);
    // The record is signed on desk B first, so desk A's deletion throws as signed instead of
    // returning a Deletion value.
    QTest::newRow("signed meanwhile") << kAdmin << QStringLiteral("sign") << -1;
    // Desk B disables kAdmin after desk A chose the account; the deletion weighs the account as it
    // is now and refuses.
    QTest::newRow("administrator disabled meanwhile") << kAdmin << QStringLiteral("disable") << int(RT::Deletion::Refused);
    // Desk B has already deleted the row, so desk A's deletion answers Gone.
    QTest::newRow("removed meanwhile") << kAdmin << QStringLiteral("remove") << int(RT::Deletion::Gone);
}

void TstSigning::deletionForAnAccount()
{
    QFETCH(QString, account);
    QFETCH(QString, otherDesk);
    QFETCH(int, outcome);
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto deskA = db.connect();
    auto deskB = db.connect();
    addAccounts(*deskA);
    addAccount(*deskA, QStringLiteral("CZ005"), QStringLiteral("李主任"), access::Role::Admin); // the last one stays
    const qint64 id = addRecord(*deskA, QStringLiteral("2026121506"));
    // Desk B acts through its own connection before desk A's deletion starts.
    if (otherDesk == QLatin1String("sign"))
        QCOMPARE(ST::sign(*deskB, id, kOwner), ST::Outcome::Done);
    else if (otherDesk == QLatin1String("disable"))
        deskB->exec(QStringLiteral("UPDATE %1 SET %2 = '1' WHERE %3 = ?")
                        .arg(tbl::Operator, OperatorTable::col::I_TingYong, OperatorTable::col::I_YuanGongID),
                    {account});
    else if (otherDesk == QLatin1String("remove"))
        QCOMPARE(RT::remove(*deskB, id), 1);
    int got = 0;
    try {
        // removeFor answers an RT::Deletion; it is cast to int to compare with the -1 used for a
        // signed refusal.
        got = int(RT::removeFor(*deskA, id, account));
    } catch (const DbError &e) {
        QVERIFY(e.isSignedRecord());
        got = -1;
    }
    QCOMPARE(got, outcome);
    bool found = false;
    RT::byId(*deskB, id, &found);
    // The record survives only a refusal, whether for rights or for its signature.
    QCOMPARE(found, outcome == -1 || outcome == int(RT::Deletion::Refused));
    // One deletion entry when a row was deleted, whether by desk B's remove or by desk A; in the
    // "remove" row desk A's Gone adds no entry of its own.
    QCOMPARE(entries(*deskB, audit::Event::RecordDeleted),
             otherDesk == QLatin1String("remove") || outcome == int(RT::Deletion::Deleted) ? 1 : 0);
    QCOMPARE(entries(*deskB, audit::Event::AccessRefused), outcome == int(RT::Deletion::Refused) ? 1 : 0);
    QCOMPARE(entries(*deskB, audit::Event::SignedWriteRefused), outcome == -1 ? 1 : 0);
}

void TstSigning::addendaGoUnderSignedRecordsOnly()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    addAccounts(*c);
    const qint64 id = addRecord(*c, QStringLiteral("2026121505"));
    // An unsigned record takes no addenda: they belong only beneath a signature.
    QCOMPARE(AT::add(*c, id, kOwner, QStringLiteral("未签名")), ST::Outcome::NotSigned);
    QCOMPARE(ST::sign(*c, id, kOwner), ST::Outcome::Done);
    // Text of blanks and line breaks counts as missing.
    QCOMPARE(AT::add(*c, id, kOwner, QStringLiteral(" \n ")), ST::Outcome::TextMissing);
    QCOMPARE(AT::add(*c, id, kOwner, QStringLiteral("第一条补充")), ST::Outcome::Done);
    // The administrator may add beneath a record owned by another account.
    QCOMPARE(AT::add(*c, id, kAdmin, QStringLiteral("第二条补充")), ST::Outcome::Done);
    // A key with no record answers Gone.
    QCOMPARE(AT::add(*c, 99999, kAdmin, QStringLiteral("无此档案")), ST::Outcome::Gone);
    const QList<AT::Addendum> list = AT::forRecord(*c, id);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].text, QStringLiteral("第一条补充"));
    QCOMPARE(list[0].authorName, QStringLiteral("王文静"));
    QCOMPARE(list[1].author, kAdmin);
    QVERIFY(list[0].intact && list[1].intact);
    // Each addendum carries its own hash, stored as 64 characters.
    QCOMPARE(list[0].hash.size(), 64);
    // The record's own content is untouched by its addenda.
    QVERIFY(ST::check(*c, id).matches);
    QCOMPARE(entries(*c, audit::Event::AddendumAdded), 2);
    // An addendum's text changed by hand no longer matches its hash.
    c->exec(QStringLiteral("UPDATE %1 SET C_NeiRong = ? WHERE ID = ?").arg(tbl::Addendum), {QStringLiteral("改"), list[0].id});
    // intact is worked out again on each read, so the changed text shows at once.
    QVERIFY(!AT::forRecord(*c, id)[0].intact);
}

void TstSigning::changedRowNoLongerMatches()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    addAccounts(*c);
    const qint64 id = addRecord(*c, QStringLiteral("2026121506"));
    QCOMPARE(ST::sign(*c, id, kOwner), ST::Outcome::Done);
    QVERIFY(ST::check(*c, id).signedOff);
    QVERIFY(ST::check(*c, id).matches);
    // Behind the program's back: a page changed, then a null made empty.
    c->exec(QStringLiteral("UPDATE %1 SET C_ZiXunJiLu1 = ? WHERE ID = ?").arg(tbl::Record),
            {QStringLiteral("第一页的记录。"), id});
    QVERIFY(!ST::check(*c, id).matches);
    // With the exact text restored the record matches again; the hash depends on content alone,
    // not on the row having been written.
    c->exec(QStringLiteral("UPDATE %1 SET C_ZiXunJiLu1 = ? WHERE ID = ?").arg(tbl::Record), {QStringLiteral("第一页的记录"), id});
    QVERIFY(ST::check(*c, id).matches);
    // C_ZiXunJiLu4 was never written, so it was null; making it empty breaks the match, so the
    // hash tells null from empty.
    c->exec(QStringLiteral("UPDATE %1 SET C_ZiXunJiLu4 = '' WHERE ID = ?").arg(tbl::Record), {id});
    QVERIFY(!ST::check(*c, id).matches);
}

// The whole-database check: nothing for an intact database (a reopened
// and changed record included); a signed row or an addendum changed
// directly in the database is listed with its record's number.
void TstSigning::databaseCheckListsEveryMismatch()
{
    using velmo::signing::Mismatch;
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    addAccounts(*c);
    const qint64 a = addRecord(*c, QStringLiteral("2026121511"));
    const qint64 b = addRecord(*c, QStringLiteral("2026121512"));
    const qint64 r = addRecord(*c, QStringLiteral("2026121513"));
    // A record that was never signed is never reported.
    addRecord(*c, QStringLiteral("2026121514")); // never signed
    for (qint64 id : {a, b, r})
        QCOMPARE(ST::sign(*c, id, kOwner), ST::Outcome::Done);
    QCOMPARE(AT::add(*c, b, kOwner, QStringLiteral("补记一条。")), ST::Outcome::Done);
    QCOMPARE(AT::add(*c, b, kOwner, QStringLiteral("再补记一条。")), ST::Outcome::Done);
    // Record r is reopened and then changed through RT::update; with no valid signature left, its
    // change is no mismatch.
    QCOMPARE(ST::reopen(*c, r, kAdmin, QStringLiteral("更正")), ST::Outcome::Done);
    RT::update(*c, r, {{RT::col::C_ZiXunJiLu1, QStringLiteral("更正后的记录")}});
    QVERIFY(velmo::signing::verifyAll(*c).isEmpty());
    // An empty list produces empty text.
    QVERIFY(velmo::signing::mismatchText({}).isEmpty());

    // A signed field of record a is changed directly.
    c->exec(QStringLiteral("UPDATE %1 SET C_XingMing = ? WHERE ID = ?").arg(tbl::Record), {QStringLiteral("改过的名字"), a});
    // Only the second of b's two addenda is changed, picked out by its text.
    c->exec(QStringLiteral("UPDATE %1 SET C_NeiRong = ? WHERE I_DangAnID = ? AND C_NeiRong = ?").arg(tbl::Addendum),
            {QStringLiteral("改过的补记。"), b, QStringLiteral("再补记一条。")});
    const QList<Mismatch> found = velmo::signing::verifyAll(*c);
    // Mismatches come in record order, a before b, each with the kind of what no longer matches.
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0].recordId, a);
    QCOMPARE(found[0].number, QStringLiteral("2026121511"));
    QCOMPARE(found[0].kind, Mismatch::Content);
    QCOMPARE(found[1].recordId, b);
    QCOMPARE(found[1].number, QStringLiteral("2026121512"));
    QCOMPARE(found[1].kind, Mismatch::Addendum);
    const QString text = velmo::signing::mismatchText(found);
    QVERIFY2(text.contains(QStringLiteral("2026121511")) && text.contains(QStringLiteral("2026121512")), qPrintable(text));
    // The reopened and changed record r is absent from the text.
    QVERIFY(!text.contains(QStringLiteral("2026121513")));

    // A signed row deleted directly is listed too.
    c->exec(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(tbl::Record), {a});
    const QList<Mismatch> gone = velmo::signing::verifyAll(*c);
    // Still two entries: a is now reported as Missing, and b's changed addendum stays listed.
    QCOMPARE(gone.size(), 2);
    QCOMPARE(gone[0].kind, Mismatch::Missing);
}

void TstSigning::contentHashCoversEveryField()
{
    // columns() leaves out the key, so ID is added to prove the hash covers it too.
    QStringList all = RT::columns();
    all << RT::col::ID;
    Row base;
    for (const QString &column : all)
        base.set(column, QStringLiteral("x"));
    const QString h = ST::contentHash(base);
    for (const QString &column : all) {
        Row changed = base;
        changed.set(column, QStringLiteral("y"));
        // A failure names the column the hash ignored.
        QVERIFY2(ST::contentHash(changed) != h, qPrintable(column));
    }
    // Lengths keep two neighbouring fields from trading characters.
    Row a = base, b = base;
    // Both pairs join to "abc"; only the field lengths in the hash set the two rows apart.
    a.set(RT::col::C_XingMing, QStringLiteral("ab"));
    a.set(RT::col::C_XingBie, QStringLiteral("c"));
    b.set(RT::col::C_XingMing, QStringLiteral("a"));
    b.set(RT::col::C_XingBie, QStringLiteral("bc"));
    QVERIFY(ST::contentHash(a) != ST::contentHash(b));
}

// A database of the accounts' schema is brought up with both tables, empty,
// and its records can be signed at once.
void TstSigning::version8DatabaseGetsTheTables()
{
    // Opened with false, so no schema is created yet and ensureSchema can build the older version
    // 8 first.
    TestDb db(QString(), false);
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    ensureSchema(*c, 8);
    addAccounts(*c);
    // A record inserted with raw SQL, as that older schema holds it, with kOwner as its owner.
    c->exec(
        QStringLiteral("INSERT INTO %1 (I_BianBho, C_XingMing, I_SuoYouZhe) VALUES ('2026121507', '来访者', ?)").arg(tbl::Record),
        {kOwner});
    // Without a version argument ensureSchema brings the database up to kSchemaVersion, adding the
    // signature and addendum tables.
    ensureSchema(*c);
    bool found = false;
    const qint64 id = RT::byNumber(*c, QStringLiteral("2026121507"), &found).integer(RT::col::ID);
    QVERIFY(found);
    QCOMPARE(c->scalar(QStringLiteral("SELECT MAX(Version) FROM VelmoSchema")), kSchemaVersion);
    QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tbl::Signature)), 0);
    QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tbl::Addendum)), 0);
    QCOMPARE(ST::sign(*c, id, kOwner), ST::Outcome::Done);
    QCOMPARE(AT::add(*c, id, kOwner, QStringLiteral("补充")), ST::Outcome::Done);
    // The database keeps one valid signature per record, whatever a desk writes.
    bool refused = false;
    try {
        // A second valid signature is written directly, bypassing ST::sign; the database itself
        // must refuse it, because the record already holds one from the sign call above.
        c->exec(QStringLiteral("INSERT INTO %1 (I_DangAnID, I_QianMingRen, T_QianMing, C_ZhaiYao, I_ZhuangTai)"
                               " VALUES (?, 'CZ001', 'x', 'x', '1')")
                    .arg(tbl::Signature),
                {id});
    } catch (const DbError &) {
        refused = true;
    }
    QVERIFY(refused);
}

QTEST_GUILESS_MAIN(TstSigning)
#include "tst_signing.moc"
