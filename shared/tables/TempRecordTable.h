#pragma once
// Table 008: the hand-over from the client to the generator. Either one full
// copy of the record being printed, or one row per record of a batch with
// only I_BianBho set. Rows keep the order they were appended in.
#include "shared/tables/RowWriter.h"

namespace velmo::TempRecordTable {

const QStringList &columns();
void clear(Connection &c);                       // "Delete from 008_..."
void append(Connection &c, const Fields &f);
Rows all(Connection &c);                         // in the order appended
QStringList numbers(Connection &c);              // each row's I_BianBho as stored, in that order (a batch list)
Row first(Connection &c, bool *found);           // the first row, whatever its number
Row byNumber(Connection &c, const QString &number, bool *found); // number compared as given (callers trim)

} // namespace velmo::TempRecordTable
