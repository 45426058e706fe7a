#pragma once
// The installation settings: one file (Velmo.conf) read by both programs,
// beside the executables or where an installed copy keeps it (Layout.h).
// A missing file or key means the default.
#include "shared/Db.h"
#include "shared/InstallSettingsTable.h"

#include <QByteArray>
#include <QString>

namespace velmo
{

struct Layout;

// The defaults below come from the table of keys (InstallSettingsTable.h).
struct InstallSettings {
    // Database
    Engine engine = engineNamed(text(settingKey("Database/Engine")));
    QString databasePassword = text(settingKey("Database/Password"));
    // Empty: Adata.db in the layout's data folder; relative: from the layout's home.
    QString sqlitePath = text(settingKey("Database/SqlitePath"));
    QString pgHost = text(settingKey("Database/Host"));
    int pgPort = settingNumber("Database/Port");
    QString pgDatabase = text(settingKey("Database/Name"));
    QString pgUser = text(settingKey("Database/User"));
    // SQLite's page cache per connection; the default 2 MB makes large lists read the disk.
    int cacheMB = settingNumber("Database/CacheMB");
    // Login
    // 8 bytes, for reading old scrambled passwords.
    QByteArray xorKey = QByteArray::fromHex(bytes(settingKey("Login/XorKey")));
    QString presetPassword = text(settingKey("Login/PresetPassword")); // pre-filled password box
    // Client
    QString webAddress = text(settingKey("Client/WebAddress")); // the product web page; empty: none set
    QString shortcutDescription = text(settingKey("Client/ShortcutDescription"));
    // Minutes without input before the client locks its windows; 0: never.
    int lockMinutes = settingNumber("Client/LockMinutes");
    // Wrong passwords at the lock screen before the session ends.
    int lockAttempts = settingNumber("Client/LockAttempts");
    // Printing (generator)
    QString printerName = text(settingKey("Print/Printer"));  // empty: the system's default printer
    QString printPdfFile = text(settingKey("Print/PdfFile")); // set: print into this PDF file instead of a printer
    // LibreOffice's soffice; empty: found on PATH; "none": never used.
    QString officeProgram = text(settingKey("Print/LibreOffice"));
    // Backups
    // Empty: Data/Backup beside the database; relative: from the layout's home.
    QString backupFolder = text(settingKey("Backup/Folder"));
    // Good backups kept; older ones go once a newer one is verified.
    int backupKeep = settingNumber("Backup/Keep");
    // Leaving the program backs up when the newest is older; 0: never.
    int backupIntervalHours = settingNumber("Backup/IntervalHours");
    // Audit log
    // The key of the log's MACs, readable by the practice only; empty: entries without one.
    QString auditKeyFile = text(settingKey("Audit/KeyFile"));

    // Set when the file is there but this user may not read it (an
    // installed copy's settings are for the practice's group only): the
    // defaults above are then no installation's settings at all.
    QString readError;

    // Where the file is: $VELMO_CONF when set, else the layout's Velmo.conf.
    static QString filePath();
    static InstallSettings load(const QString &path = filePath());
    // The settings in force for this process (loaded once; tests may replace them).
    static const InstallSettings &current();
    static void setCurrent(const InstallSettings &s);

    // For the running program's layout, or for another one (tests).
    ConnectionSettings connectionSettings() const;
    ConnectionSettings connectionSettings(const Layout &layout) const;
    // The folder the backups go to, absolute.
    QString backupDirectory() const;
    // The audit key file, absolute; empty when none is set.
    QString auditKeyPath() const;
    QString backupDirectory(const Layout &layout) const;

    // "postgresql" (or "postgres") in any case and blanks: the server; anything else: SQLite.
    static Engine engineNamed(const QString &name);
    // A row's default as bytes and as text.
    static QByteArray bytes(const SettingKey &k) { return QByteArray(k.value.data(), qsizetype(k.value.size())); }
    static QString text(const SettingKey &k) { return QString::fromUtf8(bytes(k)); }
};

} // namespace velmo
