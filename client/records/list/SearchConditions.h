#pragma once
// The search panel's seven fields turned into the list's filter.
#include "shared/tables/RecordTable.h"

namespace recordlist
{

// The longest text a search field takes: far beyond any name, number or
// date, and a pattern every engine matches (SQLite refuses very long ones).
constexpr int SearchTextMaxLength = 200;

struct SearchFields {
    QString name;       // Edit1 "姓    名": contains
    QString number;     // Edit2 "编    号": contains
    QString counsellor; // Edit19 "咨询师": contains
    QString sex;        // ComboBox1 "性     别": contains
    QString age;        // ComboBox2 "年    龄": equals
    QString category;   // Edit3 "种    类": contains
    QString date;       // Edit18 "时    间": contains
    QString keyword;    // EditGuanJianZi "内容关键字": inside the summary, pages or appendix
};

// Every field whose text is not empty adds one condition made from its
// trimmed text, joined with AND in the order name, number, category, sex,
// age, date, counsellor, then the content keyword. A field of blanks only still adds its condition,
// which every record with any value in that column meets. Wildcards typed
// by the user keep their meaning; values are bound as parameters.
velmo::RecordTable::Filter searchFilter(const SearchFields &f);

} // namespace recordlist
