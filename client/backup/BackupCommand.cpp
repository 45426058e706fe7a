#include "backup/BackupCommand.h"

#include "shared/InstallSettings.h"
#include "shared/backup/Backup.h"
#include "shared/backup/BackupTexts.h"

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
        // UTF-8 whatever the locale: a timer job often runs with none.
        std::printf("%s %s\n", backup::texts::succeeded(e.records).toUtf8().constData(), e.path.toUtf8().constData());
        return 0;
    } catch (const DbError &e) {
        // One line, whatever the engine's text held.
        QString why = e.message();
        why.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::fprintf(stderr, "%s\n", backup::texts::failed(why).toUtf8().constData());
        return 1;
    }
}

} // namespace velmo
