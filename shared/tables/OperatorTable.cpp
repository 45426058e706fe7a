#include "shared/tables/OperatorTable.h"

#include "shared/Schema.h"

namespace velmo::OperatorTable
{

const QStringList &columns()
{
    static const QStringList c{QStringLiteral("I_YuanGongID"),   QStringLiteral("C_XingMing"), QStringLiteral("C_JianMa"),
                               QStringLiteral("C_MiMa"),         QStringLiteral("C_XingBie"),  QStringLiteral("C_LianXiFangShi"),
                               QStringLiteral("C_ShenFenZheng"), QStringLiteral("C_Dizhi"),    QStringLiteral("C_WeiXin"),
                               QStringLiteral("C_BeiZhu"),       QStringLiteral("D_RiQi"),     QStringLiteral("V_XiangPian")};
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
    return insertFields(c, tbl::Operator, f, columns(), QStringLiteral("RowKey"));
}

void update(Connection &c, qint64 rowKey, const Fields &f)
{
    updateFields(c, tbl::Operator, f, columns(), QStringLiteral("RowKey"), rowKey);
}

} // namespace velmo::OperatorTable
