#pragma once
// Paging of the record list. Ranks count the matching records by record
// number ascending from 1; page 1 holds the highest ranks, so the newest
// numbers come first. The current page is kept as its highest rank
// (`PageCount`), which is also the row limit of the page query.
#include <QString>
#include <QtGlobal>

namespace recordlist
{

struct PageMath {
    qint64 rowCount = 0;     // RowCount: matching records, at least 1
    qint64 pageSize = 30;    // Xing_shu: rows per page, at least 1
    qint64 maxPageCount = 0; // MaxPageCount
    qint64 money = 0;        // rows on the last page

    static PageMath of(qint64 rowCount, qint64 pageSize);
    // PageCount of page p (1 <= p <= maxPageCount): N - (p - 1) * R.
    qint64 pageCountOf(qint64 page) const;
    // The lowest rank page p shows.
    qint64 lowestRankOf(qint64 page) const;
};

// Status line texts of the list.
QString countStatus(qint64 rowCount, qint64 maxPageCount, qint64 pageSize);
QString emptyStatus(qint64 pageSize);
// While the matches are being counted, page 1 already shown.
QString countingStatus();
QString selectedStatus(qint64 checked);

} // namespace recordlist
