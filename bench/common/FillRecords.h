#pragma once
// The practice the benchmarks measure: a million records (or any number)
// of plausible counselling records under eight categories, always the same.
#include "shared/Db.h"

namespace velmo::bench
{

// Fills an empty database with `records` records in one transaction.
void fillRecords(Connection &c, qint64 records);

} // namespace velmo::bench
