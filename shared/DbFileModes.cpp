/*
 * Takes read, write and search access for other users off the database file and its -wal and -shm
 * files, and keeps the paths whose mode could not be changed in one list shared by the whole
 * process under a mutex. takeFileModeWarning() turns that list into a single message the first
 * time it holds anything; failures after that are still recorded but never reported.
 */
#include "shared/DbFileModes.h"

#include <QFile>
#include <QMutex>
#include <QStringList>
#include <cerrno>
#include <sys/stat.h>

namespace velmo
{
namespace
{

// Shared by every connection of the program, worker threads' included.
struct Pending {
    QMutex mutex;
    QStringList failures;
    bool told = false;
};

Pending &pending()
{
    static Pending p;
    return p;
}

} // namespace

void removeOthersAccess(const QString &dbPath)
{
    QStringList failed;
    for (const char *suffix : {"", "-wal", "-shm"}) {
        const QString path = dbPath + QLatin1String(suffix);
        const QByteArray name = QFile::encodeName(path);
        struct stat st;
        // A file that does not exist makes stat fail and is skipped, as is one that already grants
        // others nothing.
        if (::stat(name.constData(), &st) != 0 || (st.st_mode & S_IRWXO) == 0)
            continue;
        // The mask keeps the special bits, the owner's and the group's and clears the others':
        // 0664 becomes 0660.
        if (::chmod(name.constData(), st.st_mode & 07770) != 0)
            failed << QStringLiteral("%1（%2）").arg(path, qt_error_string(errno));
    }
    if (failed.isEmpty())
        return;
    Pending &p = pending();
    const QMutexLocker lock(&p.mutex);
    // The same path failing again on a later open stays in the message once.
    for (const QString &f : failed)
        if (!p.failures.contains(f))
            p.failures << f;
}

QString takeFileModeWarning()
{
    Pending &p = pending();
    const QMutexLocker lock(&p.mutex);
    if (p.told || p.failures.isEmpty())
        return QString();
    // Set under the lock, so that of two threads asking at once only one gets the message.
    p.told = true;
    return QStringLiteral("数据库文件的权限无法修改，本机其他用户仍可读取：\r%1").arg(p.failures.join(QLatin1Char('\r')));
}

} // namespace velmo
