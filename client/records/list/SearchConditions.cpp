#include "records/list/SearchConditions.h"

namespace recordlist
{

velmo::RecordTable::Filter searchFilter(const SearchFields &f)
{
    velmo::RecordTable::Filter filter;
    const auto contains = [&filter](const QString &column, const QString &text) {
        if (!text.isEmpty())
            filter.contains(column, text.trimmed());
    };
    contains(QStringLiteral("C_XingMing"), f.name);
    contains(QStringLiteral("I_BianBho"), f.number);
    contains(QStringLiteral("C_LieBie"), f.category);
    contains(QStringLiteral("C_XingBie"), f.sex);
    if (!f.age.isEmpty())
        filter.equals(QStringLiteral("I_NianLing"), f.age.trimmed());
    contains(QStringLiteral("D_RiQi"), f.date);
    contains(QStringLiteral("C_ZiXunShi"), f.counsellor);
    if (!f.keyword.trimmed().isEmpty())
        filter.keyword(f.keyword.trimmed());
    return filter;
}

} // namespace recordlist
