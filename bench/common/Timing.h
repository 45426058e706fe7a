#pragma once
// How the benchmarks time what they compare.
#include <QElapsedTimer>
#include <QList>
#include <functional>
#include <utility>

namespace velmo::bench
{

double msSince(const QElapsedTimer &e);
// Medians of `runs` timed runs of a and of b, after one run of each to warm
// the caches. The two take turns, so that other work on the machine weighs
// on both alike.
std::pair<double, double> timedPair(int runs, const std::function<void()> &a, const std::function<void()> &b);
// The same runs, every time kept (each list sorted), for figures that want
// more than the median.
std::pair<QList<double>, QList<double>> timedRuns(int runs, const std::function<void()> &a, const std::function<void()> &b);
double median(const QList<double> &sorted);
double mean(const QList<double> &times);

} // namespace velmo::bench
