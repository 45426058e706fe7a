#pragma once
// How the programs put a file they write whole under its name (documents,
// PDF files, settings files, backup notes, launchers): written in full under
// a short temporary name of our own in the same folder, then renamed into
// place, so the name only ever holds a whole file.
#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <optional>

namespace velmo
{

struct WholeFile {
    // The new file's permissions; unset: a file that is replaced keeps its
    // own, a new one gets the user's defaults.
    std::optional<QFileDevice::Permissions> permissions;
    // Wait until the data is on the disk before the rename (settings and
    // notes; a batch of a thousand documents does without).
    bool syncToDisk = false;
};

// Writes data to fileName through a temporary file beside it. The rename
// replaces whatever is at the name, a symbolic link included: nothing is ever
// written through a link. False, with the reason in *error (the system's
// text, for the caller's message), when that fails; fileName is then as it was.
bool writeFileAtomically(const QString &fileName, const QByteArray &data, QString *error = nullptr, const WholeFile &how = {});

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

} // namespace velmo
