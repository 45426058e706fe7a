#include "word/OfficeConverter.h"

#include "shared/InstallSettings.h"
#include "word/WordAutomation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>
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

QStringList convertToPdf(const QString &office, const QStringList &documents, const QString &outDir, int timeoutMs,
                         const QString &profileDir)
{
    // The profile lives in a folder of this conversion (or batch) only (mode 0700).
    QTemporaryDir ownProfile;
    if (profileDir.isEmpty() && !ownProfile.isValid())
        throw AutomationError(QStringLiteral("无法创建临时文件夹：%1").arg(ownProfile.errorString()));
    const QDir profile(profileDir.isEmpty() ? ownProfile.path() : profileDir);
    if (!profileDir.isEmpty() && !QDir().mkpath(profileDir))
        throw AutomationError(QStringLiteral("无法创建临时文件夹：%1").arg(profileDir));
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(QUrl::FullyEncoded),
                     QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--norestore"),
                     QStringLiteral("--nologo"), QStringLiteral("--nolockcheck"), QStringLiteral("--convert-to"),
                     // PDF/A-2b: fonts embedded, title and author in the file's metadata.
                     QStringLiteral("pdf:writer_pdf_Export:{\"SelectPdfVersion\":{\"type\":\"long\",\"value\":\"2\"}}"),
                     QStringLiteral("--outdir"), outDir};
    args += documents;
    // The Chinese font names documents use, given the faces this desktop has
    // in their place (Simplified Chinese forms; 黑体 a sans face, 宋体 a
    // serif one) where the named fonts are not installed.
    const QString fontsConf = QDir(profile.path()).filePath(QStringLiteral("fonts.conf"));
    {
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
    }
    QProcess p;
    p.setProgram(office);
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(profile.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), profile.path()); // nothing of the user's own settings is touched
    env.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("svp"));
    env.insert(QStringLiteral("FONTCONFIG_FILE"), fontsConf);
    p.setProcessEnvironment(env);
    // Its own process group, so that a stop reaches every process it started.
    p.setChildProcessModifier([] { ::setpgid(0, 0); });
    p.start();
    if (!p.waitForStarted(10000))
        throw AutomationError(QStringLiteral("无法启动 LibreOffice（%1）：%2").arg(office, p.errorString()));
    if (!p.waitForFinished(timeoutMs)) {
        ::kill(-pid_t(p.processId()), SIGKILL);
        p.waitForFinished(5000);
        throw AutomationError(
            QStringLiteral("LibreOffice 转换文档超过%1仍未完成，已停止。请稍后重试。").arg(durationText(timeoutMs)));
    }
    const QString output = QString::fromLocal8Bit(p.readAll()).trimmed();
    QStringList pdfs;
    for (const QString &d : documents) {
        const QString pdf = QDir(outDir).filePath(QFileInfo(d).completeBaseName() + QStringLiteral(".pdf"));
        if (QFileInfo(pdf).size() > 0)
            pdfs << pdf;
    }
    if (pdfs.isEmpty())
        throw AutomationError(
            QStringLiteral("LibreOffice 未能把文档转换为PDF文件（退出代码 %1）。%2").arg(p.exitCode()).arg(output.right(300)));
    return pdfs;
}

} // namespace word
