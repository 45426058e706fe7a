#pragma once
// Counts the records of a list filter on a connection of its own, in a
// thread of its own, so that the list shows its first page at once and its
// total when known. One count runs at a time; a count asked for while one
// runs replaces any still waiting, and the caller tells stale answers apart.
#include "shared/Db.h"
#include "shared/tables/RecordTable.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

class QThread;

namespace recordlist
{

struct CountResult {
    qint64 rows = -1; // -1: not counted (see error)
    QString error;    // the database's message when the count failed
};

class ListCounter
{
  public:
    using Opener = std::function<std::unique_ptr<velmo::Connection>()>;
    // `open` is called on the counting thread for each count.
    explicit ListCounter(Opener open);
    // Waits for a count that is running; drops one still waiting.
    ~ListCounter();
    ListCounter(const ListCounter &) = delete;
    ListCounter &operator=(const ListCounter &) = delete;

    // Starts counting. `done` runs on the thread of `context` when the
    // count is in (not at all once `context` is gone); the future is there
    // for a caller that cannot go on without the number.
    std::shared_future<CountResult> start(const velmo::RecordTable::Filter &f, QObject *context,
                                          std::function<void(const CountResult &)> done);

  private:
    struct Job {
        velmo::RecordTable::Filter filter;
        QPointer<QObject> context;
        std::function<void(const CountResult &)> done;
        std::promise<CountResult> result;
    };
    void run();

    Opener m_open;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::unique_ptr<Job> m_waiting;
    bool m_stop = false;
    QThread *m_thread = nullptr;
};

} // namespace recordlist
