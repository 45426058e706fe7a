#pragma once
// The audit trail: who opened, changed, printed or exported which record,
// when and from which desk. One entry per event, written in the transaction
// of the change it records, so a change rolled back leaves no entry.
//
// Entries are only ever added. Each carries a SHA-256 over its own content
// and the previous entry's hash; changing, removing or slipping in an entry
// by hand breaks the chain from that entry on, and verify() finds it. What
// the chain alone cannot show (the newest entries removed, the chain
// recomputed) is found against the heads kept outside the database and,
// where the installation keeps a key, by each entry's MAC (AuditChain.h). Desks
// writing at once take turns for the previous hash inside their writing
// transaction (PostgreSQL: an advisory lock; SQLite: the write lock that
// BEGIN IMMEDIATE takes), so the log stays one chain.
#include "shared/Db.h"
#include "shared/audit/AuditChain.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace velmo::audit
{

// Written by shared/tables in the transaction of the change (callers add
// nothing): RecordCreated, RecordModified and RecordRenumbered
// (RecordTable::insertNumbered / updateNumbered), RecordDeleted
// (RecordTable::remove), RecordOwnerChanged (RecordTable), Category*
// (DirTable), OperatorAdded, OperatorChanged, AccountDisabled,
// AccountEnabled, RoleChanged and PasswordResetByAdmin (OperatorTable),
// PasswordResetByPhrase (OperatorTable::update with Change::PasswordReset),
// CompanyChanged (CompanyTable), PracticeSettingChanged (SettingTable),
// AccessRefused (access::check), RecordSigned and SignatureReopened
// (SignatureTable), AddendumAdded (AddendumTable), SignedWriteRefused
// (RecordTable, after the refused write). Every other event is recorded by
// the window or program where it happens.
//
// The codes are stored in the log: never renumber one, only add.
enum class Event : int {
    LoginSucceeded = 1,
    LoginRefused = 2,          // the name typed goes in the detail, never the password
    LoginLockedOut = 3,        // the forced exit after three failed attempts
    PasswordResetByPhrase = 4, // a password set anew with the recovery phrase
    ProgramLeft = 5,

    RecordViewed = 10,        // opened in "查看档案"
    RecordOpenedForEdit = 11, // opened in "修改档案"
    PageShown = 12,           // one page of a record shown; the page in the detail
    RecordCreated = 13,
    RecordModified = 14,   // the detail names the fields and pages changed, not their text
    RecordRenumbered = 15, // the detail holds the old and the new number
    RecordDeleted = 16,    // number and client name kept, since the row is gone

    RecordPrinted = 20,
    RecordPreviewed = 21,
    RecordExported = 22, // the detail holds the file name
    JobStarted = 23,     // a generator job: the job code in the detail
    JobEnded = 24,       // how it ended in the detail

    CategoryAdded = 30,
    CategoryRenamed = 31,
    CategoryDeleted = 32,

    OperatorChanged = 40, // which fields; a password only as "密码已更改"
    CompanyChanged = 41,
    OperatorAdded = 42,
    AccountDisabled = 43,
    AccountEnabled = 44,
    RoleChanged = 45,          // old and new role in the detail
    PasswordResetByAdmin = 46, // the account must set a new password at its next login
    RecordOwnerChanged = 47,   // old and new owner in the detail
    PracticeSettingChanged = 48,

    AccessRefused = 60, // the action refused in the detail
    ScreenLocked = 61,
    ScreenUnlocked = 62,
    RecordSigned = 63,       // the signer and the content's SHA-256 in the detail
    AddendumAdded = 64,      // the addendum's SHA-256 in the detail, never its text
    SignatureReopened = 65,  // the reason in the detail
    SignedWriteRefused = 66, // a change or deletion of a signed record, refused
    SignatureMismatch = 67,  // a signed record whose content no longer matches its signature

    BackupMade = 50,
    RestoreMade = 51,
    LogVerified = 52, // the outcome in the detail
};

// Every event, in code order (the filter's list).
const QList<Event> &allEvents();
// The short name of an event for the log window and its filter.
QString eventText(Event e);
// The event of a stored code; false for a code this build does not know.
bool eventFromCode(int code, Event *e);

// Who acts in this process: the account's number (table 003's
// I_YuanGongID) and its login name. The client sets both at login, the
// generator from its job (the name from its settings, the number from the
// account its rows of table 008 were written for). Empty until then; every
// entry names both.
void setActor(const QString &accountNumber, const QString &loginName);
QString actor(); // the login name
QString actorNumber();
// The desk: worked out once per process.
QString hostName();
QString osUser();

// On by default. The benchmarks turn it off to time the same save without
// its entry; the programs never do.
void setEnabled(bool on);
bool isEnabled();

// Adds an entry inside the caller's open write transaction (DbError when
// there is none: the entry must share the fate of the change it records).
void append(Connection &c, Event e, const QString &recordNumber = {}, const QString &detail = {}, qint64 recordId = 0);
// The same for an event that changes nothing (a login, a view, a print): a
// short transaction of its own. Inside an open transaction it joins it.
// Both throw DbError when the entry cannot be stored.
void record(Connection &c, Event e, const QString &recordNumber = {}, const QString &detail = {}, qint64 recordId = 0);

// An entry that must not be lost to a busy moment (a backup's, a restore's):
// each attempt waits up to `lockWaitMs` for the desks writing at that moment,
// and a failure that passes (the database locked, a lock wait run out, a
// restore holding the database) is tried again, `attempts` times in all.
struct Patience {
    int attempts = 4;
    int lockWaitMs = 10000;
    // Told of each failed attempt that will be tried again.
    std::function<void(int attempt, const QString &why)> onRetry;
};
// Whether trying the same write again a moment later may succeed.
bool isPassing(const DbError &e);
// record() with patience. Throws the last DbError when every attempt failed.
void recordPatiently(Connection &c, Event e, const QString &detail, const Patience &p = {});
// The same through a connection of its own, opened again for each attempt.
void recordPatiently(const ConnectionSettings &db, Event e, const QString &detail, const Patience &p = {});

struct Entry {
    qint64 seq = 0;
    QString time; // local time with its offset: "2026-12-14 21:05:09 +08:00"
    QString operatorName;
    QString accountNumber; // "" in entries written before entries named it, or before a login
    QString host;
    QString osUser;
    Event event = Event::LoginSucceeded;
    int eventCode = 0; // as stored (also for a code this build does not know)
    QString recordNumber;
    qint64 recordId = 0;
    QString detail;
    QByteArray hash;
};

// What the log window shows; empty members do not filter. Dates are local
// days, both ends included.
struct Filter {
    QDate from, to;
    QString operatorName;  // equal, without regard to letter case
    QString accountNumber; // equal
    QString recordNumber;  // equal
    std::optional<Event> event;
};

qint64 count(Connection &c, const Filter &f);
// Newest first: the entries from `offset` (0 = the newest) on, at most `limit`.
QList<Entry> page(Connection &c, const Filter &f, qint64 offset, int limit);
// The same when the window has counted them (count()): a page in the older
// half is then read from the oldest end, so the last page costs no more than
// the first.
QList<Entry> page(Connection &c, const Filter &f, qint64 offset, int limit, qint64 total);
// The page next to one shown, newest first: the `limit` entries just older
// than the entry `seq` ("下一页" from its last entry), or just newer ("上一页"
// from its first). These cost no more than the first page wherever they are.
QList<Entry> olderThan(Connection &c, const Filter &f, qint64 seq, int limit);
QList<Entry> newerThan(Connection &c, const Filter &f, qint64 seq, int limit);
// The newest entries of one record (by its ID), newest first.
QList<Entry> forRecord(Connection &c, qint64 recordId, int limit);

struct Verification {
    bool intact = true;
    qint64 firstBrokenSeq = 0; // 0 when intact
    qint64 checked = 0;        // entries read
    bool cancelled = false;    // the walk was stopped before the end
    QString message;           // "日志完整", or which entry breaks the chain and how
    // Entries that carry a MAC: how many, the first and the last; and
    // whether this desk had the key to check them.
    qint64 keyed = 0, firstKeyed = 0, lastKeyed = 0;
    bool keyChecked = false;
    int witnessesCompared = 0;   // backups and this desk's last look that agreed
    int witnessesSuperseded = 0; // made before a restore that the log records: not compared
    ChainHead head;              // the live head the check ended on
    QByteArray firstHash;        // entry 1's link
};
using VerifyProgress = std::function<bool(qint64 done, qint64 total)>;
// Walks the whole chain in order. Writes nothing: the caller records
// Event::LogVerified with the message when a user asked for it. `progress` (done, total) after each batch;
// returning false stops the walk (cancelled, and not intact).
//
// With the installation's key, each keyed entry's MAC is checked too, and
// an entry without one after a keyed entry is a finding. Then every witness
// is compared: every entry a backup's note or this desk's last look holds
// must still be there, unchanged, and the records in each backup's buckets
// that no later entry changed must be as they were. A witness from before a
// restore recorded in the log is not compared (the restore put an older log
// in place).
Verification verify(Connection &c, const VerifyProgress &progress = {});
Verification verify(Connection &c, const QList<Witness> &witnesses, const VerifyProgress &progress = {});

// The witnesses of a database: the notes of the kept backups in
// `backupFolder` and this desk's last look at it.
QList<Witness> witnessesOf(const ConnectionSettings &db, const QString &backupFolder);
// What the log window runs: verify() against every witness, and for a log
// found intact its head becomes this desk's last look.
Verification verifyWithWitnesses(Connection &c, const ConnectionSettings &db, const QString &backupFolder,
                                 const VerifyProgress &progress = {});
// Keeps the live head as this desk's last look (after this desk's own
// backup, for one). False when it could not be read or kept.
bool rememberCurrentHead(Connection &c, const ConnectionSettings &db);

} // namespace velmo::audit
