/*
 * Reads and writes table 001 through RowWriter's helpers. columns() decides which Fields are
 * written and columnLabels() names them in the audit text. insert and update each run with their
 * CompanyChanged entry in one transaction, so a change and its record commit or fail together.
 */
#include "shared/tables/CompanyTable.h"

#include "shared/Schema.h"
#include "shared/audit/AuditLog.h"
#include "shared/audit/Changes.h"

namespace velmo::CompanyTable
{

const QStringList &columns()
{
    // The nine writable columns; RowKey is absent because insertFields generates it and returns
    // it.
    static const QStringList c{col::I_GongSiID, col::C_MingCheng, col::C_JianCheng, col::I_DianHua, col::I_ChuanZhen,
                               col::C_QQ,       col::C_Email,     col::C_DiZhi,     col::C_JianJie};
    return c;
}

Row first(Connection &c, bool *found)
{
    // Ordering by RowKey makes "first" the row with the lowest key.
    return c.first(QStringLiteral("SELECT * FROM %1 ORDER BY RowKey LIMIT 1").arg(tbl::Company), {}, found);
}

const QList<QPair<QString, QString>> &columnLabels()
{
    static const QList<QPair<QString, QString>> l{
        {col::I_GongSiID, QStringLiteral("编号")},      {col::C_MingCheng, QStringLiteral("公司名称")},
        {col::C_JianCheng, QStringLiteral("公司简称")}, {col::I_DianHua, QStringLiteral("公司电话")},
        {col::I_ChuanZhen, QStringLiteral("公司传真")}, {col::C_QQ, QStringLiteral("QQ")},
        {col::C_Email, QStringLiteral("电子信箱")},     {col::C_DiZhi, QStringLiteral("公司地址")},
        {col::C_JianJie, QStringLiteral("公司简介")},
    };
    return l;
}

qint64 insert(Connection &c, const Fields &f)
{
    return withinTransaction(c, [&] {
        const qint64 key = insertFields(c, tbl::Company, f, columns(), col::RowKey);
        // Against an empty Row, every given field that has a label counts as changed, so the entry
        // lists what was added, prefixed 添加.
        audit::append(c, audit::Event::CompanyChanged, {},
                      QStringLiteral("添加：%1").arg(audit::changeText(audit::changedLabels(Row(), f, columnLabels()))));
        return key;
    });
}

void update(Connection &c, qint64 rowKey, const Fields &f)
{
    withinTransaction(c, [&] {
        bool found = false;
        // The stored row is read before updateFields runs, so the entry can compare old values
        // with new. The entry is written only when a row was both found and updated.
        const Row stored = lockedRow(c, tbl::Company, col::RowKey, rowKey, &found);
        const qint64 n = updateFields(c, tbl::Company, f, columns(), col::RowKey, rowKey);
        if (n > 0 && found)
            audit::append(c, audit::Event::CompanyChanged, {},
                          audit::changeText(audit::changedLabels(stored, f, columnLabels())));
        return n;
    });
}

qint64 count(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tbl::Company));
}

} // namespace velmo::CompanyTable
