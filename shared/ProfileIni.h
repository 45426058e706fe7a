#pragma once
// PeiZhi.ini, read and written key by key like the profile-string calls:
// the path is relative to the working directory, every write reaches the file
// at once, a missing key reads as "", and nothing else in the file changes.
#include <QString>

namespace velmo
{

struct ProfileIni {
    static QString defaultPath(); // "PeiZhi.ini" in the current working directory
    static bool exists(const QString &path = defaultPath());
    static QString read(const QString &section, const QString &key, const QString &path = defaultPath());
    // Creates the file when missing; false when it cannot be written.
    static bool write(const QString &section, const QString &key, const QString &value, const QString &path = defaultPath());
};

} // namespace velmo
