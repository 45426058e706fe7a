#pragma once
// `VelmoClien --backup`: one backup for a timer or cron job, no window.
// Exit code 0 when a verified backup was written and its entry is in the
// log; otherwise one line on standard error says why, and the code is 1
// (no backup) or 2 (the backup was written and verified and stays, but its
// entry could not be written to the log).

namespace velmo
{

bool isBackupCommand(int argc, char **argv);
// Needs a QCoreApplication.
int runBackupCommand();

} // namespace velmo
