#include "shared/audit/AuditLog.h"

#include "shared/Schema.h"
#include "shared/TextFormat.h"
#include "shared/audit/AuditChain.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSysInfo>
#include <atomic>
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
    {Event::BackupMade, "备份"},
    {Event::RestoreMade, "恢复"},
    {Event::LogVerified, "验证日志"},
};

QMutex g_actorLock;
QString g_actor;
std::atomic<bool> g_enabled{true};

QString loginOfProcess()
{
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

// "2026-12-14 21:05:09 +08:00": the desk's local time and how far it is from UTC.
QString localTimeWithOffset(const QDateTime &now)
{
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
    e.host = v.host;
    e.osUser = v.osUser;
    e.eventCode = v.event;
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
    w.recordNumber = f.recordNumber.trimmed();
    w.event = f.event ? int(*f.event) : 0;
    return w;
}

} // namespace

const QList<Event> &allEvents()
{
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

void setActor(const QString &loginName)
{
    QMutexLocker lock(&g_actorLock);
    g_actor = loginName;
}

QString actor()
{
    QMutexLocker lock(&g_actorLock);
    return g_actor;
}

QString hostName()
{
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
    if (!c.inTransaction())
        throw DbError(QStringLiteral("操作日志只能在所记录的改动的事务中写入"));
    // The end of the chain is read and extended by one desk at a time. On
    // SQLite the transaction began with BEGIN IMMEDIATE and already holds the
    // write lock; on PostgreSQL the lock is held until this transaction ends.
    if (c.engine() == Engine::PostgreSQL)
        c.query(QStringLiteral("SELECT pg_advisory_xact_lock(%1, 0)").arg(kAuditLockClass));
    const AuditTable::Tail tail = AuditTable::last(c);
    AuditTable::Values v;
    v.time = localTimeWithOffset(Clock::now());
    v.operatorName = actor();
    v.host = hostName();
    v.osUser = osUser();
    v.event = int(e);
    v.recordNumber = recordNumber;
    v.recordId = recordId;
    v.detail = detail;
    const qint64 seq = tail.seq + 1;
    AuditTable::insert(c, seq, v, chainHash(tail.hash, seq, v));
}

void record(Connection &c, Event e, const QString &recordNumber, const QString &detail, qint64 recordId)
{
    if (!g_enabled)
        return;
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
