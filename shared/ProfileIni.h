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
    // Creates the file when missing; false when it cannot be written. The
    // file is left writable by its owner alone (new: readable by its owner
    // alone), so that the generator goes on trusting it.
    static bool write(const QString &section, const QString &key, const QString &value, const QString &path = defaultPath());

    // The file as one read, for a program that acts on what it says. It is
    // trusted the way ssh trusts its files: a regular file (no link) of the
    // effective user that neither the group nor others may write, in a
    // folder of that user (or root) that no one else may write unless it is
    // sticky. Anything else could have been written by another local user.
    struct Owned {
        bool exists = false;
        bool trusted = false;
        QString text; // only when trusted
        QString value(const QString &section, const QString &key) const;
    };
    static Owned readOwned(const QString &path = defaultPath());
};

} // namespace velmo
