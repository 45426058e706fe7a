/*
 * Reads Velmo.conf into InstallSettings, which starts from the table's defaults and overwrites a
 * member only where the file gives a usable value. current() loads once into g_current and hands
 * out that object until setCurrent() replaces it. Paths from the file are made absolute against a
 * Layout (the running program's unless one is passed) to give the connection settings, the backup
 * folder and the audit key path.
 */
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
// Empty until the first current() or setCurrent(); from then on it holds the settings for the rest
// of the process.
std::optional<InstallSettings> g_current;
} // namespace

QString InstallSettings::filePath()
{
    // An empty variable counts as unset.
    const QByteArray env = qgetenv("VELMO_CONF");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return Layout::current().settingsFile;
}

InstallSettings InstallSettings::load(const QString &path)
{
    InstallSettings s;
    QFile probe(path);
    // A missing file is no error: QSettings reads nothing and every default stands. Only a file
    // that exists but cannot be opened sets readError, and loading still goes on with the
    // defaults.
    if (probe.exists() && !probe.open(QIODevice::ReadOnly))
        s.readError = QStringLiteral("无法读取安装设置文件 %1，请联系管理员为您开通使用权限").arg(path);
    QSettings f(path, QSettings::IniFormat);
    // A missing key keeps the default its row gives (the members' initial values).
    const auto name = [](const SettingKey &k) { return QLatin1StringView(k.key.data(), qsizetype(k.key.size())); };
    const auto read = [&](const SettingKey &k, const QString &fallback) { return f.value(name(k), fallback).toString(); };
    const SettingKey &engine = settingKey("Database/Engine");
    // A name that is not the server's gives SQLite, so a misspelt engine silently means the
    // embedded file.
    s.engine = engineNamed(read(engine, text(engine)));
    s.databasePassword = read(settingKey("Database/Password"), s.databasePassword);
    s.sqlitePath = read(settingKey("Database/SqlitePath"), s.sqlitePath);
    s.pgHost = read(settingKey("Database/Host"), s.pgHost);
    s.pgPort = f.value(name(settingKey("Database/Port")), s.pgPort).toInt();
    s.pgDatabase = read(settingKey("Database/Name"), s.pgDatabase);
    s.pgUser = read(settingKey("Database/User"), s.pgUser);
    // Kept only when the hex gives exactly 8 bytes; a missing key (0 bytes) or any other length
    // keeps the default.
    const QByteArray key = QByteArray::fromHex(f.value(name(settingKey("Login/XorKey"))).toByteArray());
    if (key.size() == 8)
        s.xorKey = key;
    s.presetPassword = read(settingKey("Login/PresetPassword"), s.presetPassword);
    s.webAddress = read(settingKey("Client/WebAddress"), s.webAddress);
    s.shortcutDescription = read(settingKey("Client/ShortcutDescription"), s.shortcutDescription);
    s.printerName = read(settingKey("Print/Printer"), s.printerName);
    s.printPdfFile = read(settingKey("Print/PdfFile"), s.printPdfFile);
    s.officeProgram = read(settingKey("Print/LibreOffice"), s.officeProgram);
    s.backupFolder = read(settingKey("Backup/Folder"), s.backupFolder);
    // A number that does not read as one keeps the default rather than
    // turning into 0, which would remove backups or stop them.
    const auto number = [&](const SettingKey &k, int fallback, int least) {
        bool ok = false;
        // Trimmed, so " 12 " reads as 12. With Backup/Keep=0, below its least of 1, the default
        // stays; Backup/IntervalHours=0 is allowed and turns automatic backups off; "abc" fails
        // toInt and keeps the default.
        const int v = f.value(name(k)).toString().trimmed().toInt(&ok);
        return ok && v >= least ? v : fallback;
    };
    s.backupKeep = number(settingKey("Backup/Keep"), s.backupKeep, 1);
    s.backupIntervalHours = number(settingKey("Backup/IntervalHours"), s.backupIntervalHours, 0);
    s.cacheMB = number(settingKey("Database/CacheMB"), s.cacheMB, 1);
    s.lockMinutes = number(settingKey("Client/LockMinutes"), s.lockMinutes, 0);
    s.lockAttempts = number(settingKey("Client/LockAttempts"), s.lockAttempts, 1);
    // Trimmed so that a value of blanks alone counts as no key file.
    s.auditKeyFile = read(settingKey("Audit/KeyFile"), s.auditKeyFile).trimmed();
    return s;
}

Engine InstallSettings::engineNamed(const QString &name)
{
    // "  PostgreSQL " gives the server; "pg" gives SQLite.
    const QString engine = name.trimmed().toLower();
    return (engine == QLatin1String("postgresql") || engine == QLatin1String("postgres")) ? Engine::PostgreSQL : Engine::SQLite;
}

const InstallSettings &InstallSettings::current()
{
    // Later calls return this same object, so a file changed after the first call is not read
    // again.
    if (!g_current)
        g_current = load();
    return *g_current;
}

void InstallSettings::setCurrent(const InstallSettings &s)
{
    // Assigns into the held object, so references earlier returned by current() see the new
    // values.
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
    // Empty means Adata.db in the layout's data folder; a relative path starts at layout.home.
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
    // With home /var/lib/velmo, a folder "Backups" gives /var/lib/velmo/Backups.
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
    // Empty stays empty rather than resolving to home itself.
    if (auditKeyFile.isEmpty())
        return {};
    // Relative, like every other path of these settings, to the layout's home.
    return Layout::current().resolve(auditKeyFile);
}

} // namespace velmo
