#pragma once
// State of the records window that several of its handlers share and that
// outlives a closed window, as the old unit variables did.
#include <QString>

namespace YDangAnGuanLi
{
extern QString ID;         // record link: ID of the stored row the open editor writes to; "" when unstored
extern QString GongNeng;   // "新建咨询档案草稿" while a new-record draft is kept, else ""
extern QString C_BuMenID;  // category id chosen in the new-record editor's picker
extern QString C_BuMenID1; // category id chosen in the detail editor's picker
extern QString mystamp;    // date stamp "yyyymmdd" of the last number proposal
extern QString MM;         // trimmed caption of the navigation node handled last
extern QString BB;         // "1" once a click in the list found a checked row since the last refresh
} // namespace YDangAnGuanLi
