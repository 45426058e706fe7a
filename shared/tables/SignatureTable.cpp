/*
 * Signs counselling records, reopens their signatures and checks signed rows against the hash that
 * was stored when they were signed. sign() and reopen() follow the same steps: lock the record's
 * row, look up its valid signature, ask access::check(), and only then write the signature row and
 * an audit entry before committing. refuseIfSigned() takes the same row lock from inside every
 * write of the record, so whichever transaction comes second sees what the first committed.
 * check() later hashes the current row with contentHash() and compares the result with the stored
 * hash.
 */
#include "shared/tables/SignatureTable.h"
#include "shared/HashInput.h"

#include "shared/Schema.h"
#include "shared/access/AccessCheck.h"
#include "shared/audit/AuditLog.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/RowWriter.h"

#include <QCryptographicHash>

namespace velmo::SignatureTable
{

namespace
{

// The fields of a row of table 005 in the order the hash takes them. The
// order is part of every stored signature: a column added to the table later
// goes into a hash of a new tag, never into this one.
const QStringList &hashedColumns()
{
    namespace rc = RecordTable::col;
    // Built on the first call. Every signing and every later check walks the same 22 names in this
    // order, so that equal rows hash alike.
    static const QStringList l{rc::ID,
                               rc::I_BianBho,
                               rc::C_MingCheng,
                               rc::I_LeibieID,
                               rc::C_LieBie,
                               rc::C_ZiXunShi,
                               rc::C_XingMing,
                               rc::C_XingBie,
                               rc::I_NianLing,
                               rc::C_XueLi,
                               rc::C_ZhiYe,
                               rc::C_DianHua,
                               rc::C_JianYaoXuShu,
                               rc::C_ZiXunJiLu1,
                               rc::C_ZiXunJiLu2,
                               rc::C_ZiXunJiLu3,
                               rc::C_ZiXunJiLu4,
                               rc::C_FuLu1,
                               rc::D_RiQi,
                               rc::T_ShiJian,
                               rc::T_XiuGaiShiJian,
                               rc::I_SuoYouZhe};
    return l;
}

QString selectAll()
{
    // These are the twelve columns signatureOf() reads. Callers append their own WHERE and ORDER
    // BY clauses.
    return QStringLiteral("SELECT %1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12 FROM %13")
        .arg(col::ID, col::I_DangAnID, col::I_BianBho, col::I_QianMingRen, col::C_QianMingRen, col::T_QianMing, col::C_ZhaiYao,
             col::I_ZhuangTai, col::I_CheXiaoRen, col::C_CheXiaoRen, col::T_CheXiao, col::C_CheXiaoYuanYin, tbl::Signature);
}

Signature signatureOf(const Row &r)
{
    Signature s;
    s.id = r.integer(col::ID);
    s.recordId = r.integer(col::I_DangAnID);
    s.number = r.text(col::I_BianBho);
    s.signer = r.text(col::I_QianMingRen);
    s.signerName = r.text(col::C_QianMingRen);
    s.time = r.text(col::T_QianMing);
    s.hash = r.text(col::C_ZhaiYao);
    // Only the exact text "1" reads as valid. "0", or any other text, reads as reopened.
    s.valid = r.text(col::I_ZhuangTai) == Valid;
    s.reopenedBy = r.text(col::I_CheXiaoRen);
    s.reopenedByName = r.text(col::C_CheXiaoRen);
    s.reopenedAt = r.text(col::T_CheXiao);
    s.reason = r.text(col::C_CheXiaoYuanYin);
    return s;
}

// The record's row, locked for the rest of the transaction (PostgreSQL).
Row lockedRecord(Connection &c, qint64 recordId, bool *found)
{
    return lockedRow(c, tbl::Record, RecordTable::col::ID, recordId, found);
}

} // namespace

QStringList createStatements(Engine e)
{
    const bool pg = e == Engine::PostgreSQL;
    const QString autoKey = pg ? QStringLiteral("SERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    const QString bigint = pg ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    // The first .arg call fills %1 to %9 and the second fills %10 to %15. Only the reopening
    // fields and the number may be null. The index on (record, ID) serves history()'s filter
    // together with its ordering.
    return {
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS %1 (%2 %3, %4 %5 NOT NULL, %6 TEXT, %7 TEXT NOT NULL, %8 TEXT, %9 TEXT NOT NULL,"
            " %10 TEXT NOT NULL, %11 TEXT NOT NULL, %12 TEXT, %13 TEXT, %14 TEXT, %15 TEXT)")
            .arg(tbl::Signature, col::ID, autoKey, col::I_DangAnID, bigint, col::I_BianBho, col::I_QianMingRen,
                 col::C_QianMingRen, col::T_QianMing)
            .arg(col::C_ZhaiYao, col::I_ZhuangTai, col::I_CheXiaoRen, col::C_CheXiaoRen, col::T_CheXiao, col::C_CheXiaoYuanYin),
        QStringLiteral("CREATE INDEX IF NOT EXISTS IdxSignatureRecord ON %1 (%2, %3)")
            .arg(tbl::Signature, col::I_DangAnID, col::ID),
        // The database itself allows one valid signature per record, whatever
        // two desks signing at once do.
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS IdxSignatureValid ON %1 (%2) WHERE %3 = '1'")
            .arg(tbl::Signature, col::I_DangAnID, col::I_ZhuangTai),
    };
}

QString contentHash(const Row &r)
{
    QByteArray out;
    // The tag is the first field of every encoding, so a hash built under a different tag and
    // column list never equals one built here.
    appendHashField(out, QByteArrayLiteral("VelmoRecord1"));
    for (const QString &column : hashedColumns()) {
        // A column the row lacks is encoded exactly like a NULL one.
        if (!r.has(column) || r.isNull(column))
            appendHashField(out, QByteArrayLiteral("\0N"));
        else
            appendHashField(out, storableUtf8(r.text(column)));
    }
    // The 32-byte digest becomes 64 lowercase hex characters, which Latin-1 decoding keeps
    // unchanged.
    return QString::fromLatin1(QCryptographicHash::hash(out, QCryptographicHash::Sha256).toHex());
}

QString databaseNow(Connection &c)
{
    // clock_timestamp() gives the moment of the call, not the start of the transaction. Both
    // branches give the same text layout.
    const QString sql = c.engine() == Engine::PostgreSQL
                            ? QStringLiteral("SELECT to_char(clock_timestamp(), 'YYYY-MM-DD HH24:MI:SS')")
                            : QStringLiteral("SELECT strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')");
    return c.first(sql).at(0).toString();
}

std::optional<Signature> validSignature(Connection &c, qint64 recordId)
{
    bool found = false;
    // The unique partial index lets at most one row match, so first() finds either that row or
    // none.
    const Row r = c.first(selectAll() + QStringLiteral(" WHERE %1 = ? AND %2 = ?").arg(col::I_DangAnID, col::I_ZhuangTai),
                          {recordId, Valid}, &found);
    if (!found)
        return std::nullopt;
    return signatureOf(r);
}

QList<Signature> history(Connection &c, qint64 recordId)
{
    QList<Signature> out;
    // IDs come from an increasing key, so ascending ID is the order the signatures were written
    // in.
    for (const Row &r :
         c.query(selectAll() + QStringLiteral(" WHERE %1 = ? ORDER BY %2").arg(col::I_DangAnID, col::ID), {recordId}))
        out << signatureOf(r);
    return out;
}

QHash<qint64, Signature> validSignatures(Connection &c, const QList<qint64> &recordIds)
{
    QHash<qint64, Signature> out;
    // With no IDs, "IN ()" would not be valid SQL, so no query is run.
    if (recordIds.isEmpty())
        return out;
    Params p;
    for (qint64 id : recordIds)
        p << id;
    p << Valid;
    // For example, the IDs {4, 7} give "IN (?, ?) AND I_ZhuangTai = ?", bound to 4, 7 and "1".
    const Rows rows = c.query(selectAll() + QStringLiteral(" WHERE %1 IN (%2) AND %3 = ?")
                                                .arg(col::I_DangAnID,
                                                     QStringList(recordIds.size(), QStringLiteral("?")).join(QLatin1String(", ")),
                                                     col::I_ZhuangTai),
                              p);
    for (const Row &r : rows) {
        const Signature s = signatureOf(r);
        // Keying by record loses nothing, because the unique index allows only one valid row per
        // record.
        out.insert(s.recordId, s);
    }
    return out;
}

Outcome sign(Connection &c, qint64 recordId, const QString &accountNumber)
{
    Transaction tx(c);
    bool found = false;
    // Locked before the look for a signature, as every change of the row
    // locks it: whichever comes second sees what the first committed.
    const Row row = lockedRecord(c, recordId, &found);
    // Both this return and the one for an already signed record leave without committing.
    if (!found)
        return Outcome::Gone;
    const QString number = row.text(RecordTable::col::I_BianBho);
    if (validSignature(c, recordId))
        return Outcome::AlreadySigned;
    const access::Account who = access::storedAccount(c, accountNumber);
    // Committing on refusal keeps whatever the check wrote, which includes the refusal's audit
    // entry.
    if (!access::check(c, who, access::Action::Sign, access::factsOf(row), number, recordId)) {
        tx.commit();
        return Outcome::Refused;
    }
    // The hash covers the row exactly as it was read under the lock, so the content cannot change
    // between the hash and the insert.
    const QString hash = contentHash(row);
    c.exec(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8) VALUES (?, ?, ?, ?, ?, ?, ?)")
               .arg(tbl::Signature, col::I_DangAnID, col::I_BianBho, col::I_QianMingRen, col::C_QianMingRen, col::T_QianMing,
                    col::C_ZhaiYao, col::I_ZhuangTai),
           {recordId, number, who.number, who.name, databaseNow(c), hash, Valid});
    audit::append(c, audit::Event::RecordSigned, number, QStringLiteral("%1 %2，内容摘要 %3").arg(who.number, who.name, hash),
                  recordId);
    tx.commit();
    return Outcome::Done;
}

Outcome reopen(Connection &c, qint64 recordId, const QString &accountNumber, const QString &reason)
{
    Transaction tx(c);
    bool found = false;
    const Row row = lockedRecord(c, recordId, &found);
    if (!found)
        return Outcome::Gone;
    const QString number = row.text(RecordTable::col::I_BianBho);
    // The valid signature's ID is needed later, because the UPDATE targets that row alone.
    const std::optional<Signature> s = validSignature(c, recordId);
    if (!s)
        return Outcome::NotSigned;
    const access::Account who = access::storedAccount(c, accountNumber);
    if (!access::check(c, who, access::Action::Reopen, access::factsOf(row), number, recordId)) {
        tx.commit();
        return Outcome::Refused;
    }
    // The reason is trimmed first, so a reason of blanks only counts as missing. This test runs
    // after the access check and returns without committing.
    const QString why = reason.trimmed();
    if (why.isEmpty())
        return Outcome::TextMissing;
    // Setting the status to "0" takes the row out of the unique index, so the record can be signed
    // again. The signer's fields stay as they were.
    c.exec(QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?, %4 = ?, %5 = ?, %6 = ? WHERE %7 = ?")
               .arg(tbl::Signature, col::I_ZhuangTai, col::I_CheXiaoRen, col::C_CheXiaoRen, col::T_CheXiao, col::C_CheXiaoYuanYin,
                    col::ID),
           {Reopened, who.number, who.name, databaseNow(c), why, s->id});
    audit::append(
        c, audit::Event::SignatureReopened, number,
        QStringLiteral("%1 %2 撤销 %3 %4 的签名（%5）：%6").arg(who.number, who.name, s->signer, s->signerName, s->time, why),
        recordId);
    tx.commit();
    return Outcome::Done;
}

QString signedRefusalText()
{
    return QStringLiteral("该咨询档案已签名锁定，不能修改；如需更正，请添加补充说明");
}

QString signedDeleteText()
{
    return QStringLiteral("该咨询档案已签名锁定，不能删除");
}

void refuseIfSigned(Connection &c, qint64 recordId, bool deleting)
{
    // FOR UPDATE takes the same row lock that sign() takes. SQLite gets no statement here, because
    // its write transaction already holds the file.
    if (c.engine() == Engine::PostgreSQL)
        c.query(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = ? FOR UPDATE").arg(RecordTable::col::ID, tbl::Record), {recordId});
    if (validSignature(c, recordId))
        throw DbError(deleting ? signedDeleteText() : signedRefusalText(), DbError::Kind::SignedRecord);
}

Check check(Connection &c, qint64 recordId)
{
    Check out;
    const std::optional<Signature> s = validSignature(c, recordId);
    if (!s)
        return out;
    out.signedOff = true;
    out.signature = *s;
    bool found = false;
    const Row row = RecordTable::byId(c, recordId, &found);
    // A missing record, or a row whose hash differs from the stored one, gives false.
    out.matches = found && contentHash(row) == s->hash;
    // The signature is read again before a mismatch is reported. If it is now gone or has a new
    // ID, the whole check starts over. For example, if signature 12 is reopened and the row edited
    // between the two reads, the retry finds no valid signature and reports an unsigned record. If
    // the signature is still 12, the mismatch stands.
    if (!out.matches) {
        // Reopened and changed between the two reads: not a mismatch.
        const std::optional<Signature> again = validSignature(c, recordId);
        if (!again || again->id != s->id)
            return check(c, recordId);
    }
    return out;
}

} // namespace velmo::SignatureTable
