#include "word/SafeFile.h"

#include "word/WordAutomation.h"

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

namespace word
{

namespace
{

const QString kPrefix = QStringLiteral(".tessaro-");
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
    static const QRegularExpression re(QStringLiteral("^\\.tessaro-([0-9a-f]{4})-([0-9]+)-[0-9a-z]+\\.tmp$"));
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
    const QStringList names = dir.entryList({kPrefix + QLatin1Char('*') + kSuffix}, QDir::Files | QDir::Hidden | QDir::System);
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

void writeFileAtomically(const QString &fileName, const QByteArray &data)
{
    // There is no flush to disk per file: that costs more than writing the
    // document itself, and a batch writes a thousand of them.
    auto fail = [&](const QString &why) { throw AutomationError(QStringLiteral("无法保存文件“%1”：%2").arg(fileName, why)); };
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(fileName));
    const QByteArray finalName = QFile::encodeName(path);
    // The name itself, never what a link there points to: the rename below
    // replaces the link, so no file elsewhere is ever written.
    struct stat st;
    const bool exists = ::lstat(finalName.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        fail(QStringLiteral("这是一个文件夹。"));
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    QByteArray tmpName;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        tmpName = QFile::encodeName(temporaryNameIn(folder));
        fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && (errno != EEXIST || attempt > 100))
            fail(qt_error_string(errno));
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
            ::unlink(tmpName.constData());
            fail(qt_error_string(err));
        }
        p += n;
        left -= n;
    }
    // A file that is replaced keeps its permissions; a new one gets the user's defaults.
    if (exists && S_ISREG(st.st_mode))
        ::fchmod(fd, st.st_mode & 07777);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpName.constData());
        fail(qt_error_string(err));
    }
    if (::rename(tmpName.constData(), finalName.constData()) != 0) {
        const int err = errno;
        ::unlink(tmpName.constData());
        fail(qt_error_string(err));
    }
}

} // namespace word
