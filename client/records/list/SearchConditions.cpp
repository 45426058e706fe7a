/*
 * Builds the record list's filter from the search panel's fields, adding one condition for each
 * field that holds text.
 */
#include "records/list/SearchConditions.h"
#include "shared/tables/RecordTable.h"

namespace recordlist
{

velmo::RecordTable::Filter searchFilter(const SearchFields &f)
{
    velmo::RecordTable::Filter filter;
    const auto contains = [&filter](const QString &column, const QString &text) {
        if (!text.isEmpty())
            filter.contains(column, text.trimmed());
    };
    contains(velmo::RecordTable::col::C_XingMing, f.name);
    contains(velmo::RecordTable::col::I_BianBho, f.number);
    contains(velmo::RecordTable::col::C_LieBie, f.category);
    contains(velmo::RecordTable::col::C_XingBie, f.sex);
    // Age is the only field matched exactly and not as a contained text.
    if (!f.age.isEmpty())
        filter.equals(velmo::RecordTable::col::I_NianLing, f.age.trimmed());
    contains(velmo::RecordTable::col::D_RiQi, f.date);
    contains(velmo::RecordTable::col::C_ZiXunShi, f.counsellor);
    // Unlike the other fields, the keyword is checked after trimming, so blanks alone add no
    // keyword condition.
    if (!f.keyword.trimmed().isEmpty())
        filter.keyword(f.keyword.trimmed());
    return filter;
}

} // namespace recordlist
