#pragma once
// `VelmoClien --backup`: one backup for a timer or cron job, no window.
// Exit code 0 when a verified backup was written; otherwise one line on
// standard error says why, and the code is 1.

namespace velmo
{

bool isBackupCommand(int argc, char **argv);
// Needs a QCoreApplication.
int runBackupCommand();

} // namespace velmo
