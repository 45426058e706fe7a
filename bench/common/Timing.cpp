#include "common/Timing.h"

#include <QList>
#include <algorithm>

namespace velmo::bench
{

double msSince(const QElapsedTimer &e)
{
    return e.nsecsElapsed() / 1e6;
}

std::pair<double, double> timedPair(int runs, const std::function<void()> &a, const std::function<void()> &b)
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
    return {ta.at(ta.size() / 2), tb.at(tb.size() / 2)};
}

} // namespace velmo::bench
