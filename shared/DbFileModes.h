#pragma once
// The embedded database file is private to its owner, or shared through a
// group on purpose, but never readable by every local user: a copied,
// restored or hand-made file may come with any mode.
#include <QString>

namespace velmo
{

// Takes the permissions of "others" from the database file and its -wal and
// -shm files; the owner's and the group's stay. A file whose mode cannot be
// changed is noted for takeFileModeWarning().
void removeOthersAccess(const QString &dbPath);
// The message about database files that other users may still read, once per
// program: the first call after a failure returns it, every later call "".
QString takeFileModeWarning();

} // namespace velmo
