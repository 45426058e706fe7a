#pragma once
// Where a copy of the programs keeps its settings and its data. A copy built
// from the sources keeps everything beside its programs. An installed copy
// cannot write there; a file "Installed.conf" that the package puts beside
// its programs names the places the system gives it instead. That file is the
// one sign of an installed copy: without it, everything is beside the programs.
#include <QFileDevice>
#include <QString>
#include <memory>

class QTemporaryDir;

namespace velmo
{

struct Layout {
    bool installed = false;
    QString settingsFile; // Velmo.conf (VELMO_CONF still names another)
    QString dataFolder;   // the folder of the embedded database Adata.db
    QString launcher;     // what the desktop launcher starts; empty: the program itself, in its own folder
    QString iconName;     // the picture's name in the system's icon theme; empty: a file of the user's
    // Where a relative path of the settings (Backup/Folder,
    // Database/SqlitePath) starts: the programs' folder of a built copy; the
    // folder the system gives an installed copy for its data (Layout/Home,
    // else the one above its data folder), as its programs' folder is not
    // the practice's to write.
    QString home;

    // path as it stands when absolute, else taken from home.
    QString resolve(const QString &path) const;

    static QString markerName() { return QStringLiteral("Installed.conf"); }
    // The layout of the programs in dir. Relative paths in the marker file
    // are taken from dir.
    static Layout forProgramsIn(const QString &dir);
    // The running program's.
    static Layout current();
    // True when folder hands its group to every new file (set-group-ID), as
    // an installed copy's data folder does: it is shared by the users of that
    // group on purpose, so what the programs create there is theirs as well.
    static bool sharedByGroup(const QString &folder);
    // What the programs create in folder: its owner's alone, or its group's
    // too where the folder is shared by a group.
    static QFileDevice::Permissions newFilePermissions(const QString &folder);
    // Closes a folder the programs just made to everyone but its owner or,
    // inside a folder shared by a group, to everyone but that group.
    static void restrictNewFolder(const QString &folder);

    // Files that live only while a program runs (copies of records on their
    // way to a PDF, a password file for the database tools) go into the
    // user's private folder "velmo-tmp" under $XDG_RUNTIME_DIR, or under the
    // user's cache folder where there is none: made 0700 and checked to be
    // this user's own. Empty, with the reason in *error, when it cannot be.
    static QString runFolderBase(QString *error = nullptr);
    // A new folder there for this process alone, "<prefix>-<pid>-XXXXXX"
    // (mode 0700), removed with everything in it when destroyed. Null, with
    // the reason in *error, when it cannot be made.
    static std::unique_ptr<QTemporaryDir> newRunFolder(const QString &prefix, QString *error = nullptr);
    // Removes the folders that newRunFolder made for processes that no
    // longer run (a crash, a kill): only this user's, never a running one's.
    // Returns how many were removed.
    static int removeDeadRunFolders();
};

} // namespace velmo
