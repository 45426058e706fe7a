#include "shared/DataModule.h"

#include "shared/DbFileModes.h"
#include "shared/InstallSettings.h"
#include "shared/MessageBox.h"
#include "shared/Schema.h"
#include "shared/backup/Backup.h"
#include "shared/tables/GenerationTable.h"
#include "shared/tables/RecordIndex.h"

#include <memory>

TTData *TData = nullptr;

TTData::TTData(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("TData"));
}

TTData::~TTData()
{
    if (TData == this)
        TData = nullptr;
}

void TTData::DataModuleCreate()
{
    const velmo::InstallSettings &settings = velmo::InstallSettings::current();
    open(settings.connectionSettings());
    // An unreadable settings file comes first: it is why the database fails.
    QString shown = settings.readError;
    if (!m_openError.isEmpty())
        shown += (shown.isEmpty() ? QString() : QStringLiteral("\n")) + m_openError;
    if (!shown.isEmpty())
        velmo::Msg::error(nullptr, shown);
    const QString modes = velmo::takeFileModeWarning();
    if (!modes.isEmpty())
        velmo::Msg::warn(nullptr, modes);
}

void TTData::open(const velmo::ConnectionSettings &dbSettings)
{
    close();
    m_dbSettings = dbSettings;
    m_openError.clear();
    m_duplicateNumbers.clear();
    try {
        auto conn = velmo::openConnection(dbSettings);
        // Building the search indexes of a large older database takes a
        // while: a progress bar shows itself when it runs longer than a moment.
        const velmo::Msg::Progress progress =
            velmo::Msg::progress(QStringLiteral("正在建立档案搜索索引，请稍候……"), QStringLiteral("IndexProgress"));
        // Older programs refuse a database brought to a newer schema: before
        // it is changed, a verified copy as it stands is the way back.
        const auto beforeUpgrade = [&dbSettings](int) {
            try {
                const velmo::Msg::Progress copying = velmo::Msg::progress(
                    QStringLiteral("数据库需要升级，正在进行升级前自动备份，请稍候……"), QStringLiteral("UpgradeBackupProgress"));
                velmo::backup::makeBackup(dbSettings, velmo::backup::Settings::from(velmo::InstallSettings::current()),
                                          velmo::backup::Kind::PreUpgrade, copying);
            } catch (const velmo::DbError &e) {
                throw velmo::DbError(
                    QStringLiteral("数据库需要升级，但升级前的备份未能完成：%1，数据库未作改动。").arg(e.message()));
            }
        };
        m_duplicateNumbers = velmo::ensureSchema(*conn, velmo::kSchemaVersion, progress, beforeUpgrade).duplicateNumbers;
        // Records another program wrote are found by name like any other.
        velmo::RecordIndex::catchUp(*conn, progress);
        // What this desk reads from now on belongs to this generation; a
        // restore elsewhere renews it, and this desk's writes then refuse.
        conn->expectGeneration(velmo::GenerationTable::current(*conn));
        m_conn = std::move(conn);
    } catch (const velmo::DbError &e) {
        m_openError = e.message();
    }
}

std::unique_ptr<velmo::Connection> TTData::openAnother() const
{
    return velmo::openConnection(m_dbSettings);
}

void TTData::close()
{
    m_conn.reset();
}

namespace velmo
{
Connection &db()
{
    if (!TData || !TData->Adata())
        throw DbError(TData && !TData->openError().isEmpty() ? TData->openError() : QStringLiteral("数据库未连接"));
    return *TData->Adata();
}
} // namespace velmo
