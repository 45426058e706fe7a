#include "shared/tables/CompanyTable.h"

#include "shared/Schema.h"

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

qint64 insert(Connection &c, const Fields &f)
{
    return insertFields(c, tbl::Company, f, columns(), QStringLiteral("RowKey"));
}

void update(Connection &c, qint64 rowKey, const Fields &f)
{
    updateFields(c, tbl::Company, f, columns(), QStringLiteral("RowKey"), rowKey);
}

qint64 count(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tbl::Company));
}

} // namespace velmo::CompanyTable
