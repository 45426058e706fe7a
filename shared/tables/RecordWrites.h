#pragma once
// The writes of table 005, each with its entries of the audit log in the
// same transaction.
#include "shared/tables/RowWriter.h"

namespace velmo::RecordTable
{

qint64 insert(Connection &c, const Fields &f); // returns the new ID

// Record numbers are unique among stored records, whatever several desks do
// at the same moment. These two write in a transaction of their own, check
// the number (I_BianBho of `f`) again inside it, and answer a refusal of the
// database's unique index the same way as a number found taken: nothing is
// stored. Other failures throw DbError.
enum class NumberedWrite { Stored, NumberTaken };
// Both also write their audit entries in that transaction: created; or
// renumbered and modified (which fields and pages changed, compared with
// the stored row inside the transaction).
// A new record whose `f` names an owner (I_SuoYouZhe, the account creating
// it) belongs instead to the counsellor its C_ZiXunShi names, when exactly
// one active counsellor's account has that name (decided in the transaction).
NumberedWrite insertNumbered(Connection &c, const Fields &f, qint64 *id);
// A record with a valid signature (SignatureTable.h) is neither changed nor
// deleted: updateNumbered, update, setOwner and remove refuse it inside their
// transaction with a DbError (isSignedRecord(), the message to show), and
// the refusal is written to the audit log (SignedWriteRefused) once the
// transaction is rolled back, unless it was the caller's own.
// Gives a record to another account (empty: to nobody), with its audit entry.
void setOwner(Connection &c, qint64 id, const QString &owner);
NumberedWrite updateNumbered(Connection &c, qint64 id, const Fields &f);
// Appends many records that all fill the same columns, several rows per
// statement (bulk loads: imports, benchmarks). Run it inside a transaction.
void insertMany(Connection &c, const QStringList &cols, const QList<Params> &rows);
void update(Connection &c, qint64 id, const Fields &f);
// Writes the audit entry of the deletion (number and client name) with it.
qint64 remove(Connection &c, qint64 id);

// How a deletion asked for by an account ended.
enum class Deletion { Deleted, Gone, Refused };
// Deletes the record for the account numbered `accountNumber`, in one
// transaction: the account and the record's owner are checked as they stand
// in it, and a refusal keeps only its audit entry (AccessRefused). A signed
// record throws DbError (isSignedRecord()) as remove() does, its refusal
// logged once the transaction is rolled back.
Deletion removeFor(Connection &c, qint64 id, const QString &accountNumber);

} // namespace velmo::RecordTable
