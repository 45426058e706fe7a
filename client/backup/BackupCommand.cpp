#include "backup/BackupCommand.h"

#include "backup/BackupAudit.h"

#include "shared/InstallSettings.h"
#include "shared/backup/Backup.h"
#include "shared/backup/BackupTexts.h"

#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <cstring>

namespace velmo
{

bool isBackupCommand(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--backup") == 0)
            return true;
    return false;
}

int runBackupCommand()
{
    const InstallSettings &s = InstallSettings::current();
    try {
        const backup::Entry e = backup::makeBackup(s.connectionSettings(), backup::Settings::from(s), backup::Kind::Scheduled);
        // The backup stands, verified, even when its entry cannot be
        // written; but a backup the log does not know of is no success.
        QString why;
        if (!backupaudit::write(nullptr, false, backupaudit::made(e), &why)) {
            std::fprintf(stderr, "%s\n", backupaudit::notLoggedLine(e.path, why).toUtf8().constData());
            return 2;
        }
        // UTF-8 whatever the locale: a timer job often runs with none.
        std::printf("%s %s\n", backup::texts::succeeded(e.records).toUtf8().constData(), e.path.toUtf8().constData());
        return 0;
    } catch (const DbError &e) {
        // One line, whatever the engine's text held.
        QString why = e.message();
        why.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\r'), QLatin1Char(' '));
        why.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::fprintf(stderr, "%s\n", backup::texts::failed(why).toUtf8().constData());
        // Without a database there is no log to write into, and opening
        // one would create it.
        if (s.engine == Engine::SQLite && !QFileInfo(s.connectionSettings().sqlitePath).isFile())
            return 1;
        backupaudit::write(nullptr, false, backupaudit::failed(backup::Kind::Scheduled, why));
        return 1;
    }
}

} // namespace velmo
