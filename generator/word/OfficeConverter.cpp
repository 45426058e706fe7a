#include "word/OfficeConverter.h"

#include "shared/InstallSettings.h"
#include "shared/Layout.h"
#include "shared/TestSwitches.h"
#include "word/WordAutomation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

namespace word
{

QString officeProgram()
{
    const QString set = velmo::InstallSettings::current().officeProgram;
    if (set.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return QString();
    if (!set.isEmpty())
        return QFileInfo(set).isExecutable() ? set : QString();
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

QString durationText(int ms)
{
    const int seconds = (qMax(0, ms) + 999) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1秒").arg(seconds);
    if (seconds % 60 == 0)
        return QStringLiteral("%1分钟").arg(seconds / 60);
    return QStringLiteral("%1分%2秒").arg(seconds / 60).arg(seconds % 60);
}

int conversionTimeout(int documents)
{
    return 60000 + 2000 * qMax(0, documents - 1);
}

int conversionTimeout(const QStringList &documents)
{
    qint64 bytes = 0;
    for (const QString &d : documents)
        bytes += QFileInfo(d).size();
    return int(qMin<qint64>(conversionTimeout(int(documents.size())) + bytes / 8192 * 1000, 60LL * 60 * 1000));
}

namespace
{

// The Chinese font names documents use, given the faces this desktop has in
// their place (Simplified Chinese forms; 黑体 a sans face, 宋体 a serif one)
// where the named fonts are not installed. Returns the file's path.
QString writeFontAliases(const QDir &profile)
{
    const QString fontsConf = profile.filePath(QStringLiteral("fonts.conf"));
    QFile f(fontsConf);
    if (f.open(QIODevice::WriteOnly)) {
        QByteArray conf = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                          "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n";
        const QList<QPair<QByteArray, QByteArray>> aliases{{"宋体", "Noto Serif CJK SC"},   {"新宋体", "Noto Serif CJK SC"},
                                                           {"SimSun", "Noto Serif CJK SC"}, {"NSimSun", "Noto Serif CJK SC"},
                                                           {"黑体", "Noto Sans CJK SC"},    {"SimHei", "Noto Sans CJK SC"}};
        for (const auto &a : aliases)
            conf += "<alias binding=\"same\"><family>" + a.first + "</family><prefer><family>" + a.second +
                    "</family></prefer></alias>\n";
        conf += "</fontconfig>\n";
        f.write(conf);
    }
    return fontsConf;
}

QStringList conversionArguments(const QDir &profile, const QString &outDir, const QStringList &documents)
{
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(QUrl::FullyEncoded),
                     QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--norestore"),
                     QStringLiteral("--nologo"), QStringLiteral("--nolockcheck"), QStringLiteral("--convert-to"),
                     // PDF/A-2b: fonts embedded, title and author in the file's metadata.
                     QStringLiteral("pdf:writer_pdf_Export:{\"SelectPdfVersion\":{\"type\":\"long\",\"value\":\"2\"}}"),
                     QStringLiteral("--outdir"), outDir};
    return args + documents;
}

// Runs the word processor with args until it ends or timeoutMs passes
// (then it is stopped and an error thrown); returns what it printed.
QString runOffice(const QString &office, const QStringList &args, const QDir &profile, const QString &fontsConf, int timeoutMs,
                  int *exitCode)
{
    QProcess p;
    // soffice hands the work to processes of its own; a shell between them
    // and the generator ends them all with it. The parent-death signal
    // reaches the shell when the generator ends in any way (a crash, a kill),
    // and it ends the process group, so no word processor goes on writing
    // copies of records into a folder nobody will read.
    p.setProgram(QStringLiteral("/bin/sh"));
    p.setArguments(
        QStringList{QStringLiteral("-c"), QStringLiteral("trap 'kill -KILL 0' TERM; \"$0\" \"$@\" & wait \"$!\""), office} +
        args);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(profile.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), profile.path()); // nothing of the user's own settings is touched
    env.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("svp"));
    env.insert(QStringLiteral("FONTCONFIG_FILE"), fontsConf);
    p.setProcessEnvironment(env);
    const pid_t generator = ::getpid();
    p.setChildProcessModifier([generator] {
        // Its own process group, so that a stop reaches every process it started.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The generator may have ended before the signal was asked for.
        if (::getppid() != generator)
            ::_exit(127);
    });
    // Whatever way this conversion ends (done, timed out, an error thrown),
    // nothing of the group stays behind.
    struct EndGroup {
        pid_t id = 0;
        ~EndGroup()
        {
            if (id > 0)
                ::kill(-id, SIGKILL);
        }
    } endGroup;
    p.start();
    if (!p.waitForStarted(10000))
        throw AutomationError(QStringLiteral("无法启动 LibreOffice（%1）：%2").arg(office, p.errorString()));
    endGroup.id = pid_t(p.processId());
    if (!p.waitForFinished(timeoutMs)) {
        ::kill(-pid_t(p.processId()), SIGKILL);
        p.waitForFinished(5000);
        throw AutomationError(
            QStringLiteral("LibreOffice 转换文档超过%1仍未完成，已停止。请稍后重试。").arg(durationText(timeoutMs)));
    }
    *exitCode = p.exitCode();
    return QString::fromLocal8Bit(p.readAll()).trimmed();
}

} // namespace

QStringList convertToPdf(const QString &office, const QStringList &documents, const QString &outDir, int timeoutMs,
                         const QString &profileDir)
{
    // The profile lives in a folder of this conversion (or batch) only
    // (mode 0700, in the user's private run folder).
    QString error;
    std::unique_ptr<QTemporaryDir> ownProfile;
    if (profileDir.isEmpty()) {
        ownProfile = velmo::Layout::newRunFolder(QStringLiteral("Tessaro"), &error);
        if (!ownProfile)
            throw AutomationError(QStringLiteral("无法创建临时文件夹：%1").arg(error));
    }
    const QDir profile(profileDir.isEmpty() ? ownProfile->path() : profileDir);
    if (!profileDir.isEmpty() && !QDir().mkpath(profileDir))
        throw AutomationError(QStringLiteral("无法创建临时文件夹：%1").arg(profileDir));
    const qint64 stopAbove = velmo::testswitch::officeStopAboveBytes();
    if (stopAbove >= 0) {
        qint64 bytes = 0;
        for (const QString &d : documents)
            bytes += QFileInfo(d).size();
        if (bytes > stopAbove)
            timeoutMs = 0;
    }
    int exitCode = 0;
    const QString output = runOffice(office, conversionArguments(profile, outDir, documents), profile, writeFontAliases(profile),
                                     timeoutMs, &exitCode);
    QStringList pdfs;
    for (const QString &d : documents) {
        const QString pdf = QDir(outDir).filePath(QFileInfo(d).completeBaseName() + QStringLiteral(".pdf"));
        if (QFileInfo(pdf).size() > 0)
            pdfs << pdf;
    }
    if (pdfs.isEmpty())
        throw AutomationError(
            QStringLiteral("LibreOffice 未能把文档转换为PDF文件（退出代码 %1）。%2").arg(exitCode).arg(output.right(300)));
    return pdfs;
}

} // namespace word
