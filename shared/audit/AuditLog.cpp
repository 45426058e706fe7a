/*
 * Writes, reads and verifies the hash-chained audit log. append() extends the chain inside the
 * caller's transaction: under a lock it reads the tail, fills the entry from the process-wide
 * actor, host and OS user, and stores either a plain or a keyed hash. record() and
 * recordPatiently() supply a transaction of their own and retry while the database is busy.
 * verify() walks every entry from the first, checking each link and MAC, then compares what the
 * walk learned with witnesses (backup anchors and this desk's last seen head);
 * verifyWithWitnesses() remembers the head after an intact run.
 */
#include "shared/audit/AuditLog.h"

#include "shared/Schema.h"
#include "shared/TextFormat.h"
#include "shared/audit/AuditChain.h"
#include "shared/backup/BackupStore.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSysInfo>
#include <QThread>
#include <QTimeZone>
#include <atomic>
#include <limits>
#include <pwd.h>
#include <unistd.h>

namespace velmo::audit
{

namespace
{

struct EventName {
    Event event;
    const char *text;
};

// This table is the only source for allEvents(), eventText() and eventFromCode(); an Event missing
// here gets the fallback text, and eventFromCode() returns false for its code.
const EventName kEvents[] = {
    {Event::LoginSucceeded, "登录"},
    {Event::LoginRefused, "登录被拒"},
    {Event::LoginLockedOut, "三次登录失败退出"},
    {Event::PasswordResetByPhrase, "找回密码"},
    {Event::ProgramLeft, "退出程序"},
    {Event::RecordViewed, "查看档案"},
    {Event::RecordOpenedForEdit, "修改档案"},
    {Event::PageShown, "显示页面"},
    {Event::RecordCreated, "新建档案"},
    {Event::RecordModified, "保存修改"},
    {Event::RecordRenumbered, "更改编号"},
    {Event::RecordDeleted, "删除档案"},
    {Event::RecordPrinted, "打印"},
    {Event::RecordPreviewed, "预览"},
    {Event::RecordExported, "导出"},
    {Event::JobStarted, "任务开始"},
    {Event::JobEnded, "任务结束"},
    {Event::CategoryAdded, "添加类别"},
    {Event::CategoryRenamed, "修改类别"},
    {Event::CategoryDeleted, "删除类别"},
    {Event::OperatorChanged, "修改操作员工"},
    {Event::CompanyChanged, "修改公司信息"},
    {Event::OperatorAdded, "添加操作员工"},
    {Event::AccountDisabled, "停用账户"},
    {Event::AccountEnabled, "启用账户"},
    {Event::RoleChanged, "更改角色"},
    {Event::PasswordResetByAdmin, "重置密码"},
    {Event::RecordOwnerChanged, "更改档案归属"},
    {Event::PracticeSettingChanged, "修改系统设置"},
    {Event::AccessRefused, "权限拒绝"},
    {Event::ScreenLocked, "锁定屏幕"},
    {Event::ScreenUnlocked, "解除锁定"},
    {Event::RecordSigned, "签名锁定"},
    {Event::AddendumAdded, "添加补充说明"},
    {Event::SignatureReopened, "撤销签名"},
    {Event::SignedWriteRefused, "拒绝修改已签名档案"},
    {Event::SignatureMismatch, "签名不符"},
    {Event::BackupMade, "备份"},
    {Event::RestoreMade, "恢复"},
    {Event::LogVerified, "验证日志"},
};

// The actor fields are guarded by g_actorLock, set by setActor() and copied into each entry by
// append(); g_enabled is atomic, and when it is false append() and record() return without writing
// anything.
QMutex g_actorLock;
QString g_actor;
QString g_actorNumber;
std::atomic<bool> g_enabled{true};

QString loginOfProcess()
{
    // Uses the name of the effective user; when that lookup fails it falls back to the USER
    // environment variable.
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

// "2026-12-14 21:05:09 +08:00": the desk's local time and how far it is from UTC.
QString localTimeWithOffset(const QDateTime &now)
{
    // The sign is printed separately and qAbs() is applied first, so for example an offset of
    // 28800 s gives 480 minutes, "+08:00", and -12600 s gives 210 minutes, "-03:30".
    const int offset = now.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    return QStringLiteral("%1 %2%3:%4")
        .arg(formatDateTime(now), offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

Entry entryOf(const Row &r)
{
    namespace col = AuditTable::col;
    const AuditTable::Values v = valuesOf(r);
    Entry e;
    e.seq = r.integer(col::Seq);
    e.time = v.time;
    e.operatorName = v.operatorName;
    e.accountNumber = v.accountNumber;
    e.host = v.host;
    e.osUser = v.osUser;
    e.eventCode = v.event;
    // For an unknown code e.event keeps its default value, while eventCode still holds the raw
    // number.
    eventFromCode(v.event, &e.event);
    e.recordNumber = v.recordNumber;
    e.recordId = v.recordId;
    e.detail = v.detail;
    e.hash = r.blob(col::V_Hash);
    return e;
}

QList<Entry> entriesOf(const Rows &rows)
{
    QList<Entry> out;
    out.reserve(rows.size());
    for (const Row &r : rows)
        out << entryOf(r);
    return out;
}

AuditTable::Conditions conditionsOf(const Filter &f)
{
    AuditTable::Conditions w;
    // Stored times begin with the local date, so a day range is a text range.
    if (f.from.isValid())
        w.fromTime = formatDate(f.from);
    if (f.to.isValid())
        w.beforeTime = formatDate(f.to.addDays(1));
    w.operatorName = f.operatorName.trimmed();
    w.accountNumber = f.accountNumber.trimmed();
    w.recordNumber = f.recordNumber.trimmed();
    w.event = f.event ? int(*f.event) : 0;
    return w;
}

} // namespace

const QList<Event> &allEvents()
{
    // Built once on first use and sorted by code, so the order does not depend on the order of
    // kEvents.
    static const QList<Event> all = [] {
        QList<Event> l;
        for (const EventName &n : kEvents)
            l << n.event;
        std::sort(l.begin(), l.end());
        return l;
    }();
    return all;
}

QString eventText(Event e)
{
    for (const EventName &n : kEvents)
        if (n.event == e)
            return QString::fromUtf8(n.text);
    // An event absent from kEvents is shown as a generic label followed by its number.
    return QStringLiteral("事件%1").arg(int(e));
}

bool eventFromCode(int code, Event *e)
{
    for (const EventName &n : kEvents) {
        if (int(n.event) == code) {
            *e = n.event;
            return true;
        }
    }
    return false;
}

void setActor(const QString &accountNumber, const QString &loginName)
{
    QMutexLocker lock(&g_actorLock);
    // The account number is trimmed; the login name is stored exactly as given.
    g_actorNumber = accountNumber.trimmed();
    g_actor = loginName;
}

QString actor()
{
    QMutexLocker lock(&g_actorLock);
    return g_actor;
}

QString actorNumber()
{
    QMutexLocker lock(&g_actorLock);
    return g_actorNumber;
}

QString hostName()
{
    // Read once for the life of the process, so a later change of host name is not reflected in
    // entries.
    static const QString host = QSysInfo::machineHostName();
    return host;
}

QString osUser()
{
    static const QString user = loginOfProcess();
    return user;
}

void setEnabled(bool on)
{
    g_enabled = on;
}

bool isEnabled()
{
    return g_enabled;
}

void append(Connection &c, Event e, const QString &recordNumber, const QString &detail, qint64 recordId)
{
    if (!g_enabled)
        return;
    // The entry must commit or roll back together with the change it records, so it is never
    // written outside a transaction.
    if (!c.inTransaction())
        throw DbError(QStringLiteral("操作日志只能在所记录的改动的事务中写入"));
    // The end of the chain is read and extended by one desk at a time. On
    // SQLite the transaction began with BEGIN IMMEDIATE and already holds the
    // write lock; on PostgreSQL the lock is held until this transaction ends.
    if (c.engine() == Engine::PostgreSQL)
        c.query(QStringLiteral("SELECT pg_advisory_xact_lock(%1, 0)").arg(kAuditLockClass));
    // The tail is read only after the lock is held. An empty log has seq 0, so the first entry
    // gets seq 1 and an empty previous hash.
    const AuditTable::Tail tail = AuditTable::last(c);
    AuditTable::Values v;
    v.time = localTimeWithOffset(Clock::now());
    {
        QMutexLocker lock(&g_actorLock);
        v.operatorName = g_actor;
        v.accountNumber = g_actorNumber;
    }
    v.host = hostName();
    v.osUser = osUser();
    v.event = int(e);
    v.recordNumber = recordNumber;
    v.recordId = recordId;
    v.detail = detail;
    const qint64 seq = tail.seq + 1;
    // linkOf() takes the first 32 bytes, so a keyed tail is chained through its link and not
    // through its MAC.
    const QByteArray previous = linkOf(tail.hash);
    const QByteArray key = installationKey();
    // The key is read on every call: with no key the stored hash is 32 bytes, with a key it is 64
    // bytes (link followed by MAC), and checkEntry() tells the two apart by that size.
    AuditTable::insert(c, seq, v, key.isEmpty() ? chainHash(previous, seq, v) : keyedChainHash(key, previous, seq, v));
}

void record(Connection &c, Event e, const QString &recordNumber, const QString &detail, qint64 recordId)
{
    if (!g_enabled)
        return;
    // Inside the caller's transaction the entry joins it; otherwise a short transaction is opened
    // and committed here.
    if (c.inTransaction()) {
        append(c, e, recordNumber, detail, recordId);
        return;
    }
    Transaction tx(c);
    append(c, e, recordNumber, detail, recordId);
    tx.commit();
}

qint64 count(Connection &c, const Filter &f)
{
    return AuditTable::count(c, conditionsOf(f));
}

QList<Entry> page(Connection &c, const Filter &f, qint64 offset, int limit)
{
    return entriesOf(AuditTable::page(c, conditionsOf(f), offset, limit));
}

QList<Entry> page(Connection &c, const Filter &f, qint64 offset, int limit, qint64 total)
{
    return entriesOf(AuditTable::page(c, conditionsOf(f), offset, limit, total));
}

QList<Entry> olderThan(Connection &c, const Filter &f, qint64 seq, int limit)
{
    return entriesOf(AuditTable::olderThan(c, conditionsOf(f), seq, limit));
}

QList<Entry> newerThan(Connection &c, const Filter &f, qint64 seq, int limit)
{
    return entriesOf(AuditTable::newerThan(c, conditionsOf(f), seq, limit));
}

QList<Entry> forRecord(Connection &c, qint64 recordId, int limit)
{
    return entriesOf(AuditTable::forRecord(c, recordId, limit));
}

} // namespace velmo::audit

namespace velmo::audit
{

// ---- Patience ------------------------------------------------------------------------

bool isPassing(const DbError &e)
{
    // A refusal caused by a running restore counts as passing, so it is retried.
    if (e.isRestoring())
        return true;
    const QString t = e.engineText();
    // The engine's message text is matched case-insensitively against lock, busy, deadlock and
    // serialization wordings, from both SQLite and PostgreSQL.
    for (const char *passing : {"database is locked", "database table is locked", "database is busy", "lock timeout",
                                "deadlock detected", "could not serialize"})
        if (t.contains(QLatin1String(passing), Qt::CaseInsensitive))
            return true;
    return false;
}

namespace
{

// How long this connection waits for another desk's write lock.
void setLockWait(Connection &c, int ms)
{
    // Both settings are in milliseconds: lock_timeout applies on PostgreSQL and busy_timeout on
    // SQLite.
    if (c.engine() == Engine::PostgreSQL)
        c.exec(QStringLiteral("SET lock_timeout = %1").arg(ms));
    else
        c.query(QStringLiteral("PRAGMA busy_timeout = %1").arg(ms));
}

void resetLockWait(Connection &c)
{
    // A failed reset is swallowed, so the error of the attempt itself is the one that propagates.
    try {
        if (c.engine() == Engine::PostgreSQL)
            c.exec(QStringLiteral("RESET lock_timeout"));
        else
            c.query(QStringLiteral("PRAGMA busy_timeout = 10000"));
    } catch (const DbError &) {
    }
}

template <class Attempt> void patiently(const Patience &p, Attempt &&attempt)
{
    // n counts attempts, and an attempts value below 1 acts as 1. With attempts = 3, the first two
    // passing failures sleep 100 ms and then 200 ms, and the third failure is rethrown.
    for (int n = 1;; ++n) {
        try {
            attempt();
            return;
        } catch (const DbError &e) {
            // An error that is not passing is rethrown at once, without calling onRetry.
            if (n >= qMax(1, p.attempts) || !isPassing(e))
                throw;
            if (p.onRetry)
                p.onRetry(n, e.message());
            // Busy waits already passed inside the attempt; a refusal that
            // came at once (a restore running) gets a moment of its own.
            QThread::msleep(100 * n);
        }
    }
}

} // namespace

void recordPatiently(Connection &c, Event e, const QString &detail, const Patience &p)
{
    // Inside the caller's transaction there is no retry and no change to the lock wait; any error
    // goes to the caller that owns the transaction.
    if (c.inTransaction()) {
        append(c, e, {}, detail);
        return;
    }
    patiently(p, [&] {
        setLockWait(c, p.lockWaitMs);
        // The lock wait is reset on both the failing path and the succeeding path, so the
        // connection goes back to its normal wait whatever happens.
        try {
            record(c, e, {}, detail);
        } catch (...) {
            resetLockWait(c);
            throw;
        }
        resetLockWait(c);
    });
}

void recordPatiently(const ConnectionSettings &db, Event e, const QString &detail, const Patience &p)
{
    patiently(p, [&] {
        // Each attempt opens a fresh connection, which is released when the attempt ends, so its
        // lock wait needs no reset.
        auto c = openConnection(db);
        setLockWait(*c, p.lockWaitMs);
        record(*c, e, {}, detail);
    });
}

// ---- Verification ----------------------------------------------------------------------

namespace
{

// Entries read per statement while verifying.
constexpr int kBatch = 5000;

// "2026-12-14 21:05:09 +08:00" as a moment; invalid for any other text.
QDateTime momentOf(const QString &stored)
{
    // The stored form is the 19-character local time, a space, then a 6-character offset: "+08:00"
    // gives 28800 s and "-03:30" gives -12600 s. Any other length gives an invalid moment.
    const QDateTime local = QDateTime::fromString(stored.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString off = stored.mid(20);
    if (!local.isValid() || off.size() != 6)
        return {};
    const int sign = off.startsWith(QLatin1Char('-')) ? -1 : 1;
    const int secs = sign * (off.mid(1, 2).toInt() * 3600 + off.mid(4, 2).toInt() * 60);
    return QDateTime(local.date(), local.time(), QTimeZone(secs));
}

bool changesRecords(int event)
{
    // Only these four events count as logged record changes when record digests are compared.
    return event == int(Event::RecordCreated) || event == int(Event::RecordModified) || event == int(Event::RecordRenumbered) ||
           event == int(Event::RecordDeleted);
}

int bucketOf(qint64 recordId)
{
    // The double modulo keeps negative IDs within 0..63 and matches the bucket formula in
    // anchorOf(): ID 130 maps to bucket 2, and ID -1 maps to bucket 63.
    return int(((recordId % kRecordBuckets) + kRecordBuckets) % kRecordBuckets);
}

QString range(qint64 from, qint64 to)
{
    // range(3, 3) names one entry; range(3, 7) names the span from 3 to 7.
    return from == to ? QStringLiteral("第%1条").arg(from) : QStringLiteral("第%1～%2条").arg(from).arg(to);
}

QString whereSeen(const Witness &w)
{
    return w.kind == Witness::Kind::Backup ? QStringLiteral("备份 %1 中").arg(w.name)
                                           : QStringLiteral("本机 %1 看到的日志中").arg(formatDateTime(w.when).left(16));
}

QString whoseIs(const Witness &w)
{
    return w.kind == Witness::Kind::Backup ? QStringLiteral("%1 的备份").arg(formatDateTime(w.when).left(16))
                                           : QStringLiteral("本机 %1 看到的").arg(formatDateTime(w.when).left(16));
}

QString keyText(const Verification &v, bool haveKey)
{
    // No keyed entries produces text only when this desk has a key, so a log with no MACs stands
    // out where a key is expected.
    if (v.keyed == 0)
        return haveKey ? QStringLiteral("日志都没有密钥校验码") : QString();
    QString t;
    if (v.firstKeyed > 1)
        t = QStringLiteral("%1没有密钥校验码，").arg(range(1, v.firstKeyed - 1));
    // When the count fills the span the entries form one unbroken run. For example, firstKeyed 5,
    // lastKeyed 9 and keyed 5 is the whole span, while keyed 3 is reported as 3 entries within
    // that span.
    const QString keyed = v.keyed == v.lastKeyed - v.firstKeyed + 1
                              ? range(v.firstKeyed, v.lastKeyed)
                              : QStringLiteral("%1之间的%2条").arg(range(v.firstKeyed, v.lastKeyed)).arg(v.keyed);
    t += haveKey ? QStringLiteral("%1的密钥校验码相符").arg(keyed)
                 : QStringLiteral("%1带密钥校验码（本机没有密钥，未能核对）").arg(keyed);
    return t;
}

} // namespace

Verification verify(Connection &c, const VerifyProgress &progress)
{
    return verify(c, {}, progress);
}

namespace
{

// What the walk along the chain learns on its way, for the witnesses.
struct ChainWalk {
    // Holds the lowest head seq among the witnesses; it starts at the maximum, so with no
    // witnesses no record changes are collected.
    qint64 fromSeq = std::numeric_limits<qint64>::max(); // record changes after it count
    // Pre-filled with empty values for each witness's seq; checkEntry() fills in only those seqs.
    QHash<qint64, QByteArray> atSeq;                     // a witness's seq -> the live V_Hash there
    QDateTime lastRestore;
    QList<QPair<qint64, int>> recordChanges; // seq, bucket
    qint64 seq = 0;
    QByteArray previous;
};

bool brokenAt(Verification &out, qint64 seq, const QString &message)
{
    // Returns false so that callers can return its result directly.
    out.intact = false;
    out.firstBrokenSeq = seq;
    out.message = message;
    return false;
}

bool cancelled(Verification &out, const QString &message)
{
    out.intact = false;
    out.cancelled = true;
    out.message = message;
    return false;
}

// One entry, against the one before it: false (out says why) when it does not hold.
bool checkEntry(const Row &r, const QByteArray &key, ChainWalk &w, Verification &out)
{
    namespace col = AuditTable::col;
    const qint64 s = r.integer(col::Seq);
    const QByteArray stored = r.blob(col::V_Hash);
    // A gap in Seq means deleted entries. With w.seq = 4, s = 6 reports entry 5 as deleted, and s
    // = 9 reports entries 5 to 8.
    if (s != w.seq + 1)
        return brokenAt(out, w.seq + 1,
                        s == w.seq + 2 ? QStringLiteral("日志不完整：第%1条已被删除").arg(w.seq + 1)
                                       : QStringLiteral("日志不完整：第%1条至第%2条已被删除").arg(w.seq + 1).arg(s - 1));
    const AuditTable::Values v = valuesOf(r);
    const QByteArray mac = macOf(stored);
    // The stored length picks the scheme: 32 bytes for plain, 64 for keyed, and any other length
    // never links.
    const bool linked = stored.size() == 32   ? chainHash(w.previous, s, v) == stored
                        : stored.size() == 64 ? keyedLink(mac, w.previous, s, v) == linkOf(stored)
                                              : false;
    if (!linked)
        return brokenAt(out, s, QStringLiteral("日志不完整：第%1条（%2）已被改动，或是后来插入的").arg(s).arg(v.time));
    // The MAC is recomputed only when this desk has a key; without a key only the link is checked,
    // and the entry is still counted as keyed.
    if (!mac.isEmpty()) {
        if (!key.isEmpty() && entryMac(key, w.previous, s, v) != mac)
            return brokenAt(out, s, QStringLiteral("第%1条日志的校验码不符（密钥）").arg(s));
        if (out.keyed++ == 0)
            out.firstKeyed = s;
        out.lastKeyed = s;
    } else if (!key.isEmpty() && out.keyed > 0) {
        // Whoever recomputed the chain from here on had no key.
        return brokenAt(out, s, QStringLiteral("第%1条日志没有密钥校验码，而第%2条有（密钥）").arg(s).arg(out.lastKeyed));
    }
    // Keeps the latest valid restore moment; witnesses taken before it are later skipped as
    // superseded.
    if (v.event == int(Event::RestoreMade)) {
        const QDateTime at = momentOf(v.time);
        if (at.isValid() && (!w.lastRestore.isValid() || at > w.lastRestore))
            w.lastRestore = at;
    }
    // Only changes after the earliest witness's head are collected, because older ones cannot
    // excuse any digest difference.
    if (s > w.fromSeq && v.recordId != 0 && changesRecords(v.event))
        w.recordChanges.append({s, bucketOf(v.recordId)});
    if (w.atSeq.contains(s))
        w.atSeq[s] = stored;
    // Entry 1's link identifies this log, so that a desk witness from another log at the same
    // place can be told apart.
    if (s == 1)
        out.firstHash = linkOf(stored);
    w.previous = linkOf(stored);
    w.seq = s;
    out.head = {s, stored};
    ++out.checked;
    return true;
}

// Every entry from the first: false when one does not hold or the walk was cancelled.
bool walkChain(Connection &c, const QByteArray &key, const VerifyProgress &progress, ChainWalk &w, Verification &out)
{
    // The total is read once; progress is given max(total, checked) because entries may be
    // appended during the walk.
    const qint64 total = AuditTable::countAll(c);
    if (progress && !progress(0, total))
        return cancelled(out, QStringLiteral("验证已中止"));
    for (;;) {
        const Rows rows = AuditTable::after(c, w.seq, kBatch);
        for (const Row &r : rows)
            if (!checkEntry(r, key, w, out))
                return false;
        if (progress && !progress(out.checked, qMax(total, out.checked)))
            return cancelled(out, QStringLiteral("验证已中止，已验证%1条").arg(out.checked));
        // A batch shorter than kBatch means the end of the log has been reached.
        if (rows.size() < kBatch)
            return true;
    }
}

void noteFirstBroken(Verification &out, qint64 seq)
{
    // Keeps the smallest seq reported by any finding.
    if (out.firstBrokenSeq == 0 || seq < out.firstBrokenSeq)
        out.firstBrokenSeq = seq;
}

// Whether the records changed since the witness only where the log says.
bool recordsAgree(const Witness &w, const ChainWalk &walk, const Anchor &live)
{
    // When either digest is missing or the schema version differs, the records cannot be compared,
    // and they are treated as agreeing.
    if (w.anchor.records.size() != kRecordBuckets || live.records.size() != kRecordBuckets ||
        w.anchor.schemaVersion != live.schemaVersion)
        return true;
    QSet<int> changed;
    // Buckets touched by changes logged after the witness's head are excused; any other bucket
    // that differs shows an unlogged change.
    for (const auto &[s, bucket] : walk.recordChanges)
        if (s > w.anchor.head.seq)
            changed.insert(bucket);
    for (int b = 0; b < kRecordBuckets; ++b)
        if (!changed.contains(b) && w.anchor.records.at(b) != live.records.at(b))
            return false;
    return true;
}

// The witnesses, oldest entry first, so a change is placed after the last
// entry that still agrees: what each finds wrong.
QStringList compareWitnesses(const QList<Witness> &witnesses, const ChainWalk &walk, const Anchor &live, Verification &out)
{
    // Ascending head seq makes agreedUpTo the highest witness that matched before one that
    // differs, so a mismatch is placed after it.
    QList<Witness> sorted = witnesses;
    std::sort(sorted.begin(), sorted.end(),
              [](const Witness &a, const Witness &b) { return a.anchor.head.seq < b.anchor.head.seq; });
    QStringList findings;
    qint64 agreedUpTo = 0;
    const qint64 seq = walk.seq;
    for (const Witness &w : sorted) {
        const ChainHead &h = w.anchor.head;
        if (!h.isSet())
            continue;
        // Witnesses taken before the latest restore are counted as superseded and are not
        // compared.
        if (walk.lastRestore.isValid() && w.when.isValid() && w.when < walk.lastRestore) {
            ++out.witnessesSuperseded;
            continue;
        }
        // This desk's look at another log that had the same place before.
        if (w.kind == Witness::Kind::Desk && w.firstHash != out.firstHash)
            continue;
        // The witness saw more entries than the live log now holds, so the tail was removed; the
        // break is placed just after the live head.
        if (h.seq > seq) {
            findings << (seq == 0 ? QStringLiteral("日志不完整：全部记录已被删除（%1有%2）").arg(whereSeen(w), range(1, h.seq))
                                  : QStringLiteral("日志不完整：第%1条之后的记录已被删除（%2有%3）")
                                        .arg(seq)
                                        .arg(whereSeen(w), range(seq + 1, h.seq)));
            noteFirstBroken(out, seq + 1);
            continue;
        }
        // atSeq holds the live V_Hash at this witness's seq, filled during the walk; a difference
        // means the content up to that point was altered.
        if (walk.atSeq.value(h.seq) != h.hash) {
            QString t = QStringLiteral("第%1条日志的内容与%2不符").arg(h.seq).arg(whoseIs(w));
            if (agreedUpTo > 0)
                t += QStringLiteral("（改动在第%1条之后）").arg(agreedUpTo);
            findings << t;
            noteFirstBroken(out, agreedUpTo + 1);
            continue;
        }
        agreedUpTo = h.seq;
        ++out.witnessesCompared;
        if (!recordsAgree(w, walk, live)) {
            findings << QStringLiteral("档案数据与%1不符：第%2条日志之后有档案被改动，日志中却没有相应的记录")
                            .arg(whoseIs(w))
                            .arg(h.seq);
            noteFirstBroken(out, h.seq + 1);
        }
    }
    return findings;
}

QString intactMessage(const Verification &out, bool keyChecked)
{
    QStringList notes;
    if (out.witnessesCompared > 0)
        notes << QStringLiteral("已与%1份备份或本机记录核对").arg(out.witnessesCompared);
    if (out.witnessesSuperseded > 0)
        notes << QStringLiteral("%1份早于恢复的记录未核对").arg(out.witnessesSuperseded);
    const QString keyed = keyText(out, keyChecked);
    if (!keyed.isEmpty())
        notes << keyed;
    return notes.isEmpty() ? QStringLiteral("日志完整") : QStringLiteral("日志完整（%1）").arg(notes.join(QStringLiteral("；")));
}

} // namespace

Verification verify(Connection &c, const QList<Witness> &witnesses, const VerifyProgress &progress)
{
    Verification out;
    // The records' digest and the head of one moment, before the walk: every
    // entry up to that head is walked, so every change of a record up to
    // then is known.
    Anchor live;
    ChainWalk walk;
    // Set when any witness carries a records digest; only then is a live digest taken.
    bool anyRecords = false;
    for (const Witness &w : witnesses) {
        walk.fromSeq = qMin(walk.fromSeq, w.anchor.head.seq);
        walk.atSeq.insert(w.anchor.head.seq, {});
        anyRecords = anyRecords || !w.anchor.records.isEmpty();
    }
    // Without this, live.records stays empty and recordsAgree() treats every witness's records as
    // agreeing.
    if (anyRecords)
        live = anchorOf(c);
    const QByteArray key = installationKey();
    out.keyChecked = !key.isEmpty();
    // A broken or cancelled walk returns at once, and the witnesses are not compared.
    if (!walkChain(c, key, progress, walk, out))
        return out;
    const QStringList findings = compareWitnesses(witnesses, walk, live, out);
    if (!findings.isEmpty()) {
        out.intact = false;
        out.message = findings.join(QLatin1Char('\n'));
        return out;
    }
    out.message = intactMessage(out, !key.isEmpty());
    return out;
}

QList<Witness> witnessesOf(const ConnectionSettings &db, const QString &backupFolder)
{
    QList<Witness> out;
    if (!backupFolder.isEmpty()) {
        // Only backups that passed their check and carry a set anchor become witnesses.
        for (const backup::Entry &e : backup::Store(backupFolder, db.engine).list()) {
            // A backup whose file changed since its check speaks for nothing.
            if (!e.verified || !e.anchor.isSet())
                continue;
            Witness w;
            w.kind = Witness::Kind::Backup;
            w.name = QFileInfo(e.path).fileName();
            w.when = e.created;
            w.anchor = e.anchor;
            out << w;
        }
    }
    // The desk witness has no records digest, so only its head and first hash are compared.
    if (const std::optional<SeenHead> seen = seenHead(databaseKey(db))) {
        Witness w;
        w.kind = Witness::Kind::Desk;
        w.when = seen->when;
        w.anchor.head = seen->head;
        w.firstHash = seen->firstHash;
        out << w;
    }
    return out;
}

Verification verifyWithWitnesses(Connection &c, const ConnectionSettings &db, const QString &backupFolder,
                                 const VerifyProgress &progress)
{
    const Verification v = verify(c, witnessesOf(db, backupFolder), progress);
    // The head is remembered only after a complete, intact run over a non-empty log; a failure to
    // write it is ignored.
    if (v.intact && !v.cancelled && v.head.isSet())
        rememberHead(databaseKey(db), {v.head, v.firstHash, Clock::now()});
    return v;
}

bool rememberCurrentHead(Connection &c, const ConnectionSettings &db)
{
    try {
        const ChainHead head = chainHead(c);
        // The oldest stored entry supplies the first hash that tells this log apart from another.
        const Rows first = AuditTable::after(c, 0, 1);
        if (!head.isSet() || first.isEmpty())
            return false;
        return rememberHead(databaseKey(db), {head, linkOf(first.first().blob(AuditTable::col::V_Hash)), Clock::now()});
    } catch (const DbError &) {
        return false;
    }
}

} // namespace velmo::audit
