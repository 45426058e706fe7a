#pragma once
#include <QtGlobal>
#include <functional>

namespace velmo::backup
{

// Work done so far out of `total` units; a total of 0 means "no measure".
// Called on the thread that does the work.
using Progress = std::function<void(qint64 done, qint64 total)>;

// One step of a longer job: its own progress becomes the stretch of the
// job's from `from` to `to` thousandths. A step without a measure leaves
// the job without one too.
inline Progress share(const Progress &job, qint64 from, qint64 to)
{
    if (!job)
        return {};
    return [job, from, to](qint64 done, qint64 total) {
        if (total <= 0)
            job(0, 0);
        else
            job(from + (to - from) * qBound<qint64>(0, done, total) / total, 1000);
    };
}

// What a backup holds, read from the backup itself.
struct Contents {
    qint64 records = 0; // counselling records
    int schemaVersion = 0;
};

} // namespace velmo::backup
