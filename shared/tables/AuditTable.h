#pragma once
// Table AuditLog: the audit trail (shared/audit/AuditLog.h keeps its rules).
// Seq numbers the entries 1, 2, 3... without gaps in the order they were
// written; the program only ever adds rows.
#include "shared/Db.h"

#include <QStringList>

namespace velmo::AuditTable
{

// The column names, one constant each; Seq is the key.
namespace col
{
inline const QString Seq = QStringLiteral("Seq");
inline const QString T_ShiJian = QStringLiteral("T_ShiJian");       // local time with its offset
inline const QString C_CaoZuoYuan = QStringLiteral("C_CaoZuoYuan"); // login name
// The account's number (table 003's I_YuanGongID), "" where no account acted
// (before a login) and in entries written before accounts had numbers here.
inline const QString I_YuanGongID = QStringLiteral("I_YuanGongID");
inline const QString C_JiQi = QStringLiteral("C_JiQi");                 // the desk's host name
inline const QString C_XiTongYongHu = QStringLiteral("C_XiTongYongHu"); // the desk's OS login
inline const QString I_ShiJian = QStringLiteral("I_ShiJian");           // the event code
inline const QString I_BianBho = QStringLiteral("I_BianBho");           // the record's number, or ""
inline const QString I_DangAnID = QStringLiteral("I_DangAnID");         // table 005's ID, or 0
inline const QString C_XiangQing = QStringLiteral("C_XiangQing");       // a short text
// SHA-256 over the entry and the one before (32 bytes); where the
// installation keeps a key, followed by the entry's HMAC-SHA-256 (32 more).
inline const QString V_Hash = QStringLiteral("V_Hash");
} // namespace col

// The table and its indexes (schema version 5).
QStringList createStatements(Engine e);
// Schema version 8: the account number column (empty in the rows already
// there; left as it is where the table has it already) and its index. Every
// database, new or old, reaches version 8 through this, so the table is the
// same everywhere.
QStringList accountStatements(Connection &c);

// One entry's stored values (Seq and Hash aside, which the writer adds).
struct Values {
    QString time;
    QString operatorName;
    QString accountNumber; // "" in entries written before accounts had numbers here
    QString host;
    QString osUser;
    int event = 0;
    QString recordNumber;
    qint64 recordId = 0;
    QString detail;
};

// The last entry (Seq 0 and an empty hash when the log is empty).
struct Tail {
    qint64 seq = 0;
    QByteArray hash;
};
Tail last(Connection &c);
void insert(Connection &c, qint64 seq, const Values &v, const QByteArray &hash);

// The conditions of the log window; empty members (0 for the event) do not
// filter. Times compare as text: fromTime <= T_ShiJian < beforeTime.
struct Conditions {
    QString fromTime;
    QString beforeTime;
    QString operatorName;  // equal without regard to letter case
    QString accountNumber; // equal
    QString recordNumber;
    int event = 0;
};
qint64 count(Connection &c, const Conditions &w);
// Newest first. With `total` (the count of the conditions, -1 when not
// known) a page in the older half is read from the oldest end.
Rows page(Connection &c, const Conditions &w, qint64 offset, int limit, qint64 total = -1);
// Newest first: the `limit` entries just older (Seq below seq) or just newer
// (Seq above seq) than an entry shown.
Rows olderThan(Connection &c, const Conditions &w, qint64 seq, int limit);
Rows newerThan(Connection &c, const Conditions &w, qint64 seq, int limit);
Rows forRecord(Connection &c, qint64 recordId, int limit);
// The entries with Seq above afterSeq, oldest first, at most `limit`.
Rows after(Connection &c, qint64 afterSeq, int limit);
qint64 countAll(Connection &c);

} // namespace velmo::AuditTable
