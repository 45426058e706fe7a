#include "shared/Seams.h"

#include "shared/TestSwitches.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QProcess>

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
    return QDesktopServices::openUrl(url);
}

QString Shell::generatorPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Tessaro"));
}

bool Shell::startGenerator(qint64 *pid)
{
    if (pid)
        *pid = 0;
    if (hooks().startGenerator)
        return hooks().startGenerator(pid);
    // The generator writes nothing worth keeping to its output, and must not
    // hold on to ours after this program has gone.
    QProcess p;
    p.setProgram(generatorPath());
    p.setWorkingDirectory(QDir::currentPath());
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    return p.startDetached(pid);
}

QString Shell::getOpenFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    if (hooks().getOpenFileName)
        return hooks().getOpenFileName(caption, filter);
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString Shell::getSaveFileName(QWidget *parent, const QString &caption, const QString &filter, const QString &defaultSuffix)
{
    if (hooks().getSaveFileName)
        return hooks().getSaveFileName(caption, filter, defaultSuffix);
    const QString answer = testswitch::saveName();
    if (!answer.isEmpty())
        return answer;
    QFileDialog dlg(parent, caption, QString(), filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix(defaultSuffix);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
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

} // namespace velmo
