#pragma once
// Table 008: the hand-over from the client to the generator. Either one full
// copy of the record being printed, or one row per record of a batch with
// only I_BianBho set. Rows keep the order they were appended in.
//
// Desks share the table, so every row carries the key of the job it belongs
// to (I_RenWuID) and the time it was written (T_ShiJian). A job reads and
// removes only its own rows. The empty key stands for rows written without
// one, by a client that did not know about keys.
#include "shared/tables/RecordTable.h"
#include "shared/tables/RowWriter.h"

namespace velmo::TempRecordTable
{

// The column names: a copy of the record's columns (without ID, I_LeibieID
// and T_XiuGaiShiJian), the job key, the time written and RowKey, the key.
namespace col
{
using namespace RecordTable::col;
inline const QString RowKey = QStringLiteral("RowKey");
inline const QString I_RenWuID = QStringLiteral("I_RenWuID");
// The account the rows were written for: the generator runs the job only
// when that account may print or export the records.
inline const QString I_YuanGongID = QStringLiteral("I_YuanGongID");
} // namespace col

const QStringList &columns();
// A key no other job on any desk has: 128 random bits as 32 hex digits.
QString newJobKey();

void clear(Connection &c); // every row of every job
// Appends one row of the job (no key: a row without one), written for `account`.
void append(Connection &c, const Fields &f, const QString &jobKey = QString(), const QString &account = QString());
Rows all(Connection &c);                                   // every row, in the order appended
QStringList numbers(Connection &c, const QString &jobKey); // the job's I_BianBho as stored, in order (a batch list)
// One row of a job as the access check needs it: the record number as
// stored and the account the row was written for (empty when none).
struct Entry {
    QString number;
    QString account;
};
QList<Entry> entries(Connection &c, const QString &jobKey);   // the job's rows, in order
Row first(Connection &c, const QString &jobKey, bool *found); // the job's first row, whatever its number
// The account the job's rows were written for (its first row's); empty when
// the job has no rows or they name none, when `c` is null or when the table
// cannot be read (the job then fails on its own, saying why).
QString accountOfJob(Connection *c, const QString &jobKey) noexcept;
// The job's first row with that number (compared as given; callers trim).
Row byNumber(Connection &c, const QString &jobKey, const QString &number, bool *found);
// Removes the rows of one job (a key is needed: rows without one are left).
qint64 removeJob(Connection &c, const QString &jobKey);
// Removes rows written more than a day ago (by the database's clock),
// whichever job they belong to: their job has long been abandoned.
qint64 removeAbandoned(Connection &c);

} // namespace velmo::TempRecordTable
