#include "word/Printing.h"

#include "shared/InstallSettings.h"
#include "shared/Layout.h"
#include "shared/SafeFile.h"
#include "word/DocxWriter.h"
#include "word/OfficeConverter.h"
#include "word/PageRenderer.h"
#include "word/WordAutomation.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace word
{

namespace
{

QPrinterInfo chosenPrinter(const velmo::InstallSettings &s)
{
    const QPrinterInfo info = s.printerName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(s.printerName);
    if (info.isNull()) {
        if (!s.printerName.isEmpty())
            throw AutomationError(QStringLiteral("找不到打印机“%1”，请检查安装设置中的打印机名称。").arg(s.printerName));
        throw AutomationError(QStringLiteral("没有可用的打印机。请先安装打印机并设为默认打印机，"
                                             "或在安装设置（Velmo.conf）的 Print/PdfFile 中指定打印到的PDF文件。"));
    }
    return info;
}

// The printer lp sends to: the one the settings name, else the system's
// default. A name the print system's list does not hold is told at once,
// before any conversion; where the list cannot be read, lp itself answers.
QString lpDestination(const velmo::InstallSettings &s)
{
    if (s.printerName.isEmpty())
        return chosenPrinter(s).printerName();
    const QStringList known = QPrinterInfo::availablePrinterNames();
    if (!known.isEmpty() && !known.contains(s.printerName))
        chosenPrinter(s); // throws the message naming it
    return s.printerName;
}

QByteArray readAll(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw AutomationError(QStringLiteral("无法读取打印文件：%1").arg(f.errorString()));
    return f.readAll();
}

// The saved form of the document, converted by LibreOffice, in a private folder.
// A folder for one conversion in the user's private run folder: a crash
// leaves nothing there that the next start does not remove.
std::unique_ptr<QTemporaryDir> privateFolder()
{
    QString error;
    auto dir = velmo::Layout::newRunFolder(QStringLiteral("Tessaro"), &error);
    if (!dir)
        throw AutomationError(QStringLiteral("无法创建临时文件夹：%1").arg(error));
    return dir;
}

// The document as PDF through LibreOffice, in time that grows with its size;
// where LibreOffice fails or runs out of time, laid out by the page renderer
// (a long page takes it seconds where LibreOffice takes minutes).
QString convertedPdf(const QString &office, const Document &doc, const QTemporaryDir &dir)
{
    const QString docx = QDir(dir.path()).filePath(QStringLiteral("print.docx"));
    docx::save(doc, docx);
    try {
        const QStringList pdfs = convertToPdf(office, {docx}, dir.path(), conversionTimeout(QStringList{docx}));
        return pdfs.first();
    } catch (const AutomationError &e) {
        qWarning().noquote() << QStringLiteral("LibreOffice 未能转换打印文件，改由本系统排版：%1").arg(e.message());
    }
    const QString pdf = QDir(dir.path()).filePath(QStringLiteral("rendered.pdf"));
    QFile f(pdf);
    const QByteArray bytes = renderPdf(doc);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush())
        throw AutomationError(QStringLiteral("无法写入打印文件：%1").arg(f.errorString()));
    return pdf;
}

} // namespace

QByteArray documentPdf(const Document &doc)
{
    const QString office = officeProgram();
    if (office.isEmpty())
        return renderPdf(doc);
    const auto dir = privateFolder(); // mode 0700: the record never sits where others can read it
    return readAll(convertedPdf(office, doc, *dir));
}

void printDocument(const Document &doc)
{
    const velmo::InstallSettings &s = velmo::InstallSettings::current();
    if (!s.printPdfFile.isEmpty()) {
        writeFileAtomically(s.printPdfFile, documentPdf(doc));
        return;
    }
    const QString office = officeProgram();
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (!office.isEmpty() && !lp.isEmpty()) {
        const QString printer = lpDestination(s);
        const auto dir = privateFolder();
        const QString pdf = convertedPdf(office, doc, *dir);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(lp, {QStringLiteral("-d"), printer, QStringLiteral("-t"), QStringLiteral("Tessaro"), pdf});
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw AutomationError(
                QStringLiteral("无法把文件送到打印机“%1”：%2").arg(printer, QString::fromLocal8Bit(p.readAll()).trimmed()));
        return;
    }
    // Without LibreOffice (or without CUPS's lp): the page renderer on Qt's printer.
    const QPrinterInfo info = chosenPrinter(s);
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(doc.title.isEmpty() ? QStringLiteral("Tessaro") : doc.title);
    printer.setFullPage(true);
    renderDocument(doc, printer, printer.resolution());
}

// The automation object's print call lives with the printing, so that the
// document code without it (velmo_documents) needs no widgets.
void TDocument::PrintOut()
{
    printDocument(model());
}

} // namespace word
