#pragma once
// What the log keeps of a generator job: the records it printed, previewed
// or exported (an export with its file), and how the job ended. Written
// once, in one transaction, when the job ends; the operator is the one the
// client named in the job's settings.
#include "BatchExport.h"
#include "shared/audit/AuditLog.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tessaro
{

class JobLog
{
  public:
    // `number` is the record of a one-record job, empty for a batch.
    void begin(const QString &code, const QString &number);
    void setNumber(const QString &number) { m_number = number; }
    // One record done by this job.
    void done(velmo::audit::Event e, const QString &number, const QString &detail);
    // The records of a batch: each exported with the file written for it, or
    // failed with its reason. A number with no stored record was skipped and
    // is left out.
    void batchDone(const QStringList &numbers, const BatchOutcome &outcome);
    // Writes the records done and the end ("完成", "已取消", "失败：…");
    // later calls do nothing. Nothing is written for a job never begun.
    void end(const QString &how);
    bool ended() const { return m_ended; }

  private:
    struct Done {
        velmo::audit::Event event;
        QString number, detail;
        bool onlyIfStored = false;
    };
    QString m_code, m_number;
    QList<Done> m_done;
    bool m_begun = false;
    bool m_ended = false;
};

} // namespace tessaro
