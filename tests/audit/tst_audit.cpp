// The audit trail on both engines: the entries the table writes leave, that
// a rolled-back write leaves none, the queries of the log window, the hash
// chain against changes made by hand, and desks writing at once.
#include "common/TestSupport.h"
#include "shared/Schema.h"
#include "shared/TextFormat.h"
#include "shared/audit/AuditLog.h"
#include "shared/tables/AuditTable.h"
#include "shared/tables/CompanyTable.h"
#include "shared/tables/DirTable.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordTable.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QtTest>

using namespace velmo;
using velmo::test::TestDb;
using velmo::test::together;
namespace RT = RecordTable;
using audit::Event;

// One expected entry: event, record number, detail.
struct Expected {
    // The event the entry must carry, checked both as its display text and as its integer code.
    Event event;
    // The record number the entry must name; an empty QString for entries about categories,
    // operators or the company, which name no record.
    QString number;
    // The exact detail text the entry must carry, compared as a whole string.
    QString detail;
};

// QtTest runs each private slot in turn, with init before and cleanup after every test; each test
// makes its own TestDb, so sequence numbers start again at 1 in every test.
class TstAudit : public QObject
{
    Q_OBJECT
  private slots:
    // Sets the operator name that every entry in these tests carries unless a test sets another,
    // and turns the log on.
    void init();
    // Clears the fixed clock and the actor so that neither carries over into the next test.
    void cleanup();
    void tableWritesLeaveTheirEntries_data();
    void tableWritesLeaveTheirEntries();
    void rolledBackWritesLeaveNoEntry();
    void recordHistoryOutlivesTheRecord();
    void entriesNeedTheWritersTransaction();
    void windowQueriesFilterNewestFirst();
    void verificationFindsHandMadeChanges_data();
    void verificationFindsHandMadeChanges();
    void verificationReportsProgressAndStops();
    void desksWritingAtOnceKeepOneChain();
    void olderDatabaseGainsAnEmptyLog();
};

namespace
{

// The number of fill's record; tableWritesLeaveTheirEntries checks the record id only on entries
// naming this number or its renumbered form 2017081809.
const QString kNumber = QStringLiteral("2017081801");

// A practice with one record, one category, one operator and the company's row.
struct Practice {
    // Set through insertNumbered's out pointer; 0 until fill has run.
    qint64 recordId = 0;
    // The key OperatorTable::insert returns; ChangeOperator, ResetPassword and RehashSecrets
    // update this row.
    qint64 operatorKey = 0;
    // The key CompanyTable::insert returns; ChangeCompany updates this row.
    qint64 companyKey = 0;
};

// Writes four rows through the table functions, each leaving one entry, so the log holds seq 1 to
// 4 afterwards; tableWritesLeaveTheirEntries asserts exactly that. The values stored here are what
// the detail strings of later changes are measured against.
Practice fill(Connection &c)
{
    Practice p;
    // The record gets two pages so that ChangeNameAndPage can change page 2 alone while resaving
    // page 1 unchanged.
    RT::insertNumbered(c,
                       {{RT::col::I_BianBho, kNumber},
                        {RT::col::C_XingMing, QStringLiteral("张三")},
                        {RT::col::C_DianHua, QStringLiteral("13900000000")},
                        {RT::col::C_ZiXunJiLu1, QStringLiteral("第一次会谈。")},
                        {RT::col::C_ZiXunJiLu2, QStringLiteral("第二次会谈。")}},
                       &p.recordId);
    // The category that RenameCategory and DeleteCategory later address by 1; its name is the old
    // name in the rename detail and the name in the delete detail.
    DirTable::insert(c, 1, 0, QStringLiteral("学业压力"));
    // C_Dizhi is stored here with the same value ChangeOperator writes later, so that change lists
    // only the password and the contact column.
    p.operatorKey = OperatorTable::insert(c, {{OperatorTable::col::C_XingMing, QStringLiteral("李老师")},
                                              {OperatorTable::col::C_MiMa, QStringLiteral("$argon2id$old")},
                                              {OperatorTable::col::C_Dizhi, QStringLiteral("北京")}});
    // The phone number stored here is the one ChangeCompany replaces.
    p.companyKey = CompanyTable::insert(c, {{CompanyTable::col::C_MingCheng, QStringLiteral("心语咨询")},
                                            {CompanyTable::col::I_DianHua, QStringLiteral("010-1234")}});
    return p;
}

// One value per write under test; act performs it and the data rows pair each value with the
// entries it must leave.
enum class Action {
    CreateRecord,
    ChangeNameAndPage,
    SaveUnchanged,
    Renumber,
    RenumberAndChangePage,
    SaveUnderTakenNumber,
    DeleteRecord,
    DeleteMissingRecord,
    AddCategory,
    RenameCategory,
    DeleteCategory,
    AddOperator,
    ChangeOperator,
    ResetPassword,
    RehashSecrets,
    ChangeCompany,
    AddCompany,
};

// Performs one write on the filled practice. The cases that must leave no entry
// (SaveUnderTakenNumber, DeleteMissingRecord, RehashSecrets) still call the real function, so the
// test sees that nothing was appended.
void act(Connection &c, const Practice &p, Action a)
{
    // Fields holding only the number column, for writes that touch nothing else.
    const auto number = [](const QString &n) { return Fields{{RT::col::I_BianBho, n}}; };
    switch (a) {
    case Action::CreateRecord: {
        qint64 id = 0;
        // A second record under a new number; its id is not checked, because the entry is matched
        // by number.
        RT::insertNumbered(c, {{RT::col::I_BianBho, QStringLiteral("2017081802")}}, &id);
        break;
    }
    case Action::ChangeNameAndPage:
        // Every column is passed again, with only the name and page 2 changed and T_XiuGaiShiJian
        // added; the expected detail names just the name and page 2, so unchanged values and that
        // column are not listed.
        RT::updateNumbered(c, p.recordId,
                           {{RT::col::I_BianBho, kNumber},
                            {RT::col::C_XingMing, QStringLiteral("张珊")},
                            {RT::col::C_DianHua, QStringLiteral("13900000000")},
                            {RT::col::C_ZiXunJiLu1, QStringLiteral("第一次会谈。")},
                            {RT::col::C_ZiXunJiLu2, QStringLiteral("第二次会谈，补记。")},
                            {RT::col::T_XiuGaiShiJian, QStringLiteral("2026-12-14 10:00:00")}});
        break;
    case Action::SaveUnchanged:
        // The values equal what is stored; an entry is still expected, with a detail saying
        // nothing changed.
        RT::updateNumbered(c, p.recordId, {{RT::col::I_BianBho, kNumber}, {RT::col::C_XingMing, QStringLiteral("张三")}});
        break;
    case Action::Renumber:
        // Only the number differs, so a single renumbered entry is expected, naming the new number
        // and giving old → new as its detail.
        RT::updateNumbered(c, p.recordId, number(QStringLiteral("2017081809")));
        break;
    case Action::RenumberAndChangePage:
        // A new number plus page 3 gives two entries in order: the renumbering first, then the
        // modification, both under the new number.
        RT::updateNumbered(
            c, p.recordId,
            {{RT::col::I_BianBho, QStringLiteral("2017081809")}, {RT::col::C_ZiXunJiLu3, QStringLiteral("第三次会谈。")}});
        break;
    case Action::SaveUnderTakenNumber: {
        qint64 id = 0;
        // kNumber already belongs to fill's record, so the insert must return NumberTaken; if it
        // does not, QCOMPARE reports the failure and returns from act.
        QCOMPARE(RT::insertNumbered(c, number(kNumber), &id), RT::NumberedWrite::NumberTaken);
        break;
    }
    case Action::DeleteRecord:
        // The deletion entry keeps the record's name in its detail.
        RT::remove(c, p.recordId);
        break;
    case Action::DeleteMissingRecord:
        // No row has this id; the data row expects no entry, and the call must not throw.
        RT::remove(c, p.recordId + 100);
        break;
    case Action::AddCategory:
        DirTable::insert(c, 2, 1, QStringLiteral("考试焦虑"));
        break;
    case Action::RenameCategory:
        DirTable::rename(c, 1, QStringLiteral("学习压力"));
        break;
    case Action::DeleteCategory:
        DirTable::deleteById(c, 1);
        break;
    case Action::AddOperator:
        // The expected detail gives this operator CZ002, after the CZ001 of fill's operator.
        OperatorTable::insert(c, {{OperatorTable::col::C_XingMing, QStringLiteral("王老师")},
                                  {OperatorTable::col::C_MiMa, QStringLiteral("$argon2id$x")}});
        break;
    case Action::ChangeOperator:
        // The password changes, C_Dizhi is resent as stored and the contact is new; the detail
        // must name the password change without its value, plus the contact column.
        OperatorTable::update(c, p.operatorKey,
                              {{OperatorTable::col::C_MiMa, QStringLiteral("$argon2id$new")},
                               {OperatorTable::col::C_Dizhi, QStringLiteral("北京")},
                               {OperatorTable::col::C_LianXiFangShi, QStringLiteral("13800000000")}});
        break;
    case Action::ResetPassword:
        // The PasswordReset kind turns the same kind of update into its own event, detailed with
        // only the account and name.
        OperatorTable::update(c, p.operatorKey, {{OperatorTable::col::C_MiMa, QStringLiteral("$argon2id$reset")}},
                              OperatorTable::Change::PasswordReset);
        break;
    case Action::RehashSecrets:
        // The SecretsRehashed kind is expected to leave no entry at all.
        OperatorTable::update(c, p.operatorKey, {{OperatorTable::col::C_MiMa, QStringLiteral("$argon2id$same")}},
                              OperatorTable::Change::SecretsRehashed);
        break;
    case Action::ChangeCompany:
        // The name is resent as stored and the email is passed empty; the expected detail names
        // only the phone.
        CompanyTable::update(c, p.companyKey,
                             {{CompanyTable::col::C_MingCheng, QStringLiteral("心语咨询")},
                              {CompanyTable::col::I_DianHua, QStringLiteral("010-5678")},
                              {CompanyTable::col::C_Email, QString()}});
        break;
    case Action::AddCompany:
        // A second company row also counts as CompanyChanged; its detail names the short-name
        // column, and the empty QQ value is not listed.
        CompanyTable::insert(c, {{CompanyTable::col::C_JianCheng, QStringLiteral("心语")}, {CompanyTable::col::C_QQ, QString()}});
        break;
    }
}

// audit::page returns the newest first, so prepending turns the entries into oldest-first order
// for comparison with the expected list; at most 1000 entries are read.
QList<audit::Entry> entriesAfter(Connection &c, qint64 seq)
{
    QList<audit::Entry> out;
    for (const audit::Entry &e : audit::page(c, {}, 0, 1000))
        if (e.seq > seq)
            out.prepend(e);
    return out;
}

qint64 lastSeq(Connection &c)
{
    // The sequence number of the newest entry; 4 right after fill.
    return AuditTable::last(c).seq;
}

} // namespace

// Registers the custom types so that QTest::addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(QList<Expected>)

void TstAudit::init()
{
    // An empty account number with a login name; entries then name the operator but no account.
    audit::setActor(QString(), QStringLiteral("李老师"));
    // Turned back on before each test, since entriesNeedTheWritersTransaction switches the log off
    // for part of its run.
    audit::setEnabled(true);
}

void TstAudit::cleanup()
{
    // An invalid QDateTime releases the fixed clock.
    Clock::setFixed(QDateTime());
    audit::setActor(QString(), QString());
}

void TstAudit::tableWritesLeaveTheirEntries_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QList<Expected>>("expected");
    const QString n = kNumber;
    // The entry names the new record's number, not kNumber.
    QTest::newRow("record created") << Action::CreateRecord
                                    << QList<Expected>{{Event::RecordCreated, QStringLiteral("2017081802"), QString()}};
    QTest::newRow("name and a page changed, others saved as they were")
        << Action::ChangeNameAndPage << QList<Expected>{{Event::RecordModified, n, QStringLiteral("姓名、咨询记录第2页")}};
    QTest::newRow("saved without a change") << Action::SaveUnchanged
                                            << QList<Expected>{{Event::RecordModified, n, QStringLiteral("未改动")}};
    QTest::newRow("renumbered only") << Action::Renumber
                                     << QList<Expected>{{Event::RecordRenumbered, QStringLiteral("2017081809"),
                                                         QStringLiteral("2017081801 → 2017081809")}};
    QTest::newRow("renumbered and a page changed")
        << Action::RenumberAndChangePage
        << QList<Expected>{{Event::RecordRenumbered, QStringLiteral("2017081809"), QStringLiteral("2017081801 → 2017081809")},
                           {Event::RecordModified, QStringLiteral("2017081809"), QStringLiteral("咨询记录第3页")}};
    // The refused insert must leave no trace in the log.
    QTest::newRow("number taken: nothing stored") << Action::SaveUnderTakenNumber << QList<Expected>{};
    QTest::newRow("record deleted") << Action::DeleteRecord
                                    << QList<Expected>{{Event::RecordDeleted, n, QStringLiteral("姓名：张三")}};
    // Deleting an id that no longer exists writes nothing.
    QTest::newRow("record already gone") << Action::DeleteMissingRecord << QList<Expected>{};
    QTest::newRow("category added") << Action::AddCategory
                                    << QList<Expected>{{Event::CategoryAdded, QString(), QStringLiteral("考试焦虑")}};
    QTest::newRow("category renamed") << Action::RenameCategory
                                      << QList<Expected>{
                                             {Event::CategoryRenamed, QString(), QStringLiteral("学业压力 → 学习压力")}};
    QTest::newRow("category deleted") << Action::DeleteCategory
                                      << QList<Expected>{{Event::CategoryDeleted, QString(), QStringLiteral("学业压力")}};
    QTest::newRow("operator added") << Action::AddOperator
                                    << QList<Expected>{{Event::OperatorAdded, QString(), QStringLiteral("CZ002 王老师（前台）")}};
    QTest::newRow("operator changed: password named, never shown")
        << Action::ChangeOperator
        << QList<Expected>{{Event::OperatorChanged, QString(), QStringLiteral("CZ001 李老师：密码已更改、联系方式")}};
    QTest::newRow("password reset with the recovery phrase")
        << Action::ResetPassword << QList<Expected>{{Event::PasswordResetByPhrase, QString(), QStringLiteral("CZ001 李老师")}};
    // A rehash at login changes the stored secret but is expected to leave no entry.
    QTest::newRow("old secret rehashed at login") << Action::RehashSecrets << QList<Expected>{};
    QTest::newRow("company changed") << Action::ChangeCompany
                                     << QList<Expected>{{Event::CompanyChanged, QString(), QStringLiteral("公司电话")}};
    QTest::newRow("company row added") << Action::AddCompany
                                       << QList<Expected>{{Event::CompanyChanged, QString(), QStringLiteral("添加：公司简称")}};
}

// Each data row gets a fresh database, fill's four entries, one action under a fixed clock, and
// then a field-by-field check of every new entry plus a full chain check.
void TstAudit::tableWritesLeaveTheirEntries()
{
    QFETCH(Action, action);
    QFETCH(QList<Expected>, expected);
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    const Practice p = fill(*c);
    const qint64 before = lastSeq(*c);
    QCOMPARE(before, 4); // the practice's own four entries
    Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(21, 5, 9), QTimeZone(8 * 3600)));
    act(*c, p, action);
    const QList<audit::Entry> got = entriesAfter(*c, before);
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) {
        const audit::Entry &e = got.at(i);
        // Entries of one action take consecutive numbers starting right after fill's last one.
        QCOMPARE(e.seq, before + 1 + i);
        QCOMPARE(audit::eventText(e.event), audit::eventText(expected.at(i).event));
        QCOMPARE(e.eventCode, int(expected.at(i).event));
        QCOMPARE(e.recordNumber, expected.at(i).number);
        QCOMPARE(e.detail, expected.at(i).detail);
        QCOMPARE(e.time, QStringLiteral("2026-12-14 21:05:09 +08:00"));
        QCOMPARE(e.operatorName, QStringLiteral("李老师"));
        QCOMPARE(e.host, audit::hostName());
        QCOMPARE(e.osUser, audit::osUser());
        QVERIFY(!e.osUser.isEmpty());
        // Every entry stores a 32-byte hash.
        QCOMPARE(e.hash.size(), 32);
        // CreateRecord's entry is about another record, whose id is not known here, so only
        // entries about fill's record are checked against its id.
        const bool aboutTheRecord = e.recordNumber == kNumber || e.recordNumber == QStringLiteral("2017081809");
        if (aboutTheRecord)
            QCOMPARE(e.recordId, p.recordId);
    }
    // The whole chain, fill's entries included, must still verify after the write.
    QCOMPARE(audit::verify(*c).message, QStringLiteral("日志完整"));
}

// Two ways a write is undone: a transaction left without commit, and a save that throws inside its
// own transaction. Both must leave the log exactly as before.
void TstAudit::rolledBackWritesLeaveNoEntry()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    const Practice p = fill(*c);
    const qint64 before = lastSeq(*c);
    {
        // Writes joined to a transaction that ends without commit.
        Transaction tx(*c);
        // Table writes and a direct record call inside an open transaction join it instead of
        // committing on their own.
        RT::remove(*c, p.recordId);
        DirTable::rename(*c, 1, QStringLiteral("学习压力"));
        OperatorTable::update(*c, p.operatorKey, {{OperatorTable::col::C_Dizhi, QStringLiteral("上海")}});
        audit::record(*c, Event::RecordViewed, kNumber, {}, p.recordId);
        // Inside the transaction the four new entries are visible, so each one was written in the
        // writer's transaction.
        QCOMPARE(lastSeq(*c), before + 4);
    }
    // A save that fails inside its own transaction.
    QVERIFY_THROWS_EXCEPTION(DbError, RT::updateNumbered(*c, p.recordId,
                                                         {{RT::col::I_BianBho, QStringLiteral("2017081805")},
                                                          {QStringLiteral("C_NoSuchColumn"), QStringLiteral("x")}}));
    // After the rollback the last number is back to where it was and the row count matches, so
    // none of the four entries remains.
    QCOMPARE(lastSeq(*c), before);
    QCOMPARE(AuditTable::countAll(*c), before);
    // The failed save's renumbering was undone together with its entry.
    QVERIFY(RT::numberExists(*c, kNumber));
    QVERIFY(audit::verify(*c).intact);
}

// The per-record history is looked up by record id and still returns every entry after the row
// itself is gone.
void TstAudit::recordHistoryOutlivesTheRecord()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    const Practice p = fill(*c);
    audit::record(*c, Event::RecordViewed, kNumber, {}, p.recordId);
    audit::record(*c, Event::RecordPrinted, kNumber, QStringLiteral("任务 J1"), p.recordId);
    // A save that does not include the number column still writes a modification entry for this
    // record.
    RT::updateNumbered(*c, p.recordId, {{RT::col::C_XingMing, QStringLiteral("张珊")}});
    RT::remove(*c, p.recordId);
    QVERIFY(!RT::numberExists(*c, kNumber));
    QList<Event> events;
    // forRecord returns the newest first, capped at the given limit.
    const QList<audit::Entry> history = audit::forRecord(*c, p.recordId, 10);
    for (const audit::Entry &e : history)
        events << e.event;
    QCOMPARE(events, (QList<Event>{Event::RecordDeleted, Event::RecordModified, Event::RecordPrinted, Event::RecordViewed,
                                   Event::RecordCreated}));
    // The deletion keeps the name as it was when the row went.
    QCOMPARE(history.first().detail, QStringLiteral("姓名：张珊"));
    QCOMPARE(history.first().recordNumber, kNumber);
    // The limit cuts the five entries down to two.
    QCOMPARE(audit::forRecord(*c, p.recordId, 2).size(), 2);
    audit::Filter f;
    f.recordNumber = kNumber;
    // Filtering by number finds the same five entries that the id lookup found.
    QCOMPARE(audit::count(*c, f), 5);
}

// audit::append needs a transaction the caller has already opened, while audit::record writes on
// its own; with the log switched off, neither record nor table writes add anything.
void TstAudit::entriesNeedTheWritersTransaction()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    // No transaction is open, so append throws DbError and nothing is written.
    QVERIFY_THROWS_EXCEPTION(DbError, audit::append(*c, Event::RecordViewed, kNumber));
    QCOMPARE(AuditTable::countAll(*c), 0);
    audit::record(*c, Event::LoginSucceeded);
    QCOMPARE(AuditTable::countAll(*c), 1);
    // Switched off (the benchmark's save without its entry), nothing is written.
    audit::setEnabled(false);
    // Both this call and the insert below run while the log is off; the count stays at 1.
    audit::record(*c, Event::LoginSucceeded);
    qint64 id = 0;
    RT::insertNumbered(*c, {{RT::col::I_BianBho, kNumber}}, &id);
    audit::setEnabled(true);
    QCOMPARE(AuditTable::countAll(*c), 1);
}

// Seven entries made under a fixed clock, then page, count, olderThan and newerThan checked
// against each other under many filters.
void TstAudit::windowQueriesFilterNewestFirst()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    // Three days, two accounts, two records, several events.
    struct Made {
        QDate day;
        const char *account;
        const char *who;
        Event event;
        const char *number;
    };
    const Made made[] = {
        {QDate(2026, 12, 1), "CZ002", "李老师", Event::LoginSucceeded, ""},
        {QDate(2026, 12, 1), "CZ002", "李老师", Event::RecordViewed, "A1"},
        {QDate(2026, 12, 2), "CZ003", "王老师", Event::LoginSucceeded, ""},
        {QDate(2026, 12, 2), "CZ003", "王老师", Event::RecordPrinted, "A1"},
        {QDate(2026, 12, 2), "CZ003", "王老师", Event::RecordViewed, "B2"},
        {QDate(2026, 12, 3), "CZ002", "李老师", Event::RecordViewed, "B2"},
        {QDate(2026, 12, 3), "CZ002", "李老师", Event::ProgramLeft, ""},
    };
    for (const Made &m : made) {
        // Each entry is stamped at 23:59:59 on its day, so the date filters must include the last
        // second of a day.
        Clock::setFixed(QDateTime(m.day, QTime(23, 59, 59)));
        audit::setActor(QString::fromUtf8(m.account), QString::fromUtf8(m.who));
        audit::record(*c, m.event, QString::fromUtf8(m.number));
    }
    // Each entry names the account by number and name.
    const QList<audit::Entry> all = audit::page(*c, {}, 0, 100);
    QCOMPARE(all.size(), 7);
    for (const audit::Entry &e : all) {
        // The database is fresh, so seq n is made[n - 1].
        const Made &m = made[e.seq - 1];
        QCOMPARE(e.accountNumber, QString::fromUtf8(m.account));
        QCOMPARE(e.operatorName, QString::fromUtf8(m.who));
    }
    // The entries a page shows; the count agrees with a page holding all.
    const auto seqs = [&](const audit::Filter &f, qint64 offset = 0, int limit = 100) {
        QList<qint64> out;
        for (const audit::Entry &e : audit::page(*c, f, offset, limit))
            out << e.seq;
        if (offset == 0 && out.size() < limit && audit::count(*c, f) != out.size())
            out << -1;
        return out;
    };
    QCOMPARE(seqs({}), (QList<qint64>{7, 6, 5, 4, 3, 2, 1}));
    // Offset 2 skips 7 and 6; a limit of 3 then gives 5, 4, 3.
    QCOMPARE(seqs({}, 2, 3), (QList<qint64>{5, 4, 3}));
    // Only one entry lies past offset 6.
    QCOMPARE(seqs({}, 6, 3), (QList<qint64>{1}));
    audit::Filter f;
    f.operatorName = QStringLiteral("王老师");
    QCOMPARE(seqs(f), (QList<qint64>{5, 4, 3}));
    QCOMPARE(audit::count(*c, f), 3);
    f = {};
    f.accountNumber = QStringLiteral("CZ003");
    QCOMPARE(seqs(f), (QList<qint64>{5, 4, 3}));
    QCOMPARE(audit::count(*c, f), 3);
    // Filters combine: account CZ003 and RecordViewed leave only seq 5.
    f.event = Event::RecordViewed;
    QCOMPARE(seqs(f), (QList<qint64>{5}));
    // No entry matches, so both the page and the count are empty.
    f.accountNumber = QStringLiteral("CZ009");
    QCOMPARE(seqs(f), QList<qint64>{});
    QCOMPARE(audit::count(*c, f), 0);
    f = {};
    f.recordNumber = QStringLiteral("B2");
    QCOMPARE(seqs(f), (QList<qint64>{6, 5}));
    f = {};
    f.event = Event::RecordViewed;
    QCOMPARE(seqs(f), (QList<qint64>{6, 5, 2}));
    f = {};
    f.from = QDate(2026, 12, 2); // both ends take the whole day
    f.to = QDate(2026, 12, 2);
    QCOMPARE(seqs(f), (QList<qint64>{5, 4, 3}));
    // An invalid date leaves that end open, so everything from 2 December on matches.
    f.to = QDate();
    QCOMPARE(seqs(f), (QList<qint64>{7, 6, 5, 4, 3}));
    f = {};
    f.operatorName = QStringLiteral("李老师");
    f.event = Event::RecordViewed;
    // Name, event and an upper date together leave only seq 2.
    f.to = QDate(2026, 12, 1);
    QCOMPARE(seqs(f), (QList<qint64>{2}));
    QCOMPARE(audit::count(*c, f), 1);
    // Every page read from either end, or next to the one shown, is the
    // same as walked from the newest.
    const auto seqsOf = [](const QList<audit::Entry> &entries) {
        QList<qint64> out;
        for (const audit::Entry &e : entries)
            out << e.seq;
        return out;
    };
    audit::Filter byAccount;
    byAccount.accountNumber = QStringLiteral("CZ002");
    // Three filters: none, the one-match filter left in f, and account CZ002.
    for (const audit::Filter &g : {audit::Filter{}, f, byAccount}) {
        const qint64 total = audit::count(*c, g);
        // Offsets run up to total inclusive, so the empty page after the last one is tried as
        // well.
        for (qint64 offset = 0; offset <= total; ++offset) {
            const QList<qint64> expected = seqs(g, offset, 3);
            // Passing the total already known must not change the page that is returned.
            QCOMPARE(seqsOf(audit::page(*c, g, offset, 3, total)), expected);
            if (expected.isEmpty())
                continue;
            // Reading older than a page's last entry must give the next page, for example offset 0
            // with 7, 6, 5 leading to 4, 3, 2.
            QCOMPARE(seqsOf(audit::olderThan(*c, g, expected.last(), 3)), seqs(g, offset + expected.size(), 3));
            // Reading newer than a page's first entry must give up to three entries before it:
            // offset 4 maps to offset 1 with limit 3, offset 2 to offset 0 with limit 2.
            QCOMPARE(seqsOf(audit::newerThan(*c, g, expected.first(), 3)),
                     seqs(g, qMax<qint64>(0, offset - 3), qMin<qint64>(offset, 3)));
        }
    }
    // Login names compare without regard to letter case, as at the login.
    audit::setActor(QString(), QStringLiteral("Anna"));
    audit::record(*c, Event::LoginSucceeded);
    f = {};
    // The name is stored as Anna and searched as ANNA, and entry 8 is still found.
    f.operatorName = QStringLiteral("ANNA");
    QCOMPARE(seqs(f), (QList<qint64>{8}));
    f.event = Event::LoginSucceeded;
    QCOMPARE(seqs(f), (QList<qint64>{8}));
    // An entry without an account (before any login) is no account's.
    audit::setActor(QString(), QString());
    // Entry 9 carries no account and so is not among CZ002's.
    audit::record(*c, Event::LoginRefused);
    // The number finds an account's entries under any login name it had.
    audit::setActor(QStringLiteral("CZ002"), QStringLiteral("李医生"));
    audit::record(*c, Event::LoginSucceeded);
    QCOMPARE(seqs(byAccount), (QList<qint64>{10, 7, 6, 2, 1}));
    QCOMPARE(audit::count(*c, byAccount), 5);
}

// Each row gives raw SQL run against the log, the first entry expected broken (0 when intact) and
// the message expected from verify.
void TstAudit::verificationFindsHandMadeChanges_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<qint64>("brokenAt");
    QTest::addColumn<QString>("message");
    // The log's table name, put into every statement below.
    const QString t = tbl::AuditLog;
    namespace col = AuditTable::col;
    QTest::newRow("untouched") << QStringList() << qint64(0) << QStringLiteral("日志完整");
    QTest::newRow("detail edited")
        << QStringList{QStringLiteral("UPDATE %1 SET %2 = '姓名：李四' WHERE %3 = 5").arg(t, col::C_XiangQing, col::Seq)}
        << qint64(5) << QStringLiteral("日志不完整：第5条（2026-12-14 09:00:05 +08:00）已被改动，或是后来插入的");
    QTest::newRow("operator edited")
        << QStringList{QStringLiteral("UPDATE %1 SET %2 = '王老师' WHERE %3 = 3").arg(t, col::C_CaoZuoYuan, col::Seq)}
        << qint64(3) << QStringLiteral("日志不完整：第3条（2026-12-14 09:00:03 +08:00）已被改动，或是后来插入的");
    // The message quotes the time as edited, not as it was written.
    QTest::newRow("first entry's time edited")
        << QStringList{QStringLiteral("UPDATE %1 SET %2 = '2026-12-13 09:00:01 +08:00' WHERE %3 = 1")
                           .arg(t, col::T_ShiJian, col::Seq)}
        << qint64(1) << QStringLiteral("日志不完整：第1条（2026-12-13 09:00:01 +08:00）已被改动，或是后来插入的");
    QTest::newRow("one removed") << QStringList{QStringLiteral("DELETE FROM %1 WHERE %2 = 4").arg(t, col::Seq)} << qint64(4)
                                 << QStringLiteral("日志不完整：第4条已被删除");
    // Three entries deleted in a row are reported as one span.
    QTest::newRow("three removed") << QStringList{QStringLiteral("DELETE FROM %1 WHERE %2 BETWEEN 6 AND 8").arg(t, col::Seq)}
                                   << qint64(6) << QStringLiteral("日志不完整：第6条至第8条已被删除");
    QTest::newRow("first removed") << QStringList{QStringLiteral("DELETE FROM %1 WHERE %2 = 1").arg(t, col::Seq)} << qint64(1)
                                   << QStringLiteral("日志不完整：第1条已被删除");
    // Removed and the later ones moved down, so that no number is missing.
    QTest::newRow("removed, the rest renumbered")
        << QStringList{QStringLiteral("DELETE FROM %1 WHERE %2 = 7").arg(t, col::Seq),
                       QStringLiteral("UPDATE %1 SET %2 = -%2 WHERE %2 > 7").arg(t, col::Seq),
                       QStringLiteral("UPDATE %1 SET %2 = -%2 - 1 WHERE %2 < 0").arg(t, col::Seq)}
        << qint64(7) << QStringLiteral("日志不完整：第7条（2026-12-14 09:00:08 +08:00）已被改动，或是后来插入的");
    // An insert template: %12 takes the seq and %13 the hash expression, both filled in by later
    // arg calls.
    const QString fake =
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8, %9, %10, %11) VALUES (%12, '2026-12-14 09:30:00 +08:00',"
                       " '李老师', 'desk', 'user', 10, '2017081801', 0, '', %13)")
            .arg(t, col::Seq, col::T_ShiJian, col::C_CaoZuoYuan, col::C_JiQi, col::C_XiTongYongHu, col::I_ShiJian, col::I_BianBho,
                 col::I_DangAnID, col::C_XiangQing, col::V_Hash);
    // A subquery that copies entry 9's stored hash.
    const QString hashOf9 = QStringLiteral("(SELECT %1 FROM %2 WHERE %3 = 9)").arg(col::V_Hash, t, col::Seq);
    // A forged entry 11 placed right after entry 10, holding entry 9's hash.
    QTest::newRow("one added at the end, with a copied hash")
        << QStringList{fake.arg(11).arg(hashOf9)} << qint64(11)
        << QStringLiteral("日志不完整：第11条（2026-12-14 09:30:00 +08:00）已被改动，或是后来插入的");
    // Entries 5 to 10 move up to 6 to 11, again through negative numbers, and the forgery takes
    // number 5.
    QTest::newRow("one slipped in between")
        << QStringList{QStringLiteral("UPDATE %1 SET %2 = -%2 WHERE %2 >= 5").arg(t, col::Seq),
                       QStringLiteral("UPDATE %1 SET %2 = -%2 + 1 WHERE %2 < 0").arg(t, col::Seq), fake.arg(5).arg(hashOf9)}
        << qint64(5) << QStringLiteral("日志不完整：第5条（2026-12-14 09:30:00 +08:00）已被改动，或是后来插入的");
    QTest::newRow("hash overwritten")
        << QStringList{QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %4 = 2").arg(t, col::V_Hash, hashOf9, col::Seq)} << qint64(2)
        << QStringLiteral("日志不完整：第2条（2026-12-14 09:00:02 +08:00）已被改动，或是后来插入的");
}

// Ten entries, one per second, so entry i carries the time 09:00:0i that the expected messages
// quote; odd numbers are RecordViewed and even ones PageShown.
void TstAudit::verificationFindsHandMadeChanges()
{
    QFETCH(QStringList, statements);
    QFETCH(qint64, brokenAt);
    QFETCH(QString, message);
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    for (int i = 1; i <= 10; ++i) {
        Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 0, i), QTimeZone(8 * 3600)));
        audit::record(*c, i % 2 ? Event::RecordViewed : Event::PageShown, kNumber, QStringLiteral("第%1页").arg(i));
    }
    // The raw statements go straight to the connection and leave no entry of their own.
    for (const QString &sql : statements)
        c->exec(sql);
    const audit::Verification v = audit::verify(*c);
    QCOMPARE(v.message, message);
    // The log counts as intact exactly when no broken entry is expected.
    QCOMPARE(v.intact, brokenAt == 0);
    QCOMPARE(v.firstBrokenSeq, brokenAt);
    QVERIFY(!v.cancelled);
}

// 12001 entries, so the progress steps fall at 5000 and 10000 with a remainder after them.
void TstAudit::verificationReportsProgressAndStops()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    {
        Transaction tx(*c);
        // append needs the open transaction; everything is committed once at the end.
        for (int i = 0; i < 12001; ++i)
            audit::append(*c, Event::PageShown, kNumber, QString::number(i));
        tx.commit();
    }
    QList<QPair<qint64, qint64>> steps;
    // The callback receives entries done and the total, and returning true lets the check go on.
    const audit::Verification v = audit::verify(*c, [&](qint64 done, qint64 total) {
        steps << qMakePair(done, total);
        return true;
    });
    QVERIFY(v.intact);
    QCOMPARE(v.checked, 12001);
    // Progress is reported at the start, after every 5000 entries, and once at the end.
    QCOMPARE(steps, (QList<QPair<qint64, qint64>>{{0, 12001}, {5000, 12001}, {10000, 12001}, {12001, 12001}}));
    // The callback returns true at 0 and false at 5000, so the check stops there: cancelled, not
    // intact, no entry blamed, and 5000 named as checked.
    const audit::Verification stopped = audit::verify(*c, [&](qint64 done, qint64) { return done < 5000; });
    QVERIFY(stopped.cancelled);
    QVERIFY(!stopped.intact);
    QCOMPARE(stopped.firstBrokenSeq, 0);
    QCOMPARE(stopped.message, QStringLiteral("验证已中止，已验证5000条"));
}

void TstAudit::desksWritingAtOnceKeepOneChain()
{
    // Two desks with their own connections (on SQLite: the same file) save
    // records and log views at the same moment.
    TestDb db;
    VELMO_REQUIRE_DB(db);
    constexpr int kRounds = 40;
    // Each desk has its own connection, used only by its own worker.
    std::unique_ptr<Connection> desks[2] = {db.connect(), db.connect()};
    // Runs the worker for desk 0 and desk 1 at once and collects their failures as text.
    const QStringList errors = together(2, [&](int desk) {
        Connection &c = *desks[desk];
        for (int round = 0; round < kRounds; ++round) {
            // For example D1-007: the desk, then the round with three digits, so every number is
            // unique.
            const QString number = QStringLiteral("D%1-%2").arg(desk).arg(round, 3, 10, QLatin1Char('0'));
            qint64 id = 0;
            // Each round leaves three entries, created, viewed and modified, so both desks
            // together make 2 × 3 × 40 = 240.
            RT::insertNumbered(c, {{RT::col::I_BianBho, number}}, &id);
            audit::record(c, Event::RecordViewed, number, {}, id);
            RT::updateNumbered(c, id, {{RT::col::C_XingMing, QStringLiteral("来访者")}});
        }
    });
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    Connection &c = *desks[0];
    QCOMPARE(AuditTable::countAll(c), 2 * 3 * kRounds);
    // The entries of both desks form one unbroken chain of 240 entries.
    const audit::Verification v = audit::verify(c);
    QCOMPARE(v.message, QStringLiteral("日志完整"));
    QCOMPARE(v.checked, 2 * 3 * kRounds);
    for (int desk = 0; desk < 2; ++desk) {
        audit::Filter f;
        // Each desk's eighth record has exactly its own three entries.
        f.recordNumber = QStringLiteral("D%1-007").arg(desk);
        QCOMPARE(audit::count(c, f), 3);
    }
}

void TstAudit::olderDatabaseGainsAnEmptyLog()
{
    // The schema is not made here; it is built below to a chosen version.
    TestDb db(QString(), false);
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    ensureSchema(*c, 4); // the last version without the log
    // The record is written with raw SQL while the schema has no log, so no entry is made.
    c->exec(QStringLiteral("INSERT INTO %1 (I_BianBho) VALUES ('2017081801')").arg(tbl::Record));
    ensureSchema(*c);
    // The upgrade brings the schema table up to the current version.
    QCOMPARE(c->scalar(QStringLiteral("SELECT MAX(Version) FROM VelmoSchema")), kSchemaVersion);
    // The upgrade adds an empty log, and an empty log verifies as complete.
    QCOMPARE(AuditTable::countAll(*c), 0);
    QCOMPARE(audit::verify(*c).message, QStringLiteral("日志完整"));
    // The first write after the upgrade is logged: one deletion entry.
    RT::remove(*c, RT::byNumber(*c, QStringLiteral("2017081801"), nullptr).integer(RT::col::ID));
    QCOMPARE(audit::count(*c, {}), 1);
}

// Builds a main function that runs these tests without a GUI application.
QTEST_GUILESS_MAIN(TstAudit)
#include "tst_audit.moc"
