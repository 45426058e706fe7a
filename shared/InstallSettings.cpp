#include "shared/InstallSettings.h"

#include "shared/Layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <optional>

namespace velmo
{
namespace
{
std::optional<InstallSettings> g_current;
} // namespace

QString InstallSettings::filePath()
{
    const QByteArray env = qgetenv("VELMO_CONF");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return Layout::current().settingsFile;
}

InstallSettings InstallSettings::load(const QString &path)
{
    InstallSettings s;
    QFile probe(path);
    if (probe.exists() && !probe.open(QIODevice::ReadOnly))
        s.readError = QStringLiteral("无法读取安装设置文件 %1，请联系管理员为您开通使用权限").arg(path);
    QSettings f(path, QSettings::IniFormat);
    const QString engine = f.value(QStringLiteral("Database/Engine"), QStringLiteral("sqlite")).toString().trimmed().toLower();
    s.engine =
        (engine == QLatin1String("postgresql") || engine == QLatin1String("postgres")) ? Engine::PostgreSQL : Engine::SQLite;
    s.databasePassword = f.value(QStringLiteral("Database/Password"), s.databasePassword).toString();
    s.sqlitePath = f.value(QStringLiteral("Database/SqlitePath"), s.sqlitePath).toString();
    s.pgHost = f.value(QStringLiteral("Database/Host"), s.pgHost).toString();
    s.pgPort = f.value(QStringLiteral("Database/Port"), s.pgPort).toInt();
    s.pgDatabase = f.value(QStringLiteral("Database/Name"), s.pgDatabase).toString();
    s.pgUser = f.value(QStringLiteral("Database/User"), s.pgUser).toString();
    const QByteArray key = QByteArray::fromHex(f.value(QStringLiteral("Login/XorKey")).toByteArray());
    if (key.size() == 8)
        s.xorKey = key;
    s.presetPassword = f.value(QStringLiteral("Login/PresetPassword"), s.presetPassword).toString();
    s.webAddress = f.value(QStringLiteral("Client/WebAddress"), s.webAddress).toString();
    s.shortcutDescription = f.value(QStringLiteral("Client/ShortcutDescription"), s.shortcutDescription).toString();
    s.printerName = f.value(QStringLiteral("Print/Printer"), s.printerName).toString();
    s.printPdfFile = f.value(QStringLiteral("Print/PdfFile"), s.printPdfFile).toString();
    s.officeProgram = f.value(QStringLiteral("Print/LibreOffice"), s.officeProgram).toString();
    s.backupFolder = f.value(QStringLiteral("Backup/Folder"), s.backupFolder).toString();
    // A number that does not read as one keeps the default rather than
    // turning into 0, which would remove backups or stop them.
    const auto number = [&f](const QString &key, int fallback, int least) {
        bool ok = false;
        const int v = f.value(key).toString().trimmed().toInt(&ok);
        return ok && v >= least ? v : fallback;
    };
    s.backupKeep = number(QStringLiteral("Backup/Keep"), s.backupKeep, 1);
    s.backupIntervalHours = number(QStringLiteral("Backup/IntervalHours"), s.backupIntervalHours, 0);
    s.cacheMB = number(QStringLiteral("Database/CacheMB"), s.cacheMB, 1);
    s.lockMinutes = number(QStringLiteral("Client/LockMinutes"), s.lockMinutes, 0);
    s.lockAttempts = number(QStringLiteral("Client/LockAttempts"), s.lockAttempts, 1);
    s.auditKeyFile = f.value(QStringLiteral("Audit/KeyFile"), s.auditKeyFile).toString().trimmed();
    return s;
}

const InstallSettings &InstallSettings::current()
{
    if (!g_current)
        g_current = load();
    return *g_current;
}

void InstallSettings::setCurrent(const InstallSettings &s)
{
    g_current = s;
}

ConnectionSettings InstallSettings::connectionSettings() const
{
    return connectionSettings(Layout::current());
}

ConnectionSettings InstallSettings::connectionSettings(const Layout &layout) const
{
    ConnectionSettings dbSettings;
    dbSettings.engine = engine;
    dbSettings.password = databasePassword;
    dbSettings.sqlitePath =
        sqlitePath.isEmpty() ? QDir(layout.dataFolder).filePath(QStringLiteral("Adata.db")) : layout.resolve(sqlitePath);
    dbSettings.host = pgHost;
    dbSettings.port = pgPort;
    dbSettings.database = pgDatabase;
    dbSettings.user = pgUser;
    dbSettings.cacheMB = cacheMB;
    return dbSettings;
}

QString InstallSettings::backupDirectory() const
{
    return backupDirectory(Layout::current());
}

QString InstallSettings::backupDirectory(const Layout &layout) const
{
    if (!backupFolder.isEmpty())
        return layout.resolve(backupFolder);
    // Beside the database: Data/Backup for the delivered file. A server
    // database has no folder of ours, so its backups go where this copy keeps
    // its data.
    if (engine == Engine::SQLite)
        return QFileInfo(connectionSettings(layout).sqlitePath).absoluteDir().filePath(QStringLiteral("Backup"));
    return QDir(layout.dataFolder).filePath(QStringLiteral("Backup"));
}

QString InstallSettings::auditKeyPath() const
{
    if (auditKeyFile.isEmpty())
        return {};
    // Relative, like every other path of these settings, to the layout's home.
    return Layout::current().resolve(auditKeyFile);
}

} // namespace velmo
