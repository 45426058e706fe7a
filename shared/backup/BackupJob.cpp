/*
 * Runs a backup or restore's work on a thread of its own and reports back on this object's thread.
 * Failures the work throws become the error text, and BackupError's reason is also kept as an int.
 * When the thread ends, done() joins and frees it, clears the running flag and emits finished.
 */
#include "shared/backup/BackupJob.h"

#include "shared/backup/Backup.h"

#include <QEventLoop>
#include <QThread>
#include <exception>

namespace velmo::backup
{

BackupJob::BackupJob(Work work, QObject *parent) : QObject(parent), m_work(std::move(work)) {}

BackupJob::~BackupJob()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void BackupJob::start()
{
    if (m_running)
        return;
    m_running = true;
    m_ok = false;
    m_error.clear();
    m_thread = QThread::create([this] {
        const Progress report = [this](qint64 doneUnits, qint64 total) {
            // Integer division: 37 of 200 units gives 18 percent; a total of 0 or less gives -1,
            // meaning no measure yet.
            const int percent = total > 0 ? int(doneUnits * 100 / total) : -1;
            // Because the field starts at -2, the first report always passes, even -1; a repeat of
            // the same percent is dropped.
            if (percent == m_lastPercent)
                return;
            m_lastPercent = percent;
            emit progress(percent);
        };
        try {
            m_work(report);
            m_ok = true;
        } catch (const BackupError &e) {
            m_error = e.message();
            m_reason = int(e.reason());
        } catch (const DbError &e) {
            m_error = e.message();
        } catch (const std::exception &e) {
            m_error = QString::fromLocal8Bit(e.what());
        }
    });
    // The thread's end is delivered on this object's own thread.
    connect(m_thread, &QThread::finished, this, &BackupJob::done);
    m_thread->start();
}

void BackupJob::wait()
{
    if (!m_running)
        return;
    QEventLoop loop;
    connect(this, &BackupJob::finished, &loop, &QEventLoop::quit);
    if (m_running)
        loop.exec();
}

void BackupJob::done()
{
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_running = false;
    emit finished(m_ok, m_error);
}

} // namespace velmo::backup
