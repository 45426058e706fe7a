#include "records/list/ListCounter.h"

#include <QMetaObject>
#include <QThread>

namespace recordlist
{

ListCounter::ListCounter(Opener open) : m_open(std::move(open))
{
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("ListCounter"));
    m_thread->start();
}

ListCounter::~ListCounter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        if (m_waiting)
            m_waiting->result.set_value({-1, QStringLiteral("统计已取消")});
        m_waiting.reset();
    }
    m_wake.notify_all();
    m_thread->wait();
    delete m_thread;
}

std::shared_future<CountResult> ListCounter::start(const velmo::RecordTable::Filter &f, QObject *context,
                                                   std::function<void(const CountResult &)> done)
{
    auto job = std::make_unique<Job>();
    job->filter = f;
    job->context = context;
    job->done = std::move(done);
    std::shared_future<CountResult> future = job->result.get_future().share();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A count nobody started yet is for a list no longer shown.
        if (m_waiting)
            m_waiting->result.set_value({-1, QStringLiteral("统计已取消")});
        m_waiting = std::move(job);
    }
    m_wake.notify_all();
    return future;
}

void ListCounter::run()
{
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_waiting; });
            if (m_stop)
                return;
            job = std::move(m_waiting);
        }
        CountResult r;
        try {
            // A connection of each count's own: none stays open between
            // counts, so a restore that puts another database in place
            // finds no connection of the list's on the old one.
            const std::unique_ptr<velmo::Connection> conn = m_open();
            r.rows = velmo::RecordTable::count(*conn, job->filter);
        } catch (const velmo::DbError &e) {
            r.error = e.message();
        } catch (const std::exception &e) {
            r.error = QString::fromLocal8Bit(e.what());
        }
        job->result.set_value(r);
        // The context's own thread runs the answer; a context gone by then
        // drops it (QPointer is checked there, not here).
        if (job->context) {
            QObject *target = job->context.data();
            QMetaObject::invokeMethod(
                target,
                [context = job->context, done = std::move(job->done), r] {
                    if (context)
                        done(r);
                },
                Qt::QueuedConnection);
        }
    }
}

} // namespace recordlist
