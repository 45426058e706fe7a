#include "backup/YShuJuBeiFen.h"
#include "ui_YShuJuBeiFen.h"

#include "backup/BackupAudit.h"

#include "art/Art.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/MessageBox.h"
#include "shared/Seams.h"
#include "shared/backup/BackupTexts.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

using namespace velmo;
using namespace velmo::backup;

namespace
{

QString sizeText(qint64 bytes)
{
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
    return QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024.0), 0, 'f', 1);
}

} // namespace

THShuJuBeiFen::THShuJuBeiFen(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::THShuJuBeiFen>())
{
    // The font is chosen from those installed: a form cannot name it.
    setFont(art::uiFont(14));
    if (TData)
        m_dbSettings = TData->dbSettings();
    m_settings = Settings::from(InstallSettings::current());
    if (TData) {
        // A restore that was stopped (power lost, program killed) left the
        // database whole; what it left beside it goes now.
        try {
            recover(m_dbSettings, m_settings);
        } catch (const DbError &) {
            // The server out of reach: the list below says the rest.
        }
    }

    ui->setupUi(this);
    // The header is painted, and a form has no section widths.
    auto *header = new art::PictureBox(
        [](QPainter &p, const QRect &r) { art::paintDialogHeader(p, r, QStringLiteral("数据备份与恢复"), art::Icon::Backup); },
        this);
    header->setObjectName(QStringLiteral("Image1"));
    header->setFixedHeight(64);
    ui->outer->insertWidget(0, header);
    for (const auto &[column, width] : {std::pair{0, 190}, {1, 100}, {2, 100}, {3, 90}})
        ui->ListView1->setColumnWidth(column, width);
    ui->WenJianJia->setText(QStringLiteral("备份文件夹：%1").arg(m_settings.folder));

    connect(ui->LiJiBeiFen, &QPushButton::clicked, this, &THShuJuBeiFen::LiJiBeiFenClick);
    connect(ui->HuiFu, &QPushButton::clicked, this, &THShuJuBeiFen::HuiFuClick);
    connect(ui->DaKaiWenJianJia, &QPushButton::clicked, this, &THShuJuBeiFen::DaKaiWenJianJiaClick);

    refreshList();
}

THShuJuBeiFen::~THShuJuBeiFen() = default;

bool THShuJuBeiFen::isBusy() const
{
    return m_job && m_job->isRunning();
}

void THShuJuBeiFen::refreshList()
{
    m_entries = Store(m_settings.folder, m_dbSettings.engine).list();
    ui->ListView1->clear();
    for (const Entry &e : m_entries) {
        auto *item = new QTreeWidgetItem(ui->ListView1);
        item->setText(0, e.created.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        item->setText(1, sizeText(e.size));
        item->setText(2, e.records >= 0 ? QString::number(e.records) : QStringLiteral("—"));
        item->setText(3, e.verified ? QStringLiteral("已验证") : QStringLiteral("未验证"));
        item->setText(4, e.verified ? kindText(e.kind) : QString());
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(0, e.path);
        if (!e.verified)
            item->setForeground(3, QColor(0xc0392b));
    }
    if (ui->ListView1->topLevelItemCount() > 0)
        ui->ListView1->setCurrentItem(ui->ListView1->topLevelItem(0));
    ui->ZhuangTai->setText(m_entries.isEmpty() ? QStringLiteral("还没有备份。")
                                               : QStringLiteral("共 %1 个备份。").arg(m_entries.size()));
}

void THShuJuBeiFen::setBusy(bool busy, const QString &what)
{
    ui->LiJiBeiFen->setEnabled(!busy);
    ui->HuiFu->setEnabled(!busy);
    ui->JinDu->setVisible(busy);
    ui->JinDu->setRange(0, 100);
    ui->JinDu->setValue(0);
    if (busy)
        ui->ZhuangTai->setText(what);
}

void THShuJuBeiFen::run(const QString &what, BackupJob::Work work, const Done &onSuccess, const Failed &onFailure)
{
    // An earlier job may be the one whose end led here.
    if (m_job)
        m_job->deleteLater();
    m_job = new BackupJob(std::move(work), this);
    connect(m_job, &BackupJob::progress, this, [this](int percent) {
        // Without a measure the bar just shows that work is going on.
        if (percent < 0) {
            ui->JinDu->setRange(0, 0);
        } else {
            ui->JinDu->setRange(0, 100);
            ui->JinDu->setValue(percent);
        }
    });
    connect(m_job, &BackupJob::finished, this, [this, onSuccess, onFailure](bool ok, const QString &error) {
        setBusy(false);
        refreshList();
        if (ok) {
            onSuccess();
            return;
        }
        // A refused or failed restore leaves the old database: reopen it.
        if (TData && !TData->isOpen())
            TData->open(m_dbSettings);
        onFailure(error);
        const auto reason = BackupError::Reason(m_job->reason());
        if (reason == BackupError::Reason::Damaged && m_chosen.path.isEmpty()) {
            Msg::warn(this, error);
        } else if (reason == BackupError::Reason::Damaged) {
            // Restoring is what a damaged database needs most: ask, then set it aside.
            if (Msg::ask(this, texts::restoreDamagedQuestion(), MsgIcon::Warning))
                finishRestore(true);
            else
                m_chosen = Entry();
        } else {
            Msg::warn(this, m_chosen.path.isEmpty() ? texts::failed(error) : error);
            m_chosen = Entry();
        }
    });
    setBusy(true, what);
    m_job->start();
}

void THShuJuBeiFen::LiJiBeiFenClick()
{
    if (isBusy())
        return;
    m_chosen = Entry();
    run(
        QStringLiteral("正在备份，请稍候…"),
        [this, dbSettings = m_dbSettings, settings = m_settings](const Progress &p) {
            m_made = makeBackup(dbSettings, settings, Kind::Manual, p);
        },
        [this] {
            backupaudit::write(this, false, backupaudit::made(m_made));
            Msg::info(this, texts::succeeded(m_made.records));
        },
        [this](const QString &error) { backupaudit::write(this, false, backupaudit::failed(Kind::Manual, error)); });
}

void THShuJuBeiFen::HuiFuClick()
{
    if (isBusy())
        return;
    QTreeWidgetItem *item = ui->ListView1->currentItem();
    const int row = item ? ui->ListView1->indexOfTopLevelItem(item) : -1;
    if (row < 0 || row >= m_entries.size()) {
        Msg::warn(this, texts::chooseFirst());
        return;
    }
    m_chosen = m_entries.at(row);
    const QString path = m_chosen.path;
    // The backup is checked again first; only a sound one is offered.
    run(
        QStringLiteral("正在校验所选备份，请稍候…"),
        [this, dbSettings = m_dbSettings, path](const Progress &p) {
            if (p)
                p(0, 0);
            m_chosen = inspect(dbSettings, path, p);
        },
        [this] {
            if (!Msg::ask(this, texts::restoreQuestion(m_chosen.created, m_chosen.records)) ||
                (beforeRestore && !beforeRestore())) {
                m_chosen = Entry();
                ui->ZhuangTai->setText(QStringLiteral("已取消恢复，数据库未作改动。"));
                return;
            }
            finishRestore(false);
        },
        [this, path](const QString &error) { backupaudit::write(this, true, backupaudit::restoreFailed(path, error)); });
}

void THShuJuBeiFen::finishRestore(bool currentMayBeDamaged)
{
    // The program's own connection steps aside while the database is
    // replaced, and comes back through the usual opening (and migration).
    if (TData)
        TData->close();
    run(
        QStringLiteral("正在恢复，请稍候…"),
        [this, dbSettings = m_dbSettings, settings = m_settings, chosen = m_chosen, currentMayBeDamaged](const Progress &p) {
            m_restoredRecords = restore(dbSettings, settings, chosen, currentMayBeDamaged, p);
        },
        [this] {
            m_restored = true;
            const Entry from = m_chosen;
            m_chosen = Entry();
            if (TData)
                TData->open(m_dbSettings);
            // Into the log of the database now in use, so its chain goes on
            // from the backup's last entry and says where it came from.
            backupaudit::write(this, true, backupaudit::restored(from, m_restoredRecords));
            Msg::info(this, texts::restored(m_restoredRecords));
            accept();
        },
        [this, path = m_chosen.path](const QString &error) {
            backupaudit::write(this, true, backupaudit::restoreFailed(path, error));
        });
}

void THShuJuBeiFen::DaKaiWenJianJiaClick()
{
    try {
        Store(m_settings.folder, m_dbSettings.engine).ensureFolder();
    } catch (const DbError &e) {
        Msg::warn(this, e.message());
        return;
    }
    // Where no file manager is registered, the path is the help we can give.
    if (!Shell::openFile(m_settings.folder))
        Msg::warn(
            this,
            QStringLiteral("无法打开备份文件夹，请在文件管理器中打开：%1").arg(QDir::toNativeSeparators(m_settings.folder)));
}

void THShuJuBeiFen::reject()
{
    // Half a backup is no backup: the window stays until the work is done.
    if (isBusy())
        return;
    QDialog::reject();
}

void THShuJuBeiFen::closeEvent(QCloseEvent *e)
{
    if (isBusy()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}
