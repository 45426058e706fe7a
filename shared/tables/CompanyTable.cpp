#include "shared/tables/CompanyTable.h"

#include "shared/Schema.h"
#include "shared/audit/AuditLog.h"
#include "shared/audit/Changes.h"

namespace velmo::CompanyTable
{

const QStringList &columns()
{
    static const QStringList c{QStringLiteral("I_GongSiID"), QStringLiteral("C_MingCheng"), QStringLiteral("C_JianCheng"),
                               QStringLiteral("I_DianHua"),  QStringLiteral("I_ChuanZhen"), QStringLiteral("C_QQ"),
                               QStringLiteral("C_Email"),    QStringLiteral("C_DiZhi"),     QStringLiteral("C_JianJie")};
    return c;
}

Row first(Connection &c, bool *found)
{
    return c.first(QStringLiteral("SELECT * FROM %1 ORDER BY RowKey LIMIT 1").arg(tbl::Company), {}, found);
}

const QList<QPair<QString, QString>> &columnLabels()
{
    static const QList<QPair<QString, QString>> l{
        {QStringLiteral("I_GongSiID"), QStringLiteral("编号")},      {QStringLiteral("C_MingCheng"), QStringLiteral("公司名称")},
        {QStringLiteral("C_JianCheng"), QStringLiteral("公司简称")}, {QStringLiteral("I_DianHua"), QStringLiteral("公司电话")},
        {QStringLiteral("I_ChuanZhen"), QStringLiteral("公司传真")}, {QStringLiteral("C_QQ"), QStringLiteral("QQ")},
        {QStringLiteral("C_Email"), QStringLiteral("电子信箱")},     {QStringLiteral("C_DiZhi"), QStringLiteral("公司地址")},
        {QStringLiteral("C_JianJie"), QStringLiteral("公司简介")},
    };
    return l;
}

qint64 insert(Connection &c, const Fields &f)
{
    return withinTransaction(c, [&] {
        const qint64 key = insertFields(c, tbl::Company, f, columns(), QStringLiteral("RowKey"));
        audit::append(c, audit::Event::CompanyChanged, {},
                      QStringLiteral("添加：%1").arg(audit::changeText(audit::changedLabels(Row(), f, columnLabels()))));
        return key;
    });
}

void update(Connection &c, qint64 rowKey, const Fields &f)
{
    withinTransaction(c, [&] {
        bool found = false;
        const Row stored = lockedRow(c, tbl::Company, QStringLiteral("RowKey"), rowKey, &found);
        const qint64 n = updateFields(c, tbl::Company, f, columns(), QStringLiteral("RowKey"), rowKey);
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
