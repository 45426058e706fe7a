/*
 * Stores addenda to signed records, each sealed by a SHA-256 over its own fields. createStatements
 * gives the table and its index for either engine. add locks the record, checks that it still has
 * a valid signature and that the writer may add to it, then inserts the row with its hash and an
 * audit entry in one transaction. forRecord reads a record's addenda in id order, and addendumOf
 * recomputes each hash so that intact tells whether the stored values still match.
 */
#include "shared/tables/AddendumTable.h"
#include "shared/HashInput.h"

#include "shared/Schema.h"
#include "shared/access/AccessCheck.h"
#include "shared/audit/AuditLog.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/RowWriter.h"

#include <QCryptographicHash>

namespace velmo::AddendumTable
{

namespace
{

Addendum addendumOf(const Row &r)
{
    Addendum a;
    a.id = r.integer(col::ID);
    a.recordId = r.integer(col::I_DangAnID);
    a.number = r.text(col::I_BianBho);
    a.author = r.text(col::I_ZuoZhe);
    a.authorName = r.text(col::C_ZuoZhe);
    a.time = r.text(col::T_ShiJian);
    a.text = r.text(col::C_NeiRong);
    a.hash = r.text(col::C_ZhaiYao);
    // Any later change to the record id, number, author, time or text makes this false.
    a.intact = a.hash == hashOf(a.recordId, a.number, a.author, a.authorName, a.time, a.text);
    return a;
}

} // namespace

QStringList createStatements(Engine e)
{
    const bool pg = e == Engine::PostgreSQL;
    // PostgreSQL gets SERIAL and BIGINT; SQLite takes INTEGER for both, as AUTOINCREMENT requires
    // an INTEGER PRIMARY KEY there.
    const QString autoKey = pg ? QStringLiteral("SERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    const QString bigint = pg ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    // The second arg() fills %10 and %11, the content and hash columns.
    return {
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS %1 (%2 %3, %4 %5 NOT NULL, %6 TEXT, %7 TEXT NOT NULL, %8 TEXT, %9 TEXT NOT NULL,"
            " %10 TEXT NOT NULL, %11 TEXT NOT NULL)")
            .arg(tbl::Addendum, col::ID, autoKey, col::I_DangAnID, bigint, col::I_BianBho, col::I_ZuoZhe, col::C_ZuoZhe,
                 col::T_ShiJian)
            .arg(col::C_NeiRong, col::C_ZhaiYao),
        QStringLiteral("CREATE INDEX IF NOT EXISTS IdxAddendumRecord ON %1 (%2, %3)")
            .arg(tbl::Addendum, col::I_DangAnID, col::ID),
    };
}

QString hashOf(qint64 recordId, const QString &number, const QString &author, const QString &authorName, const QString &time,
               const QString &text)
{
    QByteArray out;
    appendHashField(out, QByteArrayLiteral("VelmoAddendum1"));
    appendHashField(out, QByteArray::number(recordId));
    // The field order and the label are fixed: changing either changes every hash, and every
    // stored addendum would then read as not intact.
    for (const QString &v : {number, author, authorName, time, text})
        appendHashField(out, storableUtf8(v));
    // The digest is stored as 64 lowercase hex characters.
    return QString::fromLatin1(QCryptographicHash::hash(out, QCryptographicHash::Sha256).toHex());
}

QList<Addendum> forRecord(Connection &c, qint64 recordId)
{
    QList<Addendum> out;
    const Rows rows = c.query(QStringLiteral("SELECT %1, %2, %3, %4, %5, %6, %7, %8 FROM %9 WHERE %2 = ? ORDER BY %1")
                                  .arg(col::ID, col::I_DangAnID, col::I_BianBho, col::I_ZuoZhe, col::C_ZuoZhe, col::T_ShiJian,
                                       col::C_NeiRong, col::C_ZhaiYao, tbl::Addendum),
                              {recordId});
    for (const Row &r : rows)
        out << addendumOf(r);
    return out;
}

SignatureTable::Outcome add(Connection &c, qint64 recordId, const QString &accountNumber, const QString &text, qint64 *newId)
{
    using SignatureTable::Outcome;
    Transaction tx(c);
    bool found = false;
    // The same lock as a signing and a reopening: an addendum never lands on
    // a record reopened a moment before.
    const Row row = lockedRow(c, tbl::Record, RecordTable::col::ID, recordId, &found);
    if (!found)
        return Outcome::Gone;
    const QString number = row.text(RecordTable::col::I_BianBho);
    if (!SignatureTable::validSignature(c, recordId))
        return Outcome::NotSigned;
    const access::Account who = access::storedAccount(c, accountNumber);
    if (!access::check(c, who, access::Action::AddAddendum, access::factsOf(row), number, recordId)) {
        // Unlike the other early returns, a refusal commits the transaction before returning.
        tx.commit();
        return Outcome::Refused;
    }
    // Whitespace-only text counts as missing. This test comes after the access check, so a caller
    // without the right gets Refused, not TextMissing.
    if (text.trimmed().isEmpty())
        return Outcome::TextMissing;
    // One database time goes into both the row and its hash, so the stored values hash back to the
    // stored hash.
    const QString now = SignatureTable::databaseNow(c);
    const QString hash = hashOf(recordId, number, who.number, who.name, now, text);
    const qint64 id =
        c.insertReturningId(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8) VALUES (?, ?, ?, ?, ?, ?, ?)")
                                .arg(tbl::Addendum, col::I_DangAnID, col::I_BianBho, col::I_ZuoZhe, col::C_ZuoZhe, col::T_ShiJian,
                                     col::C_NeiRong, col::C_ZhaiYao),
                            {recordId, number, who.number, who.name, now, text, hash}, col::ID);
    // The audit entry carries the hash and commits together with the row.
    audit::append(c, audit::Event::AddendumAdded, number, QStringLiteral("%1 %2，摘要 %3").arg(who.number, who.name, hash),
                  recordId);
    tx.commit();
    // newId is optional and is set only on success.
    if (newId)
        *newId = id;
    return Outcome::Done;
}

} // namespace velmo::AddendumTable
