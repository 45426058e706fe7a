#include "shared/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo
{

namespace
{

const QString kPrefix = QStringLiteral(".velmo-");
const QString kSuffix = QStringLiteral(".tmp");

// Four hex digits of the host name: a process id means something only on
// the machine it ran on (folders may be shared between desks).
QString hostTag()
{
    static const QString tag = [] {
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        return QStringLiteral("%1").arg(qHash(QByteArray(host)) & 0xFFFF, 4, 16, QLatin1Char('0'));
    }();
    return tag;
}

const QRegularExpression &temporaryPattern()
{
    // Older generators named theirs .tessaro-…; those are ours as well.
    static const QRegularExpression re(QStringLiteral("^\\.(?:velmo|tessaro)-([0-9a-f]{4})-([0-9]+)-[0-9a-z]+\\.tmp$"));
    return re;
}

bool processGone(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

QString temporaryNameIn(const QString &folder)
{
    const QString tail = QString::number(QRandomGenerator::global()->generate() & 0x7FFFFFFF, 36);
    return QDir(folder).filePath(kPrefix + hostTag() + QLatin1Char('-') + QString::number(::getpid()) + QLatin1Char('-') + tail +
                                 kSuffix);
}

bool isTemporaryName(const QString &fileName)
{
    return temporaryPattern().match(fileName).hasMatch();
}

int removeStaleTemporaries(const QString &folder)
{
    int removed = 0;
    const QDir dir(folder);
    const qint64 dayAgo = QDateTime::currentSecsSinceEpoch() - 24 * 3600;
    const QStringList names = dir.entryList({kPrefix + QLatin1Char('*') + kSuffix, QStringLiteral(".tessaro-*") + kSuffix},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = temporaryPattern().match(name);
        if (!m.hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const bool writerGone = m.captured(1) == hostTag() && processGone(m.captured(2).toLongLong());
        if ((writerGone || st.st_mtime < dayAgo) && ::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

int maxNameBytes(const QString &folder)
{
    const long n = ::pathconf(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData(), _PC_NAME_MAX);
    return n > 0 && n < 4096 ? int(n) : 255;
}

bool writeFileAtomically(const QString &fileName, const QByteArray &data, QString *error, const WholeFile &how)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(fileName));
    const QByteArray finalName = QFile::encodeName(path);
    // The name itself, never what a link there points to: the rename below
    // replaces the link, so no file elsewhere is ever written.
    struct stat st;
    const bool exists = ::lstat(finalName.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return fail(QStringLiteral("这是一个文件夹。"));
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    QByteArray tmpName;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        tmpName = QFile::encodeName(temporaryNameIn(folder));
        fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && (errno != EEXIST || attempt > 100))
            return fail(qt_error_string(errno));
    }
    const auto abandon = [&](int err) {
        ::unlink(tmpName.constData());
        return fail(qt_error_string(err));
    };
    // The permissions come before the data: a private file is never readable by others.
    if (how.permissions) {
        if (!QFile::setPermissions(QFile::decodeName(tmpName), *how.permissions)) {
            ::close(fd);
            return abandon(EPERM);
        }
    } else if (exists && S_ISREG(st.st_mode)) {
        ::fchmod(fd, st.st_mode & 07777);
    }
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return abandon(err);
        }
        p += n;
        left -= n;
    }
    // Per file there is no flush to disk unless asked for: that costs more
    // than writing a document itself, and a batch writes a thousand of them.
    if (how.syncToDisk && ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return abandon(err);
    }
    if (::close(fd) != 0)
        return abandon(errno);
    if (::rename(tmpName.constData(), finalName.constData()) != 0)
        return abandon(errno);
    return true;
}

} // namespace velmo
