#include "BatchExport.h"

#include "RecordDocument.h"
#include "shared/Layout.h"
#include "shared/RecordNumber.h"
#include "shared/SafeFile.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/TempRecordTable.h"
#include "word/DocxWriter.h"
#include "word/OfficeConverter.h"
#include "word/PageRenderer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <malloc.h>

namespace tessaro
{

namespace
{

// The start of text that fits in maxBytes of UTF-8, never splitting a character.
QString fitBytes(const QString &text, int maxBytes)
{
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const int bytes = pair ? 4 : text.at(i).unicode() < 0x80 ? 1 : text.at(i).unicode() < 0x800 ? 2 : 3;
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

int utf8Bytes(const QString &s)
{
    return int(s.toUtf8().size());
}

// The file name (no folder) for the number, with a suffix before the
// extension, shortened to what the folder takes.
QString fileNameFor(const QString &base, const QString &number, const QString &suffix, const QString &extension, int maxBytes)
{
    const QString full = base + number + suffix + extension;
    if (utf8Bytes(full) <= maxBytes)
        return full;
    const QString hash = QLatin1Char('~') +
                         QString::fromLatin1(QCryptographicHash::hash(number.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    const int room = maxBytes - utf8Bytes(hash + suffix + extension);
    return fitBytes(base + number, qMax(0, room)) + hash + suffix + extension;
}

QString safeNumber(const QString &recordNumber)
{
    // A record number is free text: "/" or "\" in it must not turn part of
    // it into folders (and "..", with no "/" left, is only dots).
    static const QString unsafe = QStringLiteral("/\\:*?\"<>|");
    QString number = velmo::trimBlanks(recordNumber);
    for (qsizetype i = 0; i < number.size(); ++i) {
        QChar &c = number[i];
        if (c.isHighSurrogate() && i + 1 < number.size() && number.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        // Control characters, and halves of characters that have no other half.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.isSurrogate() || unsafe.contains(c))
            c = QLatin1Char('_');
    }
    return number;
}

// The chosen name without the extension of a document it was typed with
// ("导出.doc" names the files "导出<编号>.doc", not "导出.doc<编号>.doc").
QString withoutDocumentExtension(const QString &base, const QString &extension)
{
    static const QStringList known{QStringLiteral(".doc"), QStringLiteral(".docx"), QStringLiteral(".pdf")};
    for (const QString &ext : known + QStringList{extension})
        if (!ext.isEmpty() && base.size() > 0 && base.endsWith(ext, Qt::CaseInsensitive))
            return base.chopped(ext.size());
    return base;
}

QString fileNameIn(const QString &chosenName, const QString &recordNumber, const QString &suffix, const QString &extension,
                   int maxBytes = 0)
{
    const qsizetype slash = chosenName.lastIndexOf(QLatin1Char('/'));
    const QString folder = chosenName.left(slash + 1);
    const QString base = withoutDocumentExtension(chosenName.mid(slash + 1), extension);
    return folder +
           fileNameFor(base, safeNumber(recordNumber), suffix, extension, maxBytes > 0 ? maxBytes : velmo::maxNameBytes(folder));
}

// A number as a message shows it: on one line.
QString shown(const QString &number)
{
    QString n = velmo::trimBlanks(number);
    for (QChar &c : n)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    return n;
}

} // namespace

QString BatchFileName(const QString &chosenName, const QString &recordNumber, const QString &extension)
{
    return fileNameIn(chosenName, recordNumber, QString(), extension);
}

BatchNames::BatchNames(QString chosenName, QString extension)
    : m_chosen(std::move(chosenName)), m_extension(std::move(extension)), m_maxBytes(velmo::maxNameBytes(folder()))
{
}

QString BatchNames::take(const QString &recordNumber)
{
    QString name = fileNameIn(m_chosen, recordNumber, QString(), m_extension, m_maxBytes);
    for (int n = 2; m_taken.contains(name); ++n)
        name = fileNameIn(m_chosen, recordNumber, QStringLiteral("(%1)").arg(n), m_extension, m_maxBytes);
    m_taken.insert(name);
    return name;
}

QString BatchNames::folder() const
{
    const QString dir = m_chosen.left(m_chosen.lastIndexOf(QLatin1Char('/')) + 1);
    return dir.isEmpty() ? QStringLiteral(".") : dir;
}

QString BatchFinalMessage(const BatchOutcome &outcome)
{
    if (outcome.failed.isEmpty())
        return QStringLiteral("批量导出完成，请在保存目录下查看导出文件");
    const int shownMax = 10;
    QString t = QStringLiteral("批量导出未全部完成，以下%1份档案未能导出：").arg(outcome.failed.size());
    for (int i = 0; i < outcome.failed.size() && i < shownMax; ++i)
        t += QStringLiteral("\n编号 %1：%2").arg(shown(outcome.failed[i].first), outcome.failed[i].second);
    if (outcome.failed.size() > shownMax)
        t += QStringLiteral("\n……（另有%1份）").arg(outcome.failed.size() - shownMax);
    t += QStringLiteral("\n其余档案已导出，请在保存目录下查看导出文件");
    return t;
}

void KeepMemoryBetweenDocuments()
{
    // A document needs a few megabytes at most: keep up to 256 MB of freed
    // memory at the top of the heap, grow it 64 MB at a time, and serve
    // large blocks from the heap too rather than from mappings of their own.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
}

QString FailureOf(const std::function<void()> &f)
{
    try {
        f();
        return QString();
    } catch (const word::AutomationError &e) {
        return e.message();
    } catch (const velmo::DbError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

void RunBatchStep(BatchOutcome &outcome, const QString &listNumber, const std::function<bool()> &step)
{
    bool found = false;
    const QString reason = FailureOf([&] { found = step(); });
    if (!reason.isEmpty())
        outcome.failed.append({listNumber, reason});
    else if (found)
        ++outcome.written;
    else
        ++outcome.missing;
}

namespace
{
// The batch's document of the record with the list row's number, handed to
// use; false when there is no such record.
bool withBatchDocument(velmo::Connection &db, const QString &number,
                       const std::function<void(const velmo::Row &, word::TDocument &)> &use)
{
    bool found = false;
    const velmo::Row record = velmo::RecordTable::byNumber(db, number, &found);
    if (!found)
        return false;
    WithRecordDocument(record, JoinedPages(record), Layout::Selection, [&](word::TDocument &WordDoc) { use(record, WordDoc); });
    return true;
}

// Documents converted by one LibreOffice process.
const int kGroup = 100;
} // namespace

bool ExportBatchRecord(velmo::Connection &db, const QString &listNumber, BatchNames &names, QString *file)
{
    const QString number = velmo::trimBlanks(listNumber);
    return withBatchDocument(db, number, [&](const velmo::Row &, word::TDocument &WordDoc) {
        const QString target = names.take(number);
        WordDoc.SaveAs(target);
        if (file)
            *file = target;
    });
}

PdfBatch::PdfBatch(velmo::Connection &db, BatchNames &names, QString author, BatchOutcome &outcome)
    : m_db(db), m_names(names), m_author(std::move(author)), m_outcome(outcome), m_office(word::officeProgram())
{
}

PdfBatch::~PdfBatch() = default;

void PdfBatch::add(const QString &listNumber)
{
    const QString number = velmo::trimBlanks(listNumber);
    enum { Missing, Queued, Written } result = Missing;
    const QString reason = FailureOf([&] {
        withBatchDocument(m_db, number, [&](const velmo::Row &record, word::TDocument &WordDoc) {
            WordDoc.BuiltInDocumentProperties.Item(QStringLiteral("Title")).Value =
                OneLine(record.text(velmo::TempRecordTable::col::C_MingCheng));
            WordDoc.BuiltInDocumentProperties.Item(QStringLiteral("Author")).Value = m_author;
            const QString target = m_names.take(number);
            if (m_office.isEmpty()) {
                word::writeFileAtomically(target, word::renderPdf(WordDoc.model()));
                m_outcome.files.append({number, target});
                result = Written;
                return;
            }
            if (!m_dir) {
                // Mode 0700 in the user's private run folder, removed with
                // everything in it; after a crash, by the next start.
                QString error;
                m_dir = velmo::Layout::newRunFolder(QStringLiteral("Tessaro"), &error);
                if (!m_dir)
                    throw word::AutomationError(QStringLiteral("无法创建临时文件夹：%1").arg(error));
            }
            const QString document = QDir(m_dir->path()).filePath(QStringLiteral("%1.docx").arg(++m_serial));
            word::docx::save(WordDoc.model(), document);
            m_pending.append({listNumber, target, document});
            result = Queued; // counted when its PDF is written
        });
    });
    if (!reason.isEmpty())
        m_outcome.failed.append({listNumber, reason});
    else if (result == Written)
        ++m_outcome.written;
    else if (result == Missing)
        ++m_outcome.missing;
    if (m_pending.size() >= kGroup)
        flush();
}

void PdfBatch::finish()
{
    flush();
}

void PdfBatch::flush()
{
    if (m_pending.isEmpty())
        return;
    QStringList documents;
    for (const Pending &p : std::as_const(m_pending))
        documents << p.document;
    QStringList pdfs;
    QString failure;
    try {
        pdfs = word::convertToPdf(m_office, documents, m_dir->path(), word::conversionTimeout(int(documents.size())),
                                  QDir(m_dir->path()).filePath(QStringLiteral("profile")));
    } catch (const word::AutomationError &e) {
        failure = e.message();
    }
    for (const Pending &p : std::as_const(m_pending)) {
        const QString pdf = QDir(m_dir->path()).filePath(QFileInfo(p.document).completeBaseName() + QStringLiteral(".pdf"));
        RunBatchStep(m_outcome, p.number, [&] {
            if (!pdfs.contains(pdf))
                throw word::AutomationError(failure.isEmpty() ? QStringLiteral("LibreOffice 未能生成此档案的PDF文件。")
                                                              : failure);
            QFile f(pdf);
            if (!f.open(QIODevice::ReadOnly))
                throw word::AutomationError(f.errorString());
            word::writeFileAtomically(p.target, f.readAll());
            m_outcome.files.append({velmo::trimBlanks(p.number), p.target});
            return true;
        });
        QFile::remove(p.document);
        QFile::remove(pdf);
    }
    m_pending.clear();
}

} // namespace tessaro
