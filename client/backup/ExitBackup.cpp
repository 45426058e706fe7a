/*
 * Runs at most one automatic backup per ExitBackup when the program is left, and only with an open
 * database and a store that says one is due. The job's work stores its result in m_made. Progress
 * and the end reach the exit screen as note signals. The end also writes the log entry and then
 * emits finished.
 */
#include "backup/ExitBackup.h"

#include "backup/BackupAudit.h"

#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/TextFormat.h"
#include "shared/backup/Backup.h"
#include "shared/backup/BackupJob.h"
#include "shared/backup/BackupTexts.h"

using namespace velmo;
using namespace velmo::backup;

ExitBackup::ExitBackup(QObject *parent) : QObject(parent) {}

bool ExitBackup::isRunning() const
{
    return m_job && m_job->isRunning();
}

bool ExitBackup::startIfDue()
{
    // Once per leaving; without a database there is nothing to keep.
    if (m_tried || !TData || !TData->isOpen())
        return false;
    // Set before the due check, so any later call returns false even when this one found nothing
    // due.
    m_tried = true;
    // Copies captured by value into the job's work, which runs on the job's thread.
    const ConnectionSettings dbSettings = TData->dbSettings();
    const Settings settings = Settings::from(InstallSettings::current());
    if (!Store(settings.folder, dbSettings.engine).automaticDue(settings.intervalHours, Clock::now()))
        return false;
    m_job = new BackupJob(
        [this, dbSettings, settings](const Progress &p) { m_made = makeBackup(dbSettings, settings, Kind::Automatic, p); }, this);
    connect(m_job, &BackupJob::progress, this, [this](int percent) {
        // A negative percent means no measure yet, so the note shows no number.
        emit note(percent < 0 ? QStringLiteral("正在自动备份数据，请稍候…")
                              : QStringLiteral("正在自动备份数据，请稍候…%1%").arg(percent),
                  false);
    });
    connect(m_job, &BackupJob::finished, this, [this](bool ok, const QString &error) {
        QString why;
        const bool logged = backupaudit::write(
            nullptr, false, ok ? backupaudit::made(m_made) : backupaudit::failed(Kind::Automatic, error), &why);
        // A backup that stands but lacks its log entry is still reported as a problem.
        if (ok && !logged)
            emit note(backupaudit::notLogged(false, why).replace(QLatin1Char('\r'), QLatin1Char('\n')), true);
        else if (ok)
            emit note(QStringLiteral("自动备份已完成，共 %1 条咨询档案。").arg(m_made.records), false);
        else
            emit note(BackupError::Reason(m_job->reason()) == BackupError::Reason::Damaged ? error : texts::failed(error), true);
        emit finished(ok);
    });
    emit note(QStringLiteral("正在自动备份数据，请稍候…"), false);
    m_job->start();
    return true;
}
