// The log's check against what is kept outside the database: the chain
// heads in real backups' notes, this desk's last look, and the
// installation's key; and a backup's entry written while another desk holds
// the write lock. Every tampering goes through a raw connection, as someone
// with the database password and no program would do it.
#include "common/TestSupport.h"
#include "shared/InstallSettings.h"
#include "shared/Schema.h"
#include "shared/TextFormat.h"
#include "shared/audit/AuditLog.h"
#include "shared/backup/Backup.h"
#include "shared/tables/AuditTable.h"
#include "shared/tables/RecordTable.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace velmo;
using velmo::test::TestDb;
namespace RT = RecordTable;
using audit::Event;
namespace col = AuditTable::col;

class TstAuditAnchor : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanup();
    void tamperingFoundThroughABackup_data();
    void tamperingFoundThroughABackup();
    void newestEntriesRemovedFoundThroughThisDesksLook();
    void restoredLogIsNotTakenForTampering();
    void keyedChainFindsRecomputation_data();
    void keyedChainFindsRecomputation();
    void entriesFromBeforeAccountNumbersStillVerify_data();
    void entriesFromBeforeAccountNumbersStillVerify();
    void backupEntryWaitsForACompetingWriter();
    void backupEntryGivesUpWhenTheLockIsKept();
};

namespace
{

const QByteArray kKey = "0123456789abcdef0123456789abcdef";

// The clock at 2026-12-15 10:00 + `minutes`, the desk's local time.
void setMinute(int minutes)
{
    Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(10, 0)).addSecs(minutes * 60));
}

// Three records saved and looked at: entries 1..9.
qint64 fill(Connection &c)
{
    qint64 first = 0;
    for (int i = 1; i <= 3; ++i) {
        setMinute(i);
        qint64 id = 0;
        RT::insertNumbered(c, {{RT::col::I_BianBho, QStringLiteral("201712150%1").arg(i)}}, &id);
        if (i == 1)
            first = id;
        audit::record(c, Event::RecordViewed, QStringLiteral("201712150%1").arg(i), {}, id);
        RT::updateNumbered(c, id, {{RT::col::C_XingMing, QStringLiteral("来访者%1").arg(i)}});
    }
    return first;
}

// An installation whose key file is `key` (none when empty).
void useKey(const QTemporaryDir &dir, const QByteArray &key)
{
    InstallSettings s = InstallSettings::current();
    s.auditKeyFile.clear();
    if (!key.isEmpty()) {
        // A file of its own per key: the key is read once per file.
        const QString path = dir.filePath(QStringLiteral("audit-%1.key").arg(QString::fromLatin1(key.toHex().left(12))));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(key + "\n");
        s.auditKeyFile = path;
    }
    InstallSettings::setCurrent(s);
}

// What someone who knows how the chain is made, but not the key, does after
// changing entries: every hash from `from` on computed anew (keyed with
// `key` when one is given, the wrong one to them).
void recompute(Connection &c, qint64 from, const QByteArray &key = {})
{
    QByteArray previous;
    if (from > 1)
        previous = audit::linkOf(
            c.first(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(col::V_Hash, tbl::AuditLog, col::Seq), {from - 1})
                .blob(col::V_Hash));
    for (const Row &r : AuditTable::after(c, from - 1, 100000)) {
        const qint64 s = r.integer(col::Seq);
        const AuditTable::Values v = audit::valuesOf(r);
        const QByteArray h = key.isEmpty() ? audit::chainHash(previous, s, v) : audit::keyedChainHash(key, previous, s, v);
        c.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(tbl::AuditLog, col::V_Hash, col::Seq), {h, s});
        previous = audit::linkOf(h);
    }
}

// An entry added by hand at the end, its hash made as the program would
// without a key.
void forgeEntry(Connection &c)
{
    const AuditTable::Tail t = AuditTable::last(c);
    AuditTable::Values v;
    v.time = QStringLiteral("2026-12-15 11:00:00 +08:00");
    v.operatorName = QStringLiteral("管理员");
    v.host = QStringLiteral("desk");
    v.osUser = QStringLiteral("user");
    v.event = int(Event::RecordViewed);
    v.recordNumber = QStringLiteral("2017121501");
    AuditTable::insert(c, t.seq + 1, v, audit::chainHash(audit::linkOf(t.hash), t.seq + 1, v));
}

// How the programs of schema version 7 hashed an entry, written out here
// on its own: the fields length-prefixed, no account number among them;
// with a key, the MAC under its own tag and the link over the content and
// the MAC. Chains and backups' notes written then must verify as they are.
QByteArray olderField(const QByteArray &bytes)
{
    return QByteArray::number(bytes.size()) + ':' + bytes + ',';
}

QByteArray olderContent(const QByteArray &tag, const QByteArray &previous, qint64 seq, const AuditTable::Values &v)
{
    return olderField(tag) + olderField(previous) + olderField(QByteArray::number(seq)) + olderField(v.time.toUtf8()) +
           olderField(v.operatorName.toUtf8()) + olderField(v.host.toUtf8()) + olderField(v.osUser.toUtf8()) +
           olderField(QByteArray::number(v.event)) + olderField(v.recordNumber.toUtf8()) +
           olderField(QByteArray::number(v.recordId)) + olderField(v.detail.toUtf8());
}

QByteArray olderHash(const QByteArray &key, const QByteArray &previous, qint64 seq, const AuditTable::Values &v)
{
    if (key.isEmpty())
        return QCryptographicHash::hash(olderContent("VelmoAudit1", previous, seq, v), QCryptographicHash::Sha256);
    const QByteArray content = olderContent("VelmoAudit2", previous, seq, v);
    const QByteArray mac = QMessageAuthenticationCode::hash(content, key, QCryptographicHash::Sha256);
    return QCryptographicHash::hash(content + olderField(mac), QCryptographicHash::Sha256) + mac;
}

QString minuteOf(const backup::Entry &e)
{
    return formatDateTime(e.created).left(16);
}

} // namespace

void TstAuditAnchor::initTestCase()
{
    // This desk's last look goes to the test's own folder, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(audit::seenHeadsFile());
}

void TstAuditAnchor::cleanup()
{
    Clock::setFixed({});
    InstallSettings::setCurrent(InstallSettings());
    QFile::remove(audit::seenHeadsFile());
}

void TstAuditAnchor::tamperingFoundThroughABackup_data()
{
    QTest::addColumn<QString>("tamper");
    QTest::newRow("newest three removed") << "truncate";
    QTest::newRow("entry changed, chain recomputed") << "recompute";
    QTest::newRow("record changed, no entry") << "record";
    QTest::newRow("untouched") << "";
}

void TstAuditAnchor::tamperingFoundThroughABackup()
{
    QFETCH(QString, tamper);
    TestDb db;
    VELMO_REQUIRE_DB(db);
    QTemporaryDir dir;
    auto c = db.connect();
    const qint64 firstRecord = fill(*c);
    setMinute(15);
    backup::Settings s;
    s.folder = dir.filePath(QStringLiteral("Backup"));
    const backup::Entry made = backup::makeBackup(db.dbSettings(), s, backup::Kind::Manual);
    QCOMPARE(made.anchor.head.seq, 9);
    // The note keeps it, and the list reads it back.
    const QList<backup::Entry> listed = backup::Store(s.folder, db.dbSettings().engine).list();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().anchor.head.hash, made.anchor.head.hash);
    QCOMPARE(listed.first().anchor.records.size(), audit::kRecordBuckets);
    // Work goes on after the backup: legitimate changes are no finding.
    setMinute(20);
    RT::updateNumbered(*c, firstRecord, {{RT::col::C_XingMing, QStringLiteral("改过的名字")}});
    audit::record(*c, Event::RecordViewed, QStringLiteral("2017121501"), {}, firstRecord);

    QString expected = QStringLiteral("日志完整（已与1份备份或本机记录核对）");
    qint64 brokenAt = 0;
    const QString name = QFileInfo(made.path).fileName();
    if (tamper == QLatin1String("truncate")) {
        // Entries 9 to 11 go: the chain of what is left holds together.
        c->exec(QStringLiteral("DELETE FROM %1 WHERE %2 >= 9").arg(tbl::AuditLog, col::Seq));
        expected = QStringLiteral("日志不完整：第8条之后的记录已被删除（备份 %1 中有第9条）").arg(name);
        brokenAt = 9;
    } else if (tamper == QLatin1String("recompute")) {
        c->exec(QStringLiteral("UPDATE %1 SET %2 = '王老师' WHERE %3 = 5").arg(tbl::AuditLog, col::C_CaoZuoYuan, col::Seq));
        recompute(*c, 5);
        expected = QStringLiteral("第9条日志的内容与%1 的备份不符").arg(minuteOf(listed.first()));
        brokenAt = 1;
    } else if (tamper == QLatin1String("record")) {
        const qint64 other = RT::byNumber(*c, QStringLiteral("2017121502"), nullptr).integer(RT::col::ID);
        c->exec(QStringLiteral("UPDATE %1 SET C_XingMing = '别人' WHERE ID = ?").arg(tbl::Record), {other});
        expected = QStringLiteral("档案数据与%1 的备份不符：第9条日志之后有档案被改动，日志中却没有相应的记录")
                       .arg(minuteOf(listed.first()));
        brokenAt = 10;
    }
    // Without its witnesses the chain alone finds none of these.
    QVERIFY(audit::verify(*c).intact);
    const audit::Verification v = audit::verify(*c, audit::witnessesOf(db.dbSettings(), s.folder));
    QCOMPARE(v.message, expected);
    QCOMPARE(v.intact, tamper.isEmpty());
    QCOMPARE(v.firstBrokenSeq, brokenAt);
}

void TstAuditAnchor::newestEntriesRemovedFoundThroughThisDesksLook()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    fill(*c);
    setMinute(30);
    // The check keeps the head it saw as this desk's.
    QCOMPARE(audit::verifyWithWitnesses(*c, db.dbSettings(), {}).message, QStringLiteral("日志完整"));
    QVERIFY(QFileInfo::exists(audit::seenHeadsFile()));
    c->exec(QStringLiteral("DELETE FROM %1 WHERE %2 >= 7").arg(tbl::AuditLog, col::Seq));
    const audit::Verification v = audit::verifyWithWitnesses(*c, db.dbSettings(), {});
    QCOMPARE(v.message, QStringLiteral("日志不完整：第6条之后的记录已被删除（本机 %1 看到的日志中有第7～9条）")
                            .arg(formatDateTime(Clock::now()).left(16)));
    QVERIFY(!v.intact);
    // A broken log never becomes this desk's last look.
    QVERIFY(!audit::verifyWithWitnesses(*c, db.dbSettings(), {}).intact);
}

void TstAuditAnchor::restoredLogIsNotTakenForTampering()
{
    // A restore puts an older log in place: the backups and the look from
    // before it are not compared, and the log says so.
    TestDb db;
    VELMO_REQUIRE_DB(db);
    QTemporaryDir dir;
    auto c = db.connect();
    fill(*c);
    setMinute(15);
    backup::Settings s;
    s.folder = dir.filePath(QStringLiteral("Backup"));
    backup::makeBackup(db.dbSettings(), s, backup::Kind::Manual);
    QVERIFY(audit::verifyWithWitnesses(*c, db.dbSettings(), s.folder).intact);
    // As a restore of an older backup leaves it: entries 7 on gone, then
    // the restore's own entry.
    c->exec(QStringLiteral("DELETE FROM %1 WHERE %2 >= 7").arg(tbl::AuditLog, col::Seq));
    setMinute(40);
    audit::record(*c, Event::RestoreMade, {}, QStringLiteral("已从备份恢复"));
    const audit::Verification v = audit::verifyWithWitnesses(*c, db.dbSettings(), s.folder);
    QCOMPARE(v.message, QStringLiteral("日志完整（2份早于恢复的记录未核对）"));
}

void TstAuditAnchor::keyedChainFindsRecomputation_data()
{
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<QString>("withKey");
    QTest::addColumn<QString>("withoutKey");
    QTest::newRow("untouched") << ""
                               << "日志完整（第1～2条没有密钥校验码，第3～9条的密钥校验码相符）"
                               << "日志完整（第1～2条没有密钥校验码，第3～9条带密钥校验码（本机没有密钥，未能核对））";
    // Changed, and the chain made again keyed with another key.
    QTest::newRow("recomputed with a wrong key")
        << "wrong key"
        << "第5条日志的校验码不符（密钥）"
        << "日志完整（第1～2条没有密钥校验码，第3～9条带密钥校验码（本机没有密钥，未能核对））";
    // Changed, and the chain made again without any key.
    QTest::newRow("recomputed without a key")
        << "no key"
        << "第5条日志没有密钥校验码，而第4条有（密钥）"
        << "日志完整（第1～2条没有密钥校验码，第3～4条带密钥校验码（本机没有密钥，未能核对））";
    QTest::newRow("forged entry appended")
        << "forged"
        << "第10条日志没有密钥校验码，而第9条有（密钥）"
        << "日志完整（第1～2条没有密钥校验码，第3～9条带密钥校验码（本机没有密钥，未能核对））";
}

void TstAuditAnchor::keyedChainFindsRecomputation()
{
    QFETCH(QString, tamper);
    QFETCH(QString, withKey);
    QFETCH(QString, withoutKey);
    TestDb db;
    VELMO_REQUIRE_DB(db);
    QTemporaryDir dir;
    auto c = db.connect();
    // Entries 1 and 2 from before the key was set up keep verifying.
    setMinute(1);
    audit::record(*c, Event::LoginSucceeded);
    audit::record(*c, Event::RecordViewed);
    useKey(dir, kKey);
    fill(*c);
    c->exec(QStringLiteral("DELETE FROM %1 WHERE %2 > 9").arg(tbl::AuditLog, col::Seq));
    QCOMPARE(AuditTable::countAll(*c), 9);
    if (!tamper.isEmpty() && tamper != QLatin1String("forged"))
        c->exec(QStringLiteral("UPDATE %1 SET %2 = '改过' WHERE %3 = 5").arg(tbl::AuditLog, col::C_XiangQing, col::Seq));
    if (tamper == QLatin1String("wrong key"))
        recompute(*c, 5, QByteArray("someone else's key, 32 bytes...."));
    else if (tamper == QLatin1String("no key"))
        recompute(*c, 5);
    else if (tamper == QLatin1String("forged"))
        forgeEntry(*c);
    const audit::Verification keyed = audit::verify(*c);
    QCOMPARE(keyed.message, withKey);
    QCOMPARE(keyed.intact, tamper.isEmpty());
    // A desk without the key cannot tell: the manual says so.
    useKey(dir, {});
    const audit::Verification unkeyed = audit::verify(*c);
    QCOMPARE(unkeyed.message, withoutKey);
    QVERIFY(unkeyed.intact);
}

namespace
{

// Another desk in the middle of a long save: holds the write lock (on
// PostgreSQL also the log's own lock) on its own thread until told to let go.
class CompetingWriter
{
  public:
    explicit CompetingWriter(const TestDb &db)
    {
        m_thread = std::thread([this, &db] {
            auto c = db.connect();
            {
                Transaction tx(*c);
                if (c->engine() == Engine::PostgreSQL)
                    c->query(QStringLiteral("SELECT pg_advisory_xact_lock(%1, 0)").arg(kAuditLockClass));
                c->exec(QStringLiteral("UPDATE VelmoSchema SET Version = Version"));
                {
                    std::unique_lock lock(m_mutex);
                    m_holding = true;
                    m_changed.notify_all();
                    m_changed.wait(lock, [this] { return m_release; });
                }
                tx.commit();
            }
        });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_holding; });
    }
    ~CompetingWriter()
    {
        release();
        m_thread.join();
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_release = true;
        m_changed.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false, m_release = false;
    std::thread m_thread;
};

} // namespace

void TstAuditAnchor::entriesFromBeforeAccountNumbersStillVerify_data()
{
    QTest::addColumn<bool>("keyed");
    QTest::newRow("without a key") << false;
    QTest::newRow("with the installation's key") << true;
}

void TstAuditAnchor::entriesFromBeforeAccountNumbersStillVerify()
{
    QFETCH(bool, keyed);
    TestDb db(QString(), false);
    VELMO_REQUIRE_DB(db);
    QTemporaryDir dir;
    auto c = db.connect();
    ensureSchema(*c, 7); // the last version whose entries named no account number
    const QByteArray key = keyed ? kKey : QByteArray();
    useKey(dir, key);
    // Entries 1 to 4 as the programs of that version wrote them.
    QByteArray previous;
    for (qint64 seq = 1; seq <= 4; ++seq) {
        AuditTable::Values v;
        v.time = QStringLiteral("2026-12-15 10:0%1:00 +08:00").arg(seq);
        v.operatorName = QStringLiteral("王老师");
        v.host = QStringLiteral("desk");
        v.osUser = QStringLiteral("user");
        v.event = int(seq == 1 ? Event::LoginSucceeded : Event::RecordViewed);
        v.recordNumber = seq == 1 ? QString() : QStringLiteral("2017121501");
        v.detail = QStringLiteral("条目 %1").arg(seq);
        const QByteArray hash = olderHash(key, previous, seq, v);
        c->exec(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8, %9, %10, %11) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                    .arg(tbl::AuditLog, col::Seq, col::T_ShiJian, col::C_CaoZuoYuan, col::C_JiQi, col::C_XiTongYongHu,
                         col::I_ShiJian, col::I_BianBho, col::I_DangAnID, col::C_XiangQing, col::V_Hash),
                {seq, v.time, v.operatorName, v.host, v.osUser, v.event, v.recordNumber, v.recordId, v.detail, hash});
        previous = hash.left(32);
    }
    // A backup made then: its note holds entry 4's hash as it was written.
    setMinute(5);
    backup::Settings s;
    s.folder = dir.filePath(QStringLiteral("Backup"));
    const backup::Entry made = backup::makeBackup(db.dbSettings(), s, backup::Kind::Manual);
    QCOMPARE(made.anchor.head.seq, 4);

    // The upgrade gives the log its account column, empty in the old entries.
    ensureSchema(*c);
    audit::Verification v = audit::verify(*c);
    QVERIFY2(v.intact, qPrintable(v.message));
    QCOMPARE(v.checked, 4);
    // New entries name the account; one written before a login names none.
    setMinute(10);
    audit::setActor(QStringLiteral("CZ002"), QStringLiteral("王老师"));
    audit::record(*c, Event::LoginSucceeded);
    audit::record(*c, Event::RecordViewed, QStringLiteral("2017121501"));
    audit::setActor(QString(), QString());
    audit::record(*c, Event::LoginRefused, {}, QStringLiteral("李老师"));
    audit::setActor(QStringLiteral("CZ003"), QStringLiteral("李老师"));
    audit::record(*c, Event::LoginSucceeded);
    audit::setActor(QString(), QString());
    QStringList accounts;
    for (const audit::Entry &e : audit::page(*c, {}, 0, 10))
        accounts.prepend(e.accountNumber.isEmpty() ? e.operatorName : e.accountNumber + QLatin1Char(' ') + e.operatorName);
    QCOMPARE(accounts, (QStringList{QStringLiteral("王老师"), QStringLiteral("王老师"), QStringLiteral("王老师"),
                                    QStringLiteral("王老师"), QStringLiteral("CZ002 王老师"), QStringLiteral("CZ002 王老师"),
                                    QString(), QStringLiteral("CZ003 李老师")}));
    const QList<audit::Witness> witnesses = audit::witnessesOf(db.dbSettings(), s.folder);
    QCOMPARE(witnesses.size(), 1);
    v = audit::verify(*c, witnesses);
    QVERIFY2(v.intact, qPrintable(v.message));
    QCOMPARE(v.checked, 8);
    QCOMPARE(v.witnessesCompared, 1);
    QCOMPARE(v.keyed, keyed ? 8 : 0);

    // Whichever entry's number is changed, added or removed by hand, the
    // chain breaks there; put back, it holds again.
    const struct {
        qint64 seq;
        const char *number;
    } tampered[] = {{5, "CZ003"}, {6, ""}, {8, "CZ002"}, {2, "CZ002"}, {7, "CZ001"}};
    for (const auto &t : tampered) {
        const QString stored =
            c->first(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(col::I_YuanGongID, tbl::AuditLog, col::Seq), {t.seq})
                .text(col::I_YuanGongID);
        const QString update =
            QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(tbl::AuditLog, col::I_YuanGongID, col::Seq);
        c->exec(update, {QString::fromUtf8(t.number), t.seq});
        v = audit::verify(*c, witnesses);
        QVERIFY2(!v.intact, qPrintable(QStringLiteral("entry %1").arg(t.seq)));
        QCOMPARE(v.firstBrokenSeq, t.seq);
        QVERIFY2(v.message.startsWith(QStringLiteral("日志不完整：第%1条").arg(t.seq)), qPrintable(v.message));
        c->exec(update, {stored, t.seq});
        QVERIFY(audit::verify(*c, witnesses).intact);
    }
}

void TstAuditAnchor::backupEntryWaitsForACompetingWriter()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    QStringList retries;
    {
        CompetingWriter other(db);
        audit::Patience p;
        p.attempts = 50;
        p.lockWaitMs = 200;
        // The other desk lets go only once this entry has been refused for
        // the lock once: the entry must be tried again, not lost.
        p.onRetry = [&](int, const QString &why) {
            retries << why;
            other.release();
        };
        audit::recordPatiently(db.dbSettings(), Event::BackupMade, QStringLiteral("备份已完成"), p);
    }
    QVERIFY(!retries.isEmpty());
    auto c = db.connect();
    const QList<audit::Entry> entries = audit::page(*c, {}, 0, 10);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().event, Event::BackupMade);
    QVERIFY(audit::verify(*c).intact);
}

void TstAuditAnchor::backupEntryGivesUpWhenTheLockIsKept()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    CompetingWriter other(db);
    audit::Patience p;
    p.attempts = 2;
    p.lockWaitMs = 100;
    int retries = 0;
    p.onRetry = [&](int, const QString &) { ++retries; };
    try {
        audit::recordPatiently(db.dbSettings(), Event::BackupMade, QStringLiteral("备份已完成"), p);
        QFAIL("the entry was written through a held lock");
    } catch (const DbError &e) {
        QVERIFY2(audit::isPassing(e), qPrintable(e.message()));
    }
    QCOMPARE(retries, 1);
}

QTEST_GUILESS_MAIN(TstAuditAnchor)
#include "tst_audit_anchor.moc"
