#include "shared/Seams.h"

#include "shared/TestSwitches.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace velmo
{
namespace
{

// A second process under an end-to-end test must not open windows on the
// tester's desktop: its test copy records or answers instead.
bool recordOpen(const QUrl &url)
{
    const QString log = testswitch::openLog();
    if (log.isEmpty())
        return false;
    QFile f(log);
    if (f.open(QIODevice::Append))
        f.write((url.isLocalFile() ? url.toLocalFile() : url.toString()).toUtf8() + '\n');
    return true;
}

// The desktop's "open". xdg-open tells within moments whether the desktop
// has a program for the file or address (exit status 0) or not; the program
// it starts may keep it waiting much longer, so it runs on its own and leaves
// its answer in a file that is read for a few seconds.
bool openWithDesktop(const QUrl &url)
{
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return false;
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty())
        return QDesktopServices::openUrl(url);
    QTemporaryDir dir;
    if (!dir.isValid())
        return QDesktopServices::openUrl(url);
    const QString status = dir.filePath(QStringLiteral("status"));
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    QProcess p;
    p.setProgram(QStringLiteral("/bin/sh"));
    p.setArguments({QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\"; echo $? > \"$2\""), xdgOpen, target, status});
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    if (!p.startDetached())
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 3000) {
        QFile f(status);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray answer = f.readAll().trimmed();
            if (!answer.isEmpty())
                return answer == "0";
        }
        QThread::msleep(50);
    }
    // Still busy: the program for the file has been started and is in use.
    return true;
}

} // namespace

Shell::Hooks &Shell::hooks()
{
    static Hooks h;
    return h;
}

bool Shell::openUrl(const QUrl &url)
{
    if (hooks().openUrl)
        return hooks().openUrl(url);
    if (recordOpen(url))
        return true;
    return openWithDesktop(url);
}

QString Shell::generatorPath()
{
    if (hooks().generatorPath)
        return hooks().generatorPath();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Tessaro"));
}

bool Shell::startGenerator(qint64 *pid, QString *error)
{
    if (pid)
        *pid = 0;
    if (error)
        error->clear();
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (hooks().startGenerator)
        return hooks().startGenerator(pid) || fail(QStringLiteral("程序未能运行"));
    const QString path = generatorPath();
    const QFileInfo exe(path);
    if (!exe.exists())
        return fail(QStringLiteral("找不到程序文件 %1").arg(path));
    if (!exe.isFile() || !exe.isExecutable())
        return fail(QStringLiteral("程序文件 %1 不可执行").arg(path));
    // The generator writes nothing worth keeping to its output, and must not
    // hold on to ours after this program has gone.
    QProcess p;
    p.setProgram(path);
    p.setWorkingDirectory(QDir::currentPath());
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    if (!p.startDetached(pid))
        return fail(p.error() == QProcess::UnknownError ? QStringLiteral("%1 未能运行").arg(path) : p.errorString());
    return true;
}

namespace
{

// Per user, beside the other files this program keeps for the user.
QString foldersFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("velmo/Folders.conf"));
}

// The dialog's file list writes its dates in the system's locale, which on
// a desk started under C.UTF-8 is English ("15 Dec …"). The program's own
// dates are written the same way everywhere else.
class FileDates : public QIdentityProxyModel
{
  public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == 3) {
            if (auto *files = qobject_cast<QFileSystemModel *>(sourceModel()))
                return files->lastModified(mapToSource(index)).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

QString chosenFile(QFileDialog &dlg, const QString &purpose)
{
    dlg.setProxyModel(new FileDates(&dlg));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    const QString file = dlg.selectedFiles().first();
    Shell::rememberFolder(purpose, file);
    return file;
}

} // namespace

QString Shell::startFolder(const QString &purpose)
{
    const QString last = QSettings(foldersFile(), QSettings::IniFormat).value(QStringLiteral("LastFolder/") + purpose).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    // Without a folder of its own, a dialog would open where the program was
    // started: records would land beside the programs.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void Shell::rememberFolder(const QString &purpose, const QString &chosenFile)
{
    if (chosenFile.isEmpty())
        return;
    QDir().mkpath(QFileInfo(foldersFile()).absolutePath());
    QSettings s(foldersFile(), QSettings::IniFormat);
    s.setValue(QStringLiteral("LastFolder/") + purpose, QFileInfo(chosenFile).absolutePath());
}

QString Shell::getOpenFileName(QWidget *parent, const QString &caption, const QString &filter, const QString &purpose)
{
    if (hooks().getOpenFileName)
        return hooks().getOpenFileName(caption, filter);
    QFileDialog dlg(parent, caption, startFolder(purpose), filter);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    return chosenFile(dlg, purpose);
}

QString Shell::getSaveFileName(QWidget *parent, const QString &caption, const QString &filter, const QString &defaultSuffix,
                               const QString &purpose)
{
    if (hooks().getSaveFileName)
        return hooks().getSaveFileName(caption, filter, defaultSuffix);
    const QString answer = testswitch::saveName();
    if (!answer.isEmpty())
        return answer;
    QFileDialog dlg(parent, caption, startFolder(purpose), filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix(defaultSuffix);
    return chosenFile(dlg, purpose);
}

std::optional<QString> Shell::getText(QWidget *parent, const QString &caption, const QString &prompt, QLineEdit::EchoMode echo)
{
    if (hooks().getText)
        return hooks().getText(caption, prompt, echo);
    bool ok = false;
    const QString t = QInputDialog::getText(parent, caption, prompt, echo, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return t;
}

std::optional<QString> Shell::getItem(QWidget *parent, const QString &caption, const QString &prompt, const QStringList &items,
                                      int current)
{
    if (hooks().getItem)
        return hooks().getItem(caption, items, current);
    bool ok = false;
    const QString t = QInputDialog::getItem(parent, caption, prompt, items, current, false, &ok);
    if (!ok)
        return std::nullopt;
    return t;
}

} // namespace velmo
