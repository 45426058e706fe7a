#pragma once
// Table RecordAddendum: the addenda (补充说明) of signed records. A signed
// record's own text no longer changes; a correction or a later remark is
// added beneath it, dated by the database's clock, with its author and a
// SHA-256 of its own. Rows are only ever added.
#include "shared/Db.h"
#include "shared/tables/SignatureTable.h"

#include <QList>
#include <QStringList>

namespace velmo::AddendumTable
{

namespace col
{
inline const QString ID = QStringLiteral("ID");
inline const QString I_DangAnID = QStringLiteral("I_DangAnID"); // table 005's ID
inline const QString I_BianBho = QStringLiteral("I_BianBho");   // its number then
inline const QString I_ZuoZhe = QStringLiteral("I_ZuoZhe");     // the author's account number
inline const QString C_ZuoZhe = QStringLiteral("C_ZuoZhe");     // and name
inline const QString T_ShiJian = QStringLiteral("T_ShiJian");   // "yyyy-mm-dd hh:nn:ss"
inline const QString C_NeiRong = QStringLiteral("C_NeiRong");   // the text
inline const QString C_ZhaiYao = QStringLiteral("C_ZhaiYao");   // SHA-256 of the above, hex
} // namespace col

QStringList createStatements(Engine e);

struct Addendum {
    qint64 id = 0;
    qint64 recordId = 0;
    QString number, author, authorName, time, text, hash;
    bool intact = true; // the stored hash is the hash of the stored values
};

// SHA-256 (hex) over the addendum's record, author, time and text, each
// field length-prefixed.
QString hashOf(qint64 recordId, const QString &number, const QString &author, const QString &authorName, const QString &time,
               const QString &text);

// The addenda of a record, oldest first.
QList<Addendum> forRecord(Connection &c, qint64 recordId);

// Adds an addendum to a signed record (its owner or an administrator, as the
// account stands stored now), with its audit entry, in one transaction.
SignatureTable::Outcome add(Connection &c, qint64 recordId, const QString &accountNumber, const QString &text,
                            qint64 *newId = nullptr);

} // namespace velmo::AddendumTable
