#pragma once
// Every key of Velmo.conf in one table: the key, its default as the file
// would hold it (what a missing key reads as), how the README states that
// default where the value alone would mislead or must not be shown, and what
// the key means. InstallSettings takes its keys and defaults from here, and
// tst_settings holds the README's table of keys to this one, row by row, so
// that the two cannot drift apart.
#include <array>
#include <string_view>

namespace velmo
{

struct SettingKey {
    std::string_view key;   // Section/Name
    std::string_view value; // the default, as the file would hold it (UTF-8); empty: none
    // The README's words for the default where the value alone would mislead
    // (a place worked out at run time) or must not be shown (a secret); empty:
    // the value itself, or "empty".
    std::string_view defaultText;
    std::string_view meaning; // the README's words (Markdown, UTF-8)
};

// In the order of the README's table.
inline constexpr std::array kSettingKeys = {
    SettingKey{"Database/Engine", "sqlite", "", "`sqlite` or `postgresql`"},
    SettingKey{"Database/Password", "!*^5tqRwZe(+mPaV~=", "the delivered password",
               "the SQLite file's key, or the PostgreSQL password"},
    SettingKey{"Database/SqlitePath", "", "`Data/Adata.db` beside the programs (installed: `/var/lib/velmo/Data/Adata.db`)",
               "another SQLite file (a relative path starts at the programs' folder; installed: at `/var/lib/velmo`)"},
    SettingKey{"Database/Host", "127.0.0.1", "", "the PostgreSQL server's address"},
    SettingKey{"Database/Port", "5432", "", "the PostgreSQL server's port"},
    SettingKey{"Database/Name", "velmo", "", "the database on the PostgreSQL server"},
    SettingKey{"Database/User", "velmo", "", "the PostgreSQL user the programs log in as"},
    SettingKey{"Database/CacheMB", "64", "",
               "SQLite's page cache of each connection, in MB (large databases count and search faster with a cache that "
               "holds their indexes)"},
    SettingKey{"Login/XorKey", "5A3C9E1F7B2D4A68", "the delivered key",
               "16 hex digits: the key of passwords scrambled by the old program"},
    SettingKey{"Login/PresetPassword", "", "", "text pre-filled in the login's password box"},
    SettingKey{"Client/WebAddress", "", "", "the product web page (none set: the web icon says so)"},
    SettingKey{"Client/ShortcutDescription", "Velmo心理档案管理系统2.0", "", "the launchers' comment"},
    SettingKey{"Client/LockMinutes", "10", "",
               "minutes without keyboard or mouse input before every window of the client is covered by the lock screen, "
               "which only the logged-in operator's password opens (the main window's 锁定 locks at once); `0` turns the "
               "automatic lock off"},
    SettingKey{"Client/LockAttempts", "5", "",
               "wrong passwords at the lock screen before the session ends through the program's exit (its questions "
               "about unsaved records first; \"取消\" there keeps the lock)"},
    SettingKey{"Print/Printer", "", "the system default", "printer name"},
    SettingKey{"Print/PdfFile", "", "", "print into this PDF file instead of a printer"},
    SettingKey{"Print/LibreOffice", "", "`soffice` found on `PATH`",
               "the `soffice` that prints and exports PDF; `none`: the generator's own page renderer"},
    SettingKey{"Backup/Folder", "", "`Data/Backup` beside the database (PostgreSQL: beside the programs)",
               "where backups are kept (put it on another disk; a relative path starts at the programs' folder; "
               "installed: at `/var/lib/velmo`)"},
    SettingKey{"Backup/Keep", "30", "", "verified backups kept; older ones go once a newer one is verified"},
    SettingKey{"Backup/IntervalHours", "24", "",
               "leaving the client backs up first when the newest verified backup is older; `0` turns it off"},
    SettingKey{"Audit/KeyFile", "", "none: entries without a MAC",
               "a file (16 bytes or more) readable only by the practice's users: the key of the MAC each new log entry "
               "carries, so that the log's chain cannot be recomputed without it; give every desk the same file (a "
               "relative path starts at the programs' folder)"},
};

// The row of a key; a key that is not in the table does not compile.
consteval const SettingKey &settingKey(std::string_view key)
{
    for (const SettingKey &k : kSettingKeys)
        if (k.key == key)
            return k;
    throw "not a key of Velmo.conf";
}

// The default of a numeric key, as a number; a default that is not one does
// not compile.
consteval int settingNumber(std::string_view key)
{
    const std::string_view digits = settingKey(key).value;
    if (digits.empty())
        throw "no default number";
    int v = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            throw "not a number";
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace velmo
