#pragma once
// The one record the shell's window tests open: 2017081801 under 学业 (category 1),
// with a first narrative; returns its ID.
#include "shared/DataModule.h"
#include "shared/tables/RecordTable.h"

namespace velmo::test
{

inline qint64 insertSampleRecord()
{
    namespace col = RecordTable::col;
    return RecordTable::insert(db(), {{col::I_BianBho, QStringLiteral("2017081801")},
                                      {col::C_MingCheng, QStringLiteral("咨询记录：000001")},
                                      {col::D_RiQi, QStringLiteral("2017-08-18")},
                                      {col::C_LieBie, QStringLiteral("学业")},
                                      {col::I_LeibieID, QStringLiteral("1")},
                                      {col::C_ZiXunShi, QStringLiteral("王老师")},
                                      {col::C_JianYaoXuShu, QStringLiteral("初次来访。")}});
}

} // namespace velmo::test
