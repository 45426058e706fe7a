#pragma once
// How the generator puts a file under the name the user chose: written in
// full under a short temporary name of our own in the same folder, then
// renamed into place, so the name only ever holds a whole file.
#include <QByteArray>
#include <QString>

namespace word
{

// Writes data to fileName through a temporary file beside it. The rename
// replaces whatever is at the name, a symbolic link included: nothing is ever
// written through a link. Throws AutomationError and leaves fileName as it
// was when that fails.
void writeFileAtomically(const QString &fileName, const QByteArray &data);

// The temporary name for a file in folder: short (whatever the final name's
// length) and recognisable as ours, with this process's id in it.
QString temporaryNameIn(const QString &folder);
// True for a name temporaryNameIn makes.
bool isTemporaryName(const QString &fileName);
// Removes the temporary files that a generator killed while writing into
// folder left behind: only our own names, only regular files of this user,
// and only those whose writer is gone (or that are more than a day old).
// Returns how many were removed.
int removeStaleTemporaries(const QString &folder);

// The longest file name (in bytes) the folder's file system takes.
int maxNameBytes(const QString &folder);

} // namespace word
