/*
 * Times two pieces of work against each other: timedRuns runs each once untimed, then alternates
 * timed runs of a and b and sorts each list of milliseconds, which timedPair reduces to medians.
 */
#include "common/Timing.h"

#include <QList>
#include <algorithm>
#include <numeric>

namespace velmo::bench
{

double msSince(const QElapsedTimer &e)
{
    return e.nsecsElapsed() / 1e6;
}

std::pair<QList<double>, QList<double>> timedRuns(int runs, const std::function<void()> &a, const std::function<void()> &b)
{
    a();
    b();
    QList<double> ta, tb;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer e;
        e.start();
        a();
        ta << msSince(e);
        e.start();
        b();
        tb << msSince(e);
    }
    std::sort(ta.begin(), ta.end());
    std::sort(tb.begin(), tb.end());
    return {ta, tb};
}

std::pair<double, double> timedPair(int runs, const std::function<void()> &a, const std::function<void()> &b)
{
    const auto [ta, tb] = timedRuns(runs, a, b);
    return {median(ta), median(tb)};
}

double median(const QList<double> &sorted)
{
    // For an even count this takes the upper middle: with four sorted times it returns the third.
    return sorted.at(sorted.size() / 2);
}

double mean(const QList<double> &times)
{
    return std::accumulate(times.begin(), times.end(), 0.0) / times.size();
}

} // namespace velmo::bench
