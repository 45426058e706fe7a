#pragma once
// Process-wide pieces of the client's start: the single-instance lock, the
// launchers on the desktop and in the applications menu, and the program's
// default error reporting.
#include <QString>
#include <QStringList>

namespace velmo
{

// Takes the per-user lock "HVelmoClient"; false when another copy holds it.
// A copy that crashed leaves a stale lock that the next start takes over.
bool acquireSingleInstance();
void releaseSingleInstance();

// Writes both launchers for the running executable, replacing any old ones;
// an installed copy writes only the desktop one, which starts its launcher
// (Layout.h). Failures are ignored, as the old shell links were.
void refreshLaunchers();
// The two launcher paths (desktop first), for tests.
QString desktopLauncherPath();
QString menuLauncherPath();
// The program's icon as the launchers name it.
QString launcherIconPath();

// Why this user cannot use the records of an installed copy, when the
// reason is the group the practice shares them through (the owner group of
// the settings file, the data folder or the database) and this session is
// not in it: one message naming the group and the administrator's command.
// Empty where nothing of the kind stands in the way (a copy built from the
// sources, a server database, a member of the group, root).
QString groupRefusal();

// What the user is told after logging in while stored records share numbers
// (at most the first 20 numbers are named); empty when there are none.
QString duplicateNumbersMessage(const QStringList &numbers);

} // namespace velmo
