#pragma once
// The installation settings: one file (Velmo.conf) read by both programs,
// beside the executables or where an installed copy keeps it (Layout.h).
// A missing file or key means the default.
#include "shared/Db.h"

#include <QByteArray>
#include <QString>

namespace velmo
{

struct Layout;

struct InstallSettings {
    // Database
    Engine engine = Engine::SQLite;
    QString databasePassword = QStringLiteral("!*^5tqRwZe(+mPaV~=");
    QString sqlitePath; // empty: Adata.db in the layout's data folder; relative: from the layout's home
    QString pgHost = QStringLiteral("127.0.0.1");
    int pgPort = 5432;
    QString pgDatabase = QStringLiteral("velmo");
    QString pgUser = QStringLiteral("velmo");
    int cacheMB = 64; // SQLite's page cache per connection; the default 2 MB makes large lists read the disk
    // Login
    QByteArray xorKey = QByteArray::fromHex("5A3C9E1F7B2D4A68"); // 8 bytes, for reading old scrambled passwords
    QString presetPassword;                                      // pre-filled password box; empty by default
    // Client
    QString webAddress; // the product web page; empty: none set
    QString shortcutDescription = QStringLiteral("Velmo心理档案管理系统2.0");
    int lockMinutes = 10; // minutes without input before the client locks its windows; 0: never
    int lockAttempts = 5; // wrong passwords at the lock screen before the session ends
    // Printing (generator)
    QString printerName;   // empty: the system's default printer
    QString printPdfFile;  // set: print into this PDF file instead of a printer
    QString officeProgram; // LibreOffice's soffice; empty: found on PATH; "none": never used
    // Backups
    QString backupFolder;         // empty: Data/Backup beside the database; relative: from the layout's home
    int backupKeep = 30;          // good backups kept; older ones go once a newer one is verified
    int backupIntervalHours = 24; // leaving the program backs up when the newest is older; 0: never
    // Audit log
    QString auditKeyFile; // the key of the log's MACs, readable by the practice only; empty: entries without one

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
};

} // namespace velmo
