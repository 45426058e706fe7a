#pragma once
// The backup window (数据备份与恢复): the list of backups in the backup
// folder, "立即备份", "恢复所选备份" and "打开备份文件夹". The work runs on
// a thread of its own, so the window stays responsive with its progress bar.
#include "shared/Db.h"
#include "shared/backup/Backup.h"
#include "shared/backup/BackupJob.h"

#include <QDialog>
#include <functional>

#include <memory>

namespace velmo::backup
{
class BackupJob;
}
namespace Ui
{
class THShuJuBeiFen;
}

class THShuJuBeiFen : public QDialog
{
    Q_OBJECT
  public:
    // Works on the data module's database with the installation's backup settings.
    explicit THShuJuBeiFen(QWidget *parent = nullptr);
    ~THShuJuBeiFen() override;

    void LiJiBeiFenClick();
    void HuiFuClick();
    void DaKaiWenJianJiaClick();
    // Reads the folder again.
    void refreshList();

    // Asked once a restore is confirmed, before anything changes: the
    // opener closes what works on the database. False cancels the restore.
    std::function<bool()> beforeRestore;

    // A backup or restore is running.
    bool isBusy() const;
    // A restore replaced the database: the program goes back to the login.
    bool restoredDatabase() const { return m_restored; }

  public slots:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent *e) override;

  private:
    using Done = std::function<void()>;
    // onFailure gets the job's error before the user is told.
    using Failed = std::function<void(const QString &error)>;
    void run(const QString &what, velmo::backup::BackupJob::Work work, const Done &onSuccess, const Failed &onFailure);
    void setBusy(bool busy, const QString &what = QString());
    void finishRestore(bool currentMayBeDamaged);

    // The controls, laid out in YShuJuBeiFen.ui: the list ListView1, the
    // buttons LiJiBeiFen 立即备份, HuiFu 恢复所选备份 and DaKaiWenJianJia
    // 打开备份文件夹, the progress bar JinDu and the status line ZhuangTai.
    std::unique_ptr<Ui::THShuJuBeiFen> ui;

    velmo::ConnectionSettings m_dbSettings;
    velmo::backup::Settings m_settings;
    QList<velmo::backup::Entry> m_entries;
    velmo::backup::BackupJob *m_job = nullptr;
    velmo::backup::Entry m_chosen;
    velmo::backup::Entry m_made;
    qint64 m_restoredRecords = 0;
    bool m_restored = false;
};
