#pragma once
// Printing through the word processor that opens our documents on Linux:
// LibreOffice, run headless on a private profile, turns the very document
// SaveAs writes into PDF. Many documents go through one process.
#include <QString>
#include <QStringList>

namespace word
{

// LibreOffice's soffice when it is installed (Print/LibreOffice of the
// installation settings, else found on PATH) and not turned off with
// "none"; empty otherwise.
QString officeProgram();

// Converts the documents (full paths) to PDF files of the same base names in
// outDir, with one headless process that has a profile folder of its own (so
// a word processor the user has open is not disturbed). Throws
// AutomationError with a clear text when the process fails or has not ended
// within timeoutMs (it is then stopped). A document that produced no PDF is
// missing from the result.
// profileDir: a private folder to keep the profile in across the
// conversions of one batch (its first start builds it); empty: a new one.
QStringList convertToPdf(const QString &office, const QStringList &documents, const QString &outDir, int timeoutMs,
                         const QString &profileDir = QString());

// How long a conversion of n documents may take: one minute, and a little
// more for each document of a batch.
int conversionTimeout(int documents);
// How long the conversion of these files may take: conversionTimeout of
// their number, and one second more for each 8 KB of their size (a page of
// 256 KB of text takes LibreOffice well over half a minute).
int conversionTimeout(const QStringList &documents);

// A time limit as the messages name it: "20秒", "1分钟", "4分18秒".
QString durationText(int ms);

} // namespace word
