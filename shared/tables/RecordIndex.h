#pragma once
// The search indexes of the counselling records, kept beside table 005
// and written in the transaction of every write of a record, for the search
// panel's "contains" conditions on the short fields and the keyword search
// in the texts (summary, four pages, appendix).
// - SQLite: one FTS4 table, RecordText, holding the word lists only: each
//   record's short fields and texts as words at their places
//   (SearchGrams::recordWords()), read through the view RecordTextSource
//   (velmo_words() of the connection). Word lists are written as one run
//   per transaction, so a save adds little beside the record itself.
// - PostgreSQL: the short fields under trigram indexes (pg_trgm) for
//   searches of three characters and more; RecordGram, one row per
//   (searchable short field, Chinese character or pair, record) with the
//   places where the gram stands in the field (a bit set,
//   SearchGrams::fieldGrams()), for searches of one or two; and RecordText, the texts' bigrams at their
//   places as a tsvector under a GIN index (SearchGrams::textVector()).
#include "shared/tables/RowWriter.h"

#include <functional>

namespace velmo::RecordIndex
{

// The short fields the "contains" search serves, and the texts the keyword search holds.
const QStringList &gramColumns();
const QStringList &textColumns();
// Whether "contains" on the column can be answered through the index.
bool hasGrams(const QString &column);
// The code of a short field in RecordGram (1.. in the order of gramColumns()).
int columnCode(const QString &column);

QStringList createStatements(Engine e);
// PostgreSQL: the trigram indexes (pg_trgm) of the short fields, which serve
// their "contains" searches of three characters and more. The extension must
// be there first (Schema).
QStringList trigramStatements();

// The stored values of the indexed columns of one record; empty when absent.
Fields indexedValues(Connection &c, qint64 id);
// The same taken from the record's whole row, already read (empty for an empty row).
Fields indexedValues(const Row &stored);
// Runs before the write of record `id` (same arguments as apply()).
void beforeWrite(Connection &c, qint64 id, const Fields &before, const Fields &after, bool removed = false);
// After the write: brings the index entries of record `id` from `before` (its indexed values
// before the write, empty for a new record) to `after` (empty for a removed
// record). Only columns present in `after` (or, for a removal, `before`) are
// touched, except that the texts are always written as one.
void apply(Connection &c, qint64 id, const Fields &before, const Fields &after, bool removed = false);

// Indexes every record whose ID is above fromId (migration, bulk loads),
// telling `progress` (done, total) after each batch.
using Progress = std::function<void(qint64 done, qint64 total)>;
void build(Connection &c, qint64 fromId, const Progress &progress = {});

// Indexes the records at the top of the table that the index lacks: rows
// another program wrote (a migration, a repair with the sqlcipher tool),
// which no search would find otherwise. Walks down from the highest record
// to the first one the index holds; cheap when nothing is missing. Runs in
// a writing transaction of its own, so two desks starting together index
// each record once. Returns how many records it indexed.
qint64 catchUp(Connection &c, const Progress &progress = {});

} // namespace velmo::RecordIndex
