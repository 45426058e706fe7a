/*
 * Works out where a copy of the programs keeps its settings and data from the folder of the
 * running program, reading the Installed.conf marker when it is there, and resolves relative
 * setting paths against the layout's home. New files and folders get their modes from whether the
 * folder they go into has the set-group-ID bit. A private per-user folder holds per-process
 * temporary folders named with their owner's pid, so that a later start can remove those whose
 * process has died.
 */
#include "shared/Layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo
{

Layout Layout::forProgramsIn(const QString &dir)
{
    const QDir programs(dir);
    Layout l;
    l.settingsFile = programs.filePath(QStringLiteral("Velmo.conf"));
    l.dataFolder = programs.filePath(QStringLiteral("Data"));
    l.home = programs.absolutePath();
    // Without the marker the built layout stands: everything beside the programs, home is their
    // folder, installed stays false.
    const QString marker = programs.filePath(markerName());
    if (!QFileInfo::exists(marker))
        return l;
    QSettings f(marker, QSettings::IniFormat);
    const auto path = [&](const char *key, const QString &fallback) {
        const QString v = f.value(QLatin1String(key)).toString().trimmed();
        // A blank value keeps the fallback; a relative one starts at the programs' folder, so
        // "../var/data" from /opt/velmo/bin gives /opt/velmo/var/data.
        return v.isEmpty() ? fallback : QDir::cleanPath(programs.filePath(v));
    };
    l.installed = true;
    l.settingsFile = path("Layout/Settings", l.settingsFile);
    l.dataFolder = path("Layout/Data", l.dataFolder);
    // No fallback: an empty launcher means the program itself.
    l.launcher = path("Layout/Launcher", QString());
    l.iconName = f.value(QStringLiteral("Layout/Icon")).toString().trimmed();
    // Computed after dataFolder was taken from the marker, so data at /var/lib/velmo/Data gives
    // home /var/lib/velmo.
    l.home = path("Layout/Home", QFileInfo(l.dataFolder).absolutePath());
    return l;
}

QString Layout::resolve(const QString &path) const
{
    // Empty stays empty so callers can still tell "not set"; an absolute path is kept as it is.
    return path.isEmpty() ? path : QDir::cleanPath(QDir(home).absoluteFilePath(path));
}

Layout Layout::current()
{
    // Without an application object the current directory is taken as the programs' folder.
    return forProgramsIn(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath());
}

bool Layout::sharedByGroup(const QString &folder)
{
    struct stat st;
    // stat follows links; a missing path or one that is not a folder gives false.
    return ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID);
}

QFileDevice::Permissions Layout::newFilePermissions(const QString &folder)
{
    // Never others: 0600, or 0660 in a folder shared by a group.
    QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (sharedByGroup(folder))
        p |= QFileDevice::ReadGroup | QFileDevice::WriteGroup;
    return p;
}

void Layout::restrictNewFolder(const QString &folder)
{
    // The parent decides, not the new folder itself; cleanPath drops a trailing slash, so "/a/b/"
    // gives the parent /a.
    const QString parent = QFileInfo(QDir::cleanPath(folder)).absolutePath();
    // chmod directly: Qt's permissions cannot say set-group-ID, and the group
    // of a shared folder must go on handing itself down.
    const mode_t mode = sharedByGroup(parent) ? (S_IRWXU | S_IRWXG | S_ISGID) : S_IRWXU;
    ::chmod(QFile::encodeName(folder).constData(), mode);
}

QString Layout::runFolderBase(QString *error)
{
    // $XDG_RUNTIME_DIR is used only when it names an existing folder; otherwise the generic cache
    // location is used.
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir()) {
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        QDir().mkpath(base); // the cache folder of a new account may be missing
    }
    const QString dir = QDir(base).filePath(QStringLiteral("velmo-tmp"));
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(dir), why);
        return QString();
    };
    const QByteArray d = QFile::encodeName(dir);
    // Created 0700; EEXIST is accepted because the folder is reused from run to run and is checked
    // below.
    if (::mkdir(d.constData(), 0700) != 0 && errno != EEXIST)
        return fail(qt_error_string(errno));
    struct stat st;
    // lstat does not follow links, so a symbolic link named velmo-tmp is seen as one and refused.
    if (::lstat(d.constData(), &st) != 0)
        return fail(qt_error_string(errno));
    // A link, a file or another user's folder in its place is not used at all.
    if (!S_ISDIR(st.st_mode))
        return fail(QStringLiteral("这不是一个文件夹。"));
    if (st.st_uid != ::geteuid())
        return fail(QStringLiteral("该文件夹属于其他用户。"));
    // An existing folder that lets the group or others in is narrowed to 0700; one already private
    // is left alone.
    if ((st.st_mode & 077) != 0 && ::chmod(d.constData(), 0700) != 0)
        return fail(qt_error_string(errno));
    return dir;
}

std::unique_ptr<QTemporaryDir> Layout::newRunFolder(const QString &prefix, QString *error)
{
    const QString base = runFolderBase(error);
    if (base.isEmpty())
        return nullptr;
    // The process id in the name tells the next start whether the folder's
    // owner still runs.
    auto dir = std::make_unique<QTemporaryDir>(
        QDir(base).filePath(QStringLiteral("%1-%2-XXXXXX").arg(prefix).arg(QCoreApplication::applicationPid())));
    // The prefix must be letters only for removeDeadRunFolders() to match the name later;
    // QTemporaryDir fills in the six X's.
    if (!dir->isValid()) {
        if (error)
            *error = QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(base), dir->errorString());
        return nullptr;
    }
    return dir;
}

int Layout::removeDeadRunFolders()
{
    const QString base = runFolderBase();
    if (base.isEmpty())
        return 0;
    // "gen-4321-a1B2c3" matches and captures 4321 as the owner's process id.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z]+-([0-9]+)-[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QStringList entries = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch m = name.match(entry);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const qint64 pid = m.captured(1).toLongLong(&ok);
        // This process's own folders are kept. kill with signal 0 only tests the pid: only ESRCH
        // counts as dead, while EPERM, a process of another user, counts as running.
        if (!ok || pid <= 0 || pid == QCoreApplication::applicationPid())
            continue;
        // A process that still runs keeps its folder, whoever it is: a
        // second generator at work, or one that only took the number over.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        // The entry is checked again with lstat, so a link, a file or another user's folder is
        // left where it is.
        const QString path = QDir(base).filePath(entry);
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // Only folders removed completely are counted.
        if (QDir(path).removeRecursively())
            ++removed;
    }
    return removed;
}

} // namespace velmo
