#include "shared/tables/OperatorTable.h"

#include "shared/Schema.h"

namespace velmo::OperatorTable
{

const QStringList &columns()
{
    static const QStringList c{col::I_YuanGongID, col::C_XingMing,      col::C_JianMa,       col::C_MiMa,
                               col::C_XingBie,    col::C_LianXiFangShi, col::C_ShenFenZheng, col::C_Dizhi,
                               col::C_WeiXin,     col::C_BeiZhu,        col::D_RiQi,         col::V_XiangPian};
    return c;
}

bool any(Connection &c)
{
    return !c.query(QStringLiteral("SELECT RowKey FROM %1 LIMIT 1").arg(tbl::Operator)).isEmpty();
}

Rows all(Connection &c)
{
    return c.query(QStringLiteral("SELECT * FROM %1 ORDER BY RowKey").arg(tbl::Operator));
}

Rows byName(Connection &c, const QString &name)
{
    return c.query(QStringLiteral("SELECT * FROM %1 WHERE LOWER(C_XingMing) = LOWER(?) ORDER BY RowKey").arg(tbl::Operator),
                   {name});
}

Row byNumber(Connection &c, const QString &number, bool *found)
{
    return c.first(QStringLiteral("SELECT * FROM %1 WHERE I_YuanGongID = ? ORDER BY RowKey LIMIT 1").arg(tbl::Operator), {number},
                   found);
}

qint64 insert(Connection &c, const Fields &f)
{
    return insertFields(c, tbl::Operator, f, columns(), col::RowKey);
}

void update(Connection &c, qint64 rowKey, const Fields &f)
{
    updateFields(c, tbl::Operator, f, columns(), col::RowKey, rowKey);
}

} // namespace velmo::OperatorTable
