#pragma once
// The batch exports (jobs "002" and "008"): every record of the list gets its
// own file, named after the chosen name and its record number, and one record
// that cannot be written never stops the others.
#include "shared/Db.h"

#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace tessaro
{

// The batch file name: the chosen name, the trimmed record number and the
// extension, with every character that could lead out of the chosen folder
// (or that a shared folder cannot store) replaced by "_". A name longer than
// the folder's file system takes keeps its start and gets "~" and a short
// hash of the whole number, so the same number always gets the same name.
QString BatchFileName(const QString &chosenName, const QString &recordNumber, const QString &extension = QStringLiteral(".doc"));

// The names of one batch: a name this batch has already written gets a
// numbered suffix ("(2)", "(3)", ...) instead of replacing that file.
class BatchNames
{
  public:
    BatchNames(QString chosenName, QString extension);
    QString take(const QString &recordNumber);
    QString folder() const;

  private:
    QString m_chosen, m_extension;
    int m_maxBytes; // of the folder's file system, asked once
    QSet<QString> m_taken;
};

// What a batch did: the files it wrote, and the records it could not write,
// each with the reason.
struct BatchOutcome {
    int written = 0;
    QList<QPair<QString, QString>> files;  // record number (trimmed), the file written for it
    int missing = 0;                       // list numbers with no record (skipped, as before)
    QList<QPair<QString, QString>> failed; // record number, reason
    // Written by the page renderer because LibreOffice could not convert
    // them: record number, LibreOffice's reason.
    QList<QPair<QString, QString>> rendered;
    // Not exported: the access check refused them before the batch began.
    QStringList refused;
};

// The final message: "批量导出完成，请在保存目录下查看导出文件" when every
// record was written, else the records that were not (refused or failed), named.
QString BatchFinalMessage(const BatchOutcome &outcome);
// A record number as a message shows it: trimmed, on one line.
QString ShownNumber(const QString &number);
// "\n编号 …" for each number, the first ten of a longer list and how many more.
QString NumberList(const QStringList &numbers);

// The Word export of one record of the batch (job 002): the record of table
// 005 with the list row's number, laid out in the selection layout and saved
// under names.take(number), whose name goes to *file. False when no record
// has that number; throws when it cannot be written.
bool ExportBatchRecord(velmo::Connection &db, const QString &listNumber, BatchNames &names, QString *file = nullptr);

// The PDF export (job 008): each record's document, as the Word batch lays
// it out, with the title "咨询记录：…" and the operator as its author, saved
// as PDF under names.take(number). With LibreOffice the documents go through
// it in groups (one process for many files); a group that fails or runs out
// of time is tried again one record at a time, and a record LibreOffice
// still cannot convert is written by the page renderer (and named in the
// outcome). Without LibreOffice the page renderer writes each file.
class PdfBatch
{
  public:
    PdfBatch(velmo::Connection &db, BatchNames &names, QString author, BatchOutcome &outcome);
    ~PdfBatch();
    void add(const QString &listNumber);
    // Converts and writes what is still waiting.
    void finish();

  private:
    struct Pending {
        QString number, target, document;
    };
    void flush();
    // Converts one group; the records it could not convert, with the reason.
    QList<QPair<qsizetype, QString>> convert(const QList<qsizetype> &group);
    void render(const Pending &p, const QString &why);

    velmo::Connection &m_db;
    BatchNames &m_names;
    QString m_author;
    BatchOutcome &m_outcome;
    QString m_office;
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<Pending> m_pending;
    int m_serial = 0;
};

// Keeps freed memory in the process between the documents of a batch,
// instead of giving it back to the system after each one and taking it again
// (as fresh, zeroed pages) for the next. Called once at the start.
void KeepMemoryBetweenDocuments();

// The text of the error f raises, or empty when it raises none.
QString FailureOf(const std::function<void()> &f);
// Runs one record's export and files its result in outcome; never throws.
void RunBatchStep(BatchOutcome &outcome, const QString &listNumber, const std::function<bool()> &step);

} // namespace tessaro
