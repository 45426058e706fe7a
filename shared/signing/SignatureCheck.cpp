/*
 * Checks the whole database against its signatures and addendum hashes, and turns what no longer
 * matches into text for a message. verifyAll first takes every record whose signature row is in
 * the valid state, in id order, and asks SignatureTable::check about each. It reports a Content or
 * Missing mismatch depending on whether the record's row still exists. It then reads every
 * addendum of every record that has one and reports each whose stored hash no longer fits.
 * mismatchText joins the result into one message.
 */
#include "shared/signing/SignatureCheck.h"

#include "shared/Schema.h"
#include "shared/tables/AddendumTable.h"
#include "shared/tables/SignatureTable.h"

namespace velmo::signing
{

QList<Mismatch> verifyAll(Connection &c)
{
    namespace st = SignatureTable;
    QList<Mismatch> out;
    const Rows signedRecords = c.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1")
                                           .arg(st::col::I_DangAnID, tbl::Signature, st::col::I_ZhuangTai),
                                       {st::Valid});
    for (const Row &r : signedRecords) {
        const qint64 id = r.integer(st::col::I_DangAnID);
        // check() hashes the row as stored now and tells a reopening between
        // its reads from a mismatch.
        const st::Check k = st::check(c, id);
        // A record that check() no longer finds signed off is passed over like a matching one;
        // only a signed-off record whose hash differs is reported.
        if (!k.signedOff || k.matches)
            continue;
        // The record is looked up by ID alone: no row means it was deleted, a row means its
        // content changed.
        const bool found = !c.query(QStringLiteral("SELECT ID FROM %1 WHERE ID = ?").arg(tbl::Record), {id}).isEmpty();
        Mismatch m;
        m.recordId = id;
        m.number = k.signature.number;
        m.kind = found ? Mismatch::Content : Mismatch::Missing;
        m.detail = found ? QStringLiteral("档案内容与 %1 %2 的签名不符").arg(k.signature.signerName, k.signature.time)
                         : QStringLiteral("%1 %2 签名的档案已不存在").arg(k.signature.signerName, k.signature.time);
        out << m;
    }
    const Rows withAddenda =
        c.query(QStringLiteral("SELECT DISTINCT %1 FROM %2 ORDER BY %1").arg(AddendumTable::col::I_DangAnID, tbl::Addendum));
    for (const Row &r : withAddenda) {
        const qint64 id = r.integer(AddendumTable::col::I_DangAnID);
        for (const AddendumTable::Addendum &a : AddendumTable::forRecord(c, id)) {
            if (a.intact)
                continue;
            Mismatch m;
            m.recordId = id;
            m.number = a.number;
            m.kind = Mismatch::Addendum;
            m.detail = QStringLiteral("补充说明（%1 %2）与其摘要不符").arg(a.authorName, a.time);
            out << m;
        }
    }
    return out;
}

QString mismatchText(const QList<Mismatch> &mismatches)
{
    // An empty list gives an empty string, so a caller can test isEmpty() to decide whether to
    // show anything.
    if (mismatches.isEmpty())
        return QString();
    QStringList lines{QStringLiteral("以下档案与签名时的内容不符（可能被绕过本系统改动）：")};
    for (const Mismatch &m : mismatches)
        lines << QStringLiteral("编号 %1：%2").arg(m.number, m.detail);
    return lines.join(QLatin1Char('\n'));
}

} // namespace velmo::signing
