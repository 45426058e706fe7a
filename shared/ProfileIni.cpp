#include "shared/ProfileIni.h"

#include "shared/JobProtocol.h"
#include "shared/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo
{
namespace
{

QStringList linesOf(QString text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList readLines(const QString &path, bool *ok)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    *ok = true;
    return linesOf(QString::fromUtf8(f.readAll()));
}

bool isSection(const QString &line, QString *name)
{
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
        *name = t.mid(1, t.size() - 2).trimmed();
        return true;
    }
    return false;
}

// Index of the key's line within the section, or -1; *sectionEnd is where the
// section's last line ends (or -1 when the section is missing).
int findKey(const QStringList &lines, const QString &section, const QString &key, int *sectionLine, int *sectionEnd)
{
    *sectionLine = -1;
    *sectionEnd = -1;
    bool inSection = false;
    for (int i = 0; i < lines.size(); ++i) {
        QString name;
        if (isSection(lines[i], &name)) {
            if (inSection)
                return -1;
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection) {
                *sectionLine = i;
                *sectionEnd = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!lines[i].trimmed().isEmpty())
            *sectionEnd = i;
        const int eq = lines[i].indexOf(QLatin1Char('='));
        if (eq > 0 && lines[i].left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString valueIn(const QStringList &lines, const QString &section, const QString &key)
{
    int sl, se;
    const int i = findKey(lines, section, key, &sl, &se);
    if (i < 0)
        return QString();
    QString v = lines[i].mid(lines[i].indexOf(QLatin1Char('=')) + 1).trimmed();
    // The profile calls drop one pair of enclosing quotes.
    if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) ||
                          (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
        v = v.mid(1, v.size() - 2);
    return v;
}

// Group and others may not write the file, nor replace it in its folder.
constexpr mode_t kWrittenByOthers = S_IWGRP | S_IWOTH;

bool folderIsSafe(const QString &file)
{
    struct stat st;
    const QByteArray dir = QFile::encodeName(QFileInfo(file).absolutePath());
    if (::stat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return false;
    return (st.st_mode & kWrittenByOthers) == 0 || (st.st_mode & S_ISVTX) != 0;
}

} // namespace

QString ProfileIni::defaultPath()
{
    return QDir::current().filePath(JobProtocol::FileName);
}

bool ProfileIni::exists(const QString &path)
{
    return QFile::exists(path);
}

QString ProfileIni::read(const QString &section, const QString &key, const QString &path)
{
    bool ok = false;
    return valueIn(readLines(path, &ok), section, key);
}

QString ProfileIni::Owned::value(const QString &section, const QString &key) const
{
    return valueIn(linesOf(text), section, key);
}

ProfileIni::Owned ProfileIni::readOwned(const QString &path)
{
    Owned o;
    // One descriptor for the checks and the reading: a file swapped in
    // between the two is never read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        o.exists = errno != ENOENT && errno != ENOTDIR;
        return o;
    }
    o.exists = true;
    struct stat st;
    const bool own = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                     (st.st_mode & kWrittenByOthers) == 0 && folderIsSafe(path);
    if (own) {
        QFile f;
        if (f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            o.text = QString::fromUtf8(f.readAll());
            o.trusted = f.error() == QFileDevice::NoError;
        }
    }
    ::close(fd);
    if (!o.trusted)
        o.text.clear();
    return o;
}

bool ProfileIni::write(const QString &section, const QString &key, const QString &value, const QString &path)
{
    bool ok = false;
    QStringList lines = readLines(path, &ok);
    // A value is one line; a line break would make a key of its own.
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Blanks at either end would be lost on reading; quotes keep them, as typed.
    if (clean != clean.trimmed())
        clean = QLatin1Char('"') + clean + QLatin1Char('"');
    const QString line = key + QLatin1Char('=') + clean;
    int sl, se;
    const int i = findKey(lines, section, key, &sl, &se);
    if (i >= 0) {
        lines[i] = line;
    } else if (sl >= 0) {
        lines.insert(se + 1, line);
    } else {
        lines << QLatin1Char('[') + section + QLatin1Char(']') << line;
    }
    WholeFile how;
    how.syncToDisk = true;
    // Whatever mode the file had, no one but its owner may change the job
    // the generator is about to run.
    const QFileInfo old(path);
    how.permissions = old.exists() ? old.permissions() & (QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther)
                                   : QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    *how.permissions |= QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    return writeFileAtomically(path, (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8(), nullptr, how);
}

} // namespace velmo
