#include "shared/tables/CompanyTable.h"

#include "shared/Schema.h"

namespace velmo::CompanyTable
{

const QStringList &columns()
{
    static const QStringList c{col::I_GongSiID, col::C_MingCheng, col::C_JianCheng, col::I_DianHua, col::I_ChuanZhen,
                               col::C_QQ,       col::C_Email,     col::C_DiZhi,     col::C_JianJie};
    return c;
}

Row first(Connection &c, bool *found)
{
    return c.first(QStringLiteral("SELECT * FROM %1 ORDER BY RowKey LIMIT 1").arg(tbl::Company), {}, found);
}

qint64 insert(Connection &c, const Fields &f)
{
    return insertFields(c, tbl::Company, f, columns(), col::RowKey);
}

void update(Connection &c, qint64 rowKey, const Fields &f)
{
    updateFields(c, tbl::Company, f, columns(), col::RowKey, rowKey);
}

qint64 count(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tbl::Company));
}

} // namespace velmo::CompanyTable
