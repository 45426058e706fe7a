#include "shell/StartUp.h"

#include "art/Art.h"
#include "shared/InstallSettings.h"
#include "shared/Layout.h"
#include "shared/SafeFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QPixmap>
#include <QStandardPaths>
#include <algorithm>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmo
{
namespace
{

std::unique_ptr<QLockFile> g_lock;

const QString kLinkName = QStringLiteral("Velmo心理档案管理系统2.0");

QString lockPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("HVelmoClient-%1.lock").arg(getuid()));
}

// Exec= of a desktop entry: quoted, with the characters the format reserves escaped.
QString execQuote(const QString &path)
{
    QString out;
    for (const QChar ch : path) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$') || ch == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += ch;
    }
    out.replace(QLatin1Char('%'), QLatin1String("%%"));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString oneLine(QString s)
{
    return s.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

// exec is started in workDir, or in the folder the launcher itself moves to when workDir is empty.
void writeLauncher(const QString &path, const QString &exec, const QString &workDir, const QString &icon)
{
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\nName=%1\nComment=%2\nExec=%3\n")
                       .arg(kLinkName, oneLine(InstallSettings::current().shortcutDescription), execQuote(exec));
    if (!workDir.isEmpty())
        text += QStringLiteral("Path=%1\n").arg(oneLine(workDir));
    text += QStringLiteral("Terminal=false\nCategories=Office;\n");
    if (!icon.isEmpty())
        text += QStringLiteral("Icon=%1\n").arg(oneLine(icon));
    QDir().mkpath(QFileInfo(path).absolutePath());
    WholeFile how;
    how.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                      QFileDevice::ReadOther;
    writeFileAtomically(path, text.toUtf8(), nullptr, how);
}

} // namespace

bool acquireSingleInstance()
{
    g_lock = std::make_unique<QLockFile>(lockPath());
    // Only a lock whose process is gone counts as stale, however old it is.
    g_lock->setStaleLockTime(0);
    if (g_lock->tryLock(0))
        return true;
    if (g_lock->error() == QLockFile::LockFailedError && g_lock->removeStaleLockFile() && g_lock->tryLock(0))
        return true;
    g_lock.reset();
    return false;
}

void releaseSingleInstance()
{
    g_lock.reset();
}

QString desktopLauncherPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
        .filePath(kLinkName + QStringLiteral(".desktop"));
}

QString menuLauncherPath()
{
    // The menu launcher's name has a blank before its extension, as the old start-menu link had.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation))
        .filePath(kLinkName + QStringLiteral(" .desktop"));
}

QString launcherIconPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("icons/hicolor/256x256/apps/velmo-client.png"));
}

void refreshLaunchers()
{
    const Layout layout = Layout::current();
    if (layout.installed) {
        // The installed launcher first moves to the user's own folder with
        // its PeiZhi.ini. The package already puts the program in the
        // applications menu and its picture in the icon theme; a menu
        // launcher of the user's own would list it twice.
        const QString exec = layout.launcher.isEmpty() ? QCoreApplication::applicationFilePath() : layout.launcher;
        writeLauncher(desktopLauncherPath(), exec, QString(), layout.iconName);
        return;
    }
    // Path= starts the client in its own folder, where its PeiZhi.ini is.
    // The program's picture goes into the user's icon theme folder; the
    // launchers name the file itself, which every desktop understands.
    const QString exe = QCoreApplication::applicationFilePath();
    const QString iconFile = launcherIconPath();
    QDir().mkpath(QFileInfo(iconFile).absolutePath());
    QByteArray png;
    QBuffer buffer(&png);
    const bool iconSaved = buffer.open(QIODevice::WriteOnly) && art::iconAt(art::Icon::App, 256).save(&buffer, "PNG") &&
                           writeFileAtomically(iconFile, png);
    for (const QString &path : {desktopLauncherPath(), menuLauncherPath()})
        writeLauncher(path, exe, QFileInfo(exe).absolutePath(), iconSaved ? iconFile : QString());
}

QString groupRefusal()
{
    const Layout layout = Layout::current();
    const InstallSettings &settings = InstallSettings::current();
    if (!layout.installed || geteuid() == 0)
        return QString();
    // What a user of the practice must open, and how.
    QList<QPair<QString, int>> places = {{InstallSettings::filePath(), R_OK}};
    if (settings.engine == Engine::SQLite) {
        const QString db = settings.connectionSettings(layout).sqlitePath;
        places.append({QFileInfo(db).absolutePath(), R_OK | W_OK | X_OK});
        places.append({db, R_OK | W_OK});
    }
    for (const auto &[path, how] : places) {
        const QByteArray name = QFile::encodeName(path);
        struct stat st;
        if (::stat(name.constData(), &st) != 0 || ::access(name.constData(), how) == 0)
            continue;
        // The group lets its members in; a session outside it is kept out.
        if (getegid() == st.st_gid)
            continue;
        const int n = getgroups(0, nullptr);
        std::vector<gid_t> mine(std::max(n, 0));
        if (n > 0 && getgroups(n, mine.data()) == n && std::find(mine.begin(), mine.end(), st.st_gid) != mine.end())
            continue;
        const struct group *g = getgrgid(st.st_gid);
        if (!g || !(st.st_mode & S_IRGRP))
            continue; // not a place shared through a group: the error of opening it says more
        const QString group = QString::fromLocal8Bit(g->gr_name);
        const struct passwd *pw = getpwuid(geteuid());
        const QString user = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(geteuid());
        // Added already, but a session keeps the groups it started with.
        bool listed = false;
        for (char **m = g->gr_mem; m && *m && !listed; ++m)
            listed = user == QString::fromLocal8Bit(*m);
        if (listed)
            return QStringLiteral("您的账户已加入 %1 组，但本次登录系统时尚未加入，因此仍无法打开档案数据库。"
                                  "请注销并重新登录系统后再启动本程序。")
                .arg(group);
        return QStringLiteral("您的账户不在 %1 组中，无法打开档案数据库。请管理员执行：sudo adduser %2 %1，然后重新登录系统。")
            .arg(group, user);
    }
    return QString();
}

QString duplicateNumbersMessage(const QStringList &numbers)
{
    if (numbers.isEmpty())
        return QString();
    constexpr int kNamed = 20;
    QString list = numbers.mid(0, kNamed).join(QStringLiteral("、"));
    if (numbers.size() > kNamed)
        list += QStringLiteral(" 等共 %1 个编号").arg(numbers.size());
    return QStringLiteral("以下编号同时属于多份咨询档案：%1\n"
                          "按编号只能找到其中的第一份。请在“修改档案”中重新选择来访时间，为其更换编号")
        .arg(list);
}

} // namespace velmo
