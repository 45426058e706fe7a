#pragma once
// State of the records window that several of its handlers share and that
// outlives a closed window, as the old unit variables did.
#include <QString>

namespace YDangAnGuanLi
{
// The record link: the ID of the stored row the open editor writes to, ""
// while its record is not stored. Read it here; it changes only through
// RecordLink below, so RecordsUnit.cpp holds every change of it.
extern const QString &ID;
namespace RecordLink
{
void clear(); // a new record begins: nothing stored yet
// The editor stored its record as this row, or opened this row, in the
// database's `generation` (shared/tables/GenerationTable.h).
void linkTo(qint64 id, const QString &generation = QString());
void forget(qint64 id); // the row was deleted: a draft linked to it must not write to it again
// The generation the linked row was read or written in: its writes are
// refused once a restore has given the database another one, also after the
// desk logged in again. Empty while nothing is linked.
const QString &generation();
} // namespace RecordLink

extern QString GongNeng;   // "新建咨询档案草稿" while a new-record draft is kept, else ""
extern QString C_BuMenID;  // category id chosen in the new-record editor's picker
extern QString C_BuMenID1; // category id chosen in the detail editor's picker
extern QString mystamp;    // date stamp "yyyymmdd" of the last number proposal
extern QString MM;         // trimmed caption of the navigation node handled last
extern QString BB;         // "1" once a click in the list found a checked row since the last refresh
} // namespace YDangAnGuanLi
