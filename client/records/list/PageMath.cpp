/*
 * Works out the paging figures and the list's status-line texts from a row count and a page size.
 */
#include "records/list/PageMath.h"

namespace recordlist
{

PageMath PageMath::of(qint64 rowCount, qint64 pageSize)
{
    PageMath m;
    m.rowCount = rowCount;
    m.pageSize = pageSize;
    // With no rows or a page size below 1, maxPageCount and money stay 0.
    if (rowCount < 1 || pageSize < 1)
        return m;
    const qint64 rest = rowCount % pageSize;
    // Example: 65 rows of 30 leave a rest of 5, so 3 pages and money 5. Page 1 then has
    // pageCountOf 2 * 30 + 5 = 65 and lowestRankOf 36, and page 3 runs from rank 1 to rank 5.
    m.maxPageCount = rowCount / pageSize + (rest > 0 ? 1 : 0);
    m.money = rest > 0 ? rest : pageSize;
    return m;
}

qint64 PageMath::pageCountOf(qint64 page) const
{
    return (maxPageCount - page) * pageSize + money;
}

qint64 PageMath::lowestRankOf(qint64 page) const
{
    return qMax<qint64>(1, rowCount - page * pageSize + 1);
}

QString countStatus(qint64 rowCount, qint64 maxPageCount, qint64 pageSize)
{
    return QStringLiteral("系统提示：当前系统共有咨询档案 %1 条，合计：%2 页，每页 %3 条咨询档案。")
        .arg(rowCount)
        .arg(maxPageCount)
        .arg(pageSize);
}

QString emptyStatus(qint64 pageSize)
{
    return countStatus(0, 0, pageSize);
}

QString countingStatus()
{
    return QStringLiteral("系统提示：正在统计符合条件的咨询档案……");
}

QString selectedStatus(qint64 checked)
{
    return QStringLiteral("系统提示：当前共选择 %1 条档案。").arg(checked);
}

} // namespace recordlist
