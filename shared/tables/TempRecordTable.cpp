#include "shared/tables/TempRecordTable.h"

#include "shared/Schema.h"

namespace velmo::TempRecordTable {

const QStringList &columns()
{
    static const QStringList c{QStringLiteral("I_BianBho"), QStringLiteral("C_MingCheng"), QStringLiteral("C_LieBie"),
                               QStringLiteral("C_ZiXunShi"), QStringLiteral("C_XingMing"), QStringLiteral("C_XingBie"),
                               QStringLiteral("I_NianLing"), QStringLiteral("C_XueLi"), QStringLiteral("C_ZhiYe"),
                               QStringLiteral("C_DianHua"), QStringLiteral("C_JianYaoXuShu"), QStringLiteral("C_ZiXunJiLu1"),
                               QStringLiteral("C_ZiXunJiLu2"), QStringLiteral("C_ZiXunJiLu3"), QStringLiteral("C_ZiXunJiLu4"),
                               QStringLiteral("C_FuLu1"), QStringLiteral("D_RiQi")};
    return c;
}

void clear(Connection &c)
{
    c.exec(QStringLiteral("DELETE FROM %1").arg(tbl::TempRecord));
}

void append(Connection &c, const Fields &f)
{
    insertFields(c, tbl::TempRecord, f, columns(), QStringLiteral("RowKey"));
}

Rows all(Connection &c)
{
    return c.query(QStringLiteral("SELECT * FROM %1 ORDER BY RowKey").arg(tbl::TempRecord));
}

QStringList numbers(Connection &c)
{
    // Plain texts: a batch list may hold thousands of numbers.
    QStringList list;
    const Rows rows = c.query(QStringLiteral("SELECT I_BianBho FROM %1 ORDER BY RowKey").arg(tbl::TempRecord));
    list.reserve(rows.size());
    for (const Row &r : rows)
        list << r.text(QStringLiteral("I_BianBho"));
    return list;
}

Row first(Connection &c, bool *found)
{
    return c.first(QStringLiteral("SELECT * FROM %1 ORDER BY RowKey LIMIT 1").arg(tbl::TempRecord), {}, found);
}

Row byNumber(Connection &c, const QString &number, bool *found)
{
    return c.first(QStringLiteral("SELECT * FROM %1 WHERE I_BianBho = ? ORDER BY RowKey LIMIT 1").arg(tbl::TempRecord), {number}, found);
}

} // namespace velmo::TempRecordTable
