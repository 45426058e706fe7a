#pragma once
// Table RecordSignature: one row per signing of a counselling record. A
// signature is valid until an administrator reopens the record (the row then
// keeps who reopened it, when and why); a record has at most one valid
// signature, and while it has one its row of table 005 is neither changed
// nor deleted: every write of the row asks refuseIfSigned() inside its own
// transaction. Times come from the database's clock, so that a desk whose
// clock is wrong cannot date a signature.
#include "shared/Db.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <optional>

namespace velmo::SignatureTable
{

namespace col
{
inline const QString ID = QStringLiteral("ID");
inline const QString I_DangAnID = QStringLiteral("I_DangAnID");             // table 005's ID
inline const QString I_BianBho = QStringLiteral("I_BianBho");               // its number when signed
inline const QString I_QianMingRen = QStringLiteral("I_QianMingRen");       // the signer's account number
inline const QString C_QianMingRen = QStringLiteral("C_QianMingRen");       // and name
inline const QString T_QianMing = QStringLiteral("T_QianMing");             // when, "yyyy-mm-dd hh:nn:ss"
inline const QString C_ZhaiYao = QStringLiteral("C_ZhaiYao");               // SHA-256 of the content, hex
inline const QString I_ZhuangTai = QStringLiteral("I_ZhuangTai");           // "1" valid, "0" reopened
inline const QString I_CheXiaoRen = QStringLiteral("I_CheXiaoRen");         // who reopened it (account number)
inline const QString C_CheXiaoRen = QStringLiteral("C_CheXiaoRen");         // and name
inline const QString T_CheXiao = QStringLiteral("T_CheXiao");               // when
inline const QString C_CheXiaoYuanYin = QStringLiteral("C_CheXiaoYuanYin"); // why
} // namespace col

inline const QString Valid = QStringLiteral("1");
inline const QString Reopened = QStringLiteral("0");

// The table and its indexes (schema version 9).
QStringList createStatements(Engine e);

// SHA-256 (64 hex digits) over every stored field of a row of table 005
// (SELECT *), in a fixed order, each field length-prefixed in UTF-8 as the
// engines store it and a null told apart from an empty text, so that no two
// different rows encode alike.
QString contentHash(const Row &recordRow);

// The database's own time now, "yyyy-mm-dd hh:nn:ss".
QString databaseNow(Connection &c);

struct Signature {
    qint64 id = 0;
    qint64 recordId = 0;
    QString number;
    QString signer, signerName, time, hash;
    bool valid = false;
    QString reopenedBy, reopenedByName, reopenedAt, reason;
};

// The valid signature of a record, if it has one.
std::optional<Signature> validSignature(Connection &c, qint64 recordId);
// Every signature of a record, oldest first.
QList<Signature> history(Connection &c, qint64 recordId);
// The valid signatures of these records (record ID -> signature), for a list.
QHash<qint64, Signature> validSignatures(Connection &c, const QList<qint64> &recordIds);

// How a signing, a reopening or an addendum ended.
enum class Outcome {
    Done,
    Gone,          // no record with that ID
    AlreadySigned, // signing a record that has a valid signature
    NotSigned,     // reopening, or adding to, a record without one
    Refused,       // the account may not (the refusal is in the audit log)
    TextMissing,   // a reopening without a reason, an addendum without text
};

// Signs the record as the account stands stored now (owner or
// administrator), with the hash of the row as read and locked in the same
// transaction as the signature and its audit entry.
Outcome sign(Connection &c, qint64 recordId, const QString &accountNumber);
// Reopens the record's valid signature (administrators only; a reason is
// required), with its audit entry, in one transaction.
Outcome reopen(Connection &c, qint64 recordId, const QString &accountNumber, const QString &reason);

// Inside the transaction that is about to change (or delete) the row of table
// 005 with this ID: locks the row (PostgreSQL; SQLite's write transaction
// holds the file) and throws DbError (isSignedRecord()) when the record has a
// valid signature. A signing locks the same row first, so a change and a
// signature never pass each other.
void refuseIfSigned(Connection &c, qint64 recordId, bool deleting = false);
// The messages of that refusal.
QString signedRefusalText();
QString signedDeleteText();

// Opening a record: whether it is signed, and whether its row still has the
// content its signature names.
struct Check {
    bool signedOff = false;
    bool matches = true;
    Signature signature;
};
Check check(Connection &c, qint64 recordId);

} // namespace velmo::SignatureTable
