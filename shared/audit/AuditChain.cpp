#include "shared/audit/AuditChain.h"

#include "shared/audit/AuditLog.h"

#include <QCryptographicHash>

namespace velmo::audit
{

namespace
{

// Entries read per statement while verifying.
constexpr int kBatch = 5000;

void field(QCryptographicHash &h, const QByteArray &bytes)
{
    h.addData(QByteArray::number(bytes.size()));
    h.addData(QByteArrayView(":"));
    h.addData(bytes);
    h.addData(QByteArrayView(","));
}

} // namespace

QByteArray chainHash(const QByteArray &previous, qint64 seq, const AuditTable::Values &v)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    field(h, QByteArrayLiteral("VelmoAudit1"));
    field(h, previous);
    field(h, QByteArray::number(seq));
    field(h, storableUtf8(v.time));
    field(h, storableUtf8(v.operatorName));
    field(h, storableUtf8(v.host));
    field(h, storableUtf8(v.osUser));
    field(h, QByteArray::number(v.event));
    field(h, storableUtf8(v.recordNumber));
    field(h, QByteArray::number(v.recordId));
    field(h, storableUtf8(v.detail));
    return h.result();
}

AuditTable::Values valuesOf(const Row &r)
{
    namespace col = AuditTable::col;
    AuditTable::Values v;
    v.time = r.text(col::T_ShiJian);
    v.operatorName = r.text(col::C_CaoZuoYuan);
    v.host = r.text(col::C_JiQi);
    v.osUser = r.text(col::C_XiTongYongHu);
    v.event = int(r.integer(col::I_ShiJian));
    v.recordNumber = r.text(col::I_BianBho);
    v.recordId = r.integer(col::I_DangAnID);
    v.detail = r.text(col::C_XiangQing);
    return v;
}

Verification verify(Connection &c, const std::function<bool(qint64 done, qint64 total)> &progress)
{
    namespace col = AuditTable::col;
    Verification out;
    const qint64 total = AuditTable::countAll(c);
    if (progress && !progress(0, total)) {
        out.intact = false;
        out.cancelled = true;
        out.message = QStringLiteral("验证已中止");
        return out;
    }
    qint64 seq = 0;
    QByteArray previous;
    for (;;) {
        const Rows rows = AuditTable::after(c, seq, kBatch);
        for (const Row &r : rows) {
            const qint64 s = r.integer(col::Seq);
            const QByteArray stored = r.blob(col::V_Hash);
            if (s != seq + 1) {
                out.intact = false;
                out.firstBrokenSeq = seq + 1;
                out.message = s == seq + 2 ? QStringLiteral("日志不完整：第%1条已被删除").arg(seq + 1)
                                           : QStringLiteral("日志不完整：第%1条至第%2条已被删除").arg(seq + 1).arg(s - 1);
                return out;
            }
            if (chainHash(previous, s, valuesOf(r)) != stored) {
                out.intact = false;
                out.firstBrokenSeq = s;
                out.message =
                    QStringLiteral("日志不完整：第%1条（%2）已被改动，或是后来插入的").arg(s).arg(r.text(col::T_ShiJian));
                return out;
            }
            seq = s;
            previous = stored;
            ++out.checked;
        }
        if (progress && !progress(out.checked, qMax(total, out.checked))) {
            out.intact = false;
            out.cancelled = true;
            out.message = QStringLiteral("验证已中止，已验证%1条").arg(out.checked);
            return out;
        }
        if (rows.size() < kBatch)
            break;
    }
    out.message = QStringLiteral("日志完整");
    return out;
}

} // namespace velmo::audit
