#pragma once
// A backup or restore on a thread of its own, with its own database
// handles, so the window that started it stays responsive.
#include "shared/backup/Progress.h"

#include <QObject>
#include <QString>

class QThread;

namespace velmo::backup
{

class BackupJob : public QObject
{
    Q_OBJECT
  public:
    // The work throws DbError (or BackupError) when it fails.
    using Work = std::function<void(const Progress &)>;
    explicit BackupJob(Work work, QObject *parent = nullptr);
    // Waits for a running job: its files must not be left half written.
    ~BackupJob() override;

    void start();
    bool isRunning() const { return m_running; }
    // Blocks until the job is done, delivering its signals.
    void wait();
    bool succeeded() const { return m_ok; }
    QString error() const { return m_error; }
    int reason() const { return m_reason; }

  signals:
    // In percent; -1 while the work has no measure.
    void progress(int percent);
    void finished(bool ok, const QString &error);

  private:
    void done();

    Work m_work;
    QThread *m_thread = nullptr;
    bool m_running = false;
    bool m_ok = false;
    QString m_error;
    int m_reason = 0;
    int m_lastPercent = -2;
};

} // namespace velmo::backup
