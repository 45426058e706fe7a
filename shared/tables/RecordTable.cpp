/*
 * Reads table 005 (tbl::Record) for the rest of the program: the fixed list of its columns and
 * their on-screen labels, and single-row lookups and counts by ID, record number, date and
 * category. The lookups by number take the record with the lowest ID when several share a number,
 * so byNumber, ownerByNumber and pageText agree on which record a number means.
 */
#include "shared/tables/RecordTable.h"

#include "shared/Schema.h"

namespace velmo::RecordTable
{

const QStringList &columns()
{
    // Every column of the record except ID, in this order.
    static const QStringList c{col::I_BianBho,    col::C_MingCheng,    col::I_LeibieID,   col::C_LieBie,     col::C_ZiXunShi,
                               col::C_XingMing,   col::C_XingBie,      col::I_NianLing,   col::C_XueLi,      col::C_ZhiYe,
                               col::C_DianHua,    col::C_JianYaoXuShu, col::C_ZiXunJiLu1, col::C_ZiXunJiLu2, col::C_ZiXunJiLu3,
                               col::C_ZiXunJiLu4, col::C_FuLu1,        col::D_RiQi,       col::T_ShiJian,    col::T_XiuGaiShiJian,
                               col::I_SuoYouZhe};
    return c;
}

// I_LeibieID and C_LieBie carry the same label, so both show as one kind of field.
const QList<QPair<QString, QString>> &columnLabels()
{
    // The number has an entry of its own (renumbered); the time of the last
    // change changes with every save.
    static const QList<QPair<QString, QString>> l{
        {col::C_MingCheng, QStringLiteral("名称")},
        {col::I_LeibieID, QStringLiteral("种类")},
        {col::C_LieBie, QStringLiteral("种类")},
        {col::C_ZiXunShi, QStringLiteral("咨询师")},
        {col::C_XingMing, QStringLiteral("姓名")},
        {col::C_XingBie, QStringLiteral("性别")},
        {col::I_NianLing, QStringLiteral("年龄")},
        {col::C_XueLi, QStringLiteral("学历")},
        {col::C_ZhiYe, QStringLiteral("职业")},
        {col::C_DianHua, QStringLiteral("电话")},
        {col::D_RiQi, QStringLiteral("来访时间")},
        {col::T_ShiJian, QStringLiteral("建档时间")},
        {col::C_JianYaoXuShu, QStringLiteral("简要叙述")},
        {col::C_ZiXunJiLu1, QStringLiteral("咨询记录第1页")},
        {col::C_ZiXunJiLu2, QStringLiteral("咨询记录第2页")},
        {col::C_ZiXunJiLu3, QStringLiteral("咨询记录第3页")},
        {col::C_ZiXunJiLu4, QStringLiteral("咨询记录第4页")},
        {col::C_FuLu1, QStringLiteral("附录")},
    };
    return l;
}

QString pageColumn(int page)
{
    // Only pages 1 to 4 exist: page 2 gives C_ZiXunJiLu2, while 0 or 5 throws DbError.
    if (page < 1 || page > 4)
        throw DbError(QStringLiteral("页码超出范围：%1").arg(page));
    return QStringLiteral("C_ZiXunJiLu%1").arg(page);
}

Row byId(Connection &c, qint64 id, bool *found)
{
    return c.first(QStringLiteral("SELECT * FROM %1 WHERE ID = ?").arg(tbl::Record), {id}, found);
}

Row byNumber(Connection &c, const QString &number, bool *found)
{
    // A number may stand on several rows; ORDER BY ID picks the earliest of them.
    return c.first(QStringLiteral("SELECT * FROM %1 WHERE I_BianBho = ? ORDER BY ID LIMIT 1").arg(tbl::Record), {number}, found);
}

Row ownerByNumber(Connection &c, const QString &number, bool *found)
{
    // Only the ID and owner are read, not the long texts of the whole row.
    return c.first(QStringLiteral("SELECT ID, I_SuoYouZhe FROM %1 WHERE I_BianBho = ? ORDER BY ID LIMIT 1").arg(tbl::Record),
                   {number}, found);
}

QString pageText(Connection &c, const QString &number, int page, bool *found)
{
    // A bad page number throws here, before any query runs.
    const QString col = pageColumn(page);
    bool any = false;
    const Row r = c.first(QStringLiteral("SELECT %2 FROM %1 WHERE I_BianBho = ? ORDER BY ID LIMIT 1").arg(tbl::Record, col),
                          {number}, &any);
    // `found` is optional; when given, it reports whether a record with that number exists.
    if (found)
        *found = any;
    // No record with that number: no row to read the page from.
    return any ? r.text(col) : QString();
}

qint64 countByDate(Connection &c, const QString &dateText)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE D_RiQi = ?").arg(tbl::Record), {dateText});
}

bool numberExists(Connection &c, const QString &number)
{
    // LIMIT 1 lets the query stop at the first matching row.
    return !c.query(QStringLiteral("SELECT ID FROM %1 WHERE I_BianBho = ? LIMIT 1").arg(tbl::Record), {number}).isEmpty();
}

bool isEmpty(Connection &c)
{
    return c.query(QStringLiteral("SELECT ID FROM %1 LIMIT 1").arg(tbl::Record)).isEmpty();
}

qint64 maxId(Connection &c)
{
    // The highest ID, read from the top end of the ID order.
    return c.scalar(QStringLiteral("SELECT ID FROM %1 ORDER BY ID DESC LIMIT 1").arg(tbl::Record));
}

qint64 firstIdByCategory(Connection &c, const QString &categoryId)
{
    // The earliest record (lowest ID) filed under that category.
    return c.scalar(QStringLiteral("SELECT ID FROM %1 WHERE I_LeibieID = ? ORDER BY ID LIMIT 1").arg(tbl::Record), {categoryId});
}

} // namespace velmo::RecordTable
