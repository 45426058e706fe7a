#include "PreviewFolder.h"

#include "shared/SafeFile.h"
#include "word/WordAutomation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaro
{
namespace
{
const QString kPreviewName = QStringLiteral("Word.doc");
} // namespace

QString PreviewFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(base).filePath(QStringLiteral("velmo-preview"));
}

QString PreviewFilePath()
{
    return QDir(PreviewFolder()).filePath(kPreviewName);
}

QString PreparePreviewFile()
{
    const QString dir = PreviewFolder();
    auto fail = [&](const QString &why) {
        throw word::AutomationError(QStringLiteral("无法建立私人预览文件夹“%1”：%2").arg(dir, why));
    };
    QDir().mkpath(QFileInfo(dir).absolutePath()); // the cache folder of a new account may be missing
    const QByteArray d = QFile::encodeName(dir);
    if (::mkdir(d.constData(), 0700) != 0 && errno != EEXIST)
        fail(qt_error_string(errno));
    struct stat st;
    if (::lstat(d.constData(), &st) != 0)
        fail(qt_error_string(errno));
    // Something else in its place (a link, a file, another user's folder) is
    // not made ours: the preview is not written there at all.
    if (!S_ISDIR(st.st_mode))
        fail(QStringLiteral("这不是一个文件夹。"));
    if (st.st_uid != ::geteuid())
        fail(QStringLiteral("该文件夹属于其他用户。"));
    if ((st.st_mode & 077) != 0 && ::chmod(d.constData(), 0700) != 0)
        fail(qt_error_string(errno));

    // The document is saved over this file and keeps its mode; a new file
    // would get the user's umask instead.
    const QString file = QDir(dir).filePath(kPreviewName);
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(qt_error_string(errno));
    const bool ok = ::fstat(fd, &st) == 0 && ((st.st_mode & 07777) == 0600 || ::fchmod(fd, 0600) == 0);
    const int err = errno;
    ::close(fd);
    if (!ok)
        fail(qt_error_string(err));
    return file;
}

int RemoveOldPreviews(const QDateTime &now)
{
    const QDir dir(PreviewFolder());
    if (!dir.exists())
        return 0;
    int removed = 0;
    const QFileInfo preview(dir.filePath(kPreviewName));
    if (preview.isFile() && !preview.isSymLink() && preview.lastModified() < now.addDays(-1) &&
        QFile::remove(preview.absoluteFilePath()))
        ++removed;
    // And what an interrupted save left beside it.
    return removed + velmo::removeStaleTemporaries(dir.path());
}

} // namespace tessaro
