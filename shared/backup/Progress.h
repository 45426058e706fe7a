#pragma once
#include <QtGlobal>
#include <functional>

namespace velmo::backup
{

// Work done so far out of `total` units; a total of 0 means "no measure".
// Called on the thread that does the work.
using Progress = std::function<void(qint64 done, qint64 total)>;

// What a backup holds, read from the backup itself.
struct Contents {
    qint64 records = 0; // counselling records
    int schemaVersion = 0;
};

} // namespace velmo::backup
