#include "shared/Layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <sys/stat.h>

namespace velmo
{

Layout Layout::forProgramsIn(const QString &dir)
{
    const QDir programs(dir);
    Layout l;
    l.settingsFile = programs.filePath(QStringLiteral("Velmo.conf"));
    l.dataFolder = programs.filePath(QStringLiteral("Data"));
    l.home = programs.absolutePath();
    const QString marker = programs.filePath(markerName());
    if (!QFileInfo::exists(marker))
        return l;
    QSettings f(marker, QSettings::IniFormat);
    const auto path = [&](const char *key, const QString &fallback) {
        const QString v = f.value(QLatin1String(key)).toString().trimmed();
        return v.isEmpty() ? fallback : QDir::cleanPath(programs.filePath(v));
    };
    l.installed = true;
    l.settingsFile = path("Layout/Settings", l.settingsFile);
    l.dataFolder = path("Layout/Data", l.dataFolder);
    l.launcher = path("Layout/Launcher", QString());
    l.iconName = f.value(QStringLiteral("Layout/Icon")).toString().trimmed();
    l.home = path("Layout/Home", QFileInfo(l.dataFolder).absolutePath());
    return l;
}

QString Layout::resolve(const QString &path) const
{
    return path.isEmpty() ? path : QDir::cleanPath(QDir(home).absoluteFilePath(path));
}

Layout Layout::current()
{
    return forProgramsIn(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath());
}

bool Layout::sharedByGroup(const QString &folder)
{
    struct stat st;
    return ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID);
}

QFileDevice::Permissions Layout::newFilePermissions(const QString &folder)
{
    QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (sharedByGroup(folder))
        p |= QFileDevice::ReadGroup | QFileDevice::WriteGroup;
    return p;
}

void Layout::restrictNewFolder(const QString &folder)
{
    const QString parent = QFileInfo(QDir::cleanPath(folder)).absolutePath();
    // chmod directly: Qt's permissions cannot say set-group-ID, and the group
    // of a shared folder must go on handing itself down.
    const mode_t mode = sharedByGroup(parent) ? (S_IRWXU | S_IRWXG | S_ISGID) : S_IRWXU;
    ::chmod(QFile::encodeName(folder).constData(), mode);
}

} // namespace velmo
