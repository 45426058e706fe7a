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

// A message names at most this many records of a list.
constexpr int kShownMax = 10;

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

QString ShownNumber(const QString &number)
{
    return shown(number);
}

QString NumberList(const QStringList &numbers)
{
    QString t;
    for (int i = 0; i < numbers.size() && i < kShownMax; ++i)
        t += QStringLiteral("\n编号 %1").arg(shown(numbers[i]));
    if (numbers.size() > kShownMax)
        t += QStringLiteral("\n……（另有%1份）").arg(numbers.size() - kShownMax);
    return t;
}

QString BatchFinalMessage(const BatchOutcome &outcome)
{
    const auto list = [&](const QList<QPair<QString, QString>> &records) {
        QString t;
        for (int i = 0; i < records.size() && i < kShownMax; ++i)
            t += QStringLiteral("\n编号 %1：%2").arg(shown(records[i].first), records[i].second);
        if (records.size() > kShownMax)
            t += QStringLiteral("\n……（另有%1份）").arg(records.size() - kShownMax);
        return t;
    };
    QString rendered;
    if (!outcome.rendered.isEmpty())
        rendered = QStringLiteral("以下%1份档案 LibreOffice 未能转换，已由本系统自行排版导出：").arg(outcome.rendered.size()) +
                   list(outcome.rendered);
    if (outcome.failed.isEmpty() && outcome.refused.isEmpty()) {
        if (rendered.isEmpty())
            return QStringLiteral("批量导出完成，请在保存目录下查看导出文件");
        return QStringLiteral("批量导出完成。") + rendered + QStringLiteral("\n请在保存目录下查看导出文件");
    }
    QStringList parts;
    if (!outcome.refused.isEmpty())
        parts << QStringLiteral("您没有打印或导出以下%1份咨询档案的权限，未导出：").arg(outcome.refused.size()) +
                     NumberList(outcome.refused);
    if (!outcome.failed.isEmpty())
        parts << QStringLiteral("以下%1份档案未能导出：").arg(outcome.failed.size()) + list(outcome.failed);
    if (!rendered.isEmpty())
        parts << rendered;
    return QStringLiteral("批量导出未全部完成，") + parts.join(QLatin1Char('\n')) +
           QStringLiteral("\n其余档案已导出，请在保存目录下查看导出文件");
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
                       const std::function<void(const velmo::Row &, word::TDocument &)> &use);

// The PDF batch's document: the batch's, with its title and author set.
bool withPdfDocument(velmo::Connection &db, const QString &number, const QString &author,
                     const std::function<void(word::TDocument &)> &use)
{
    return withBatchDocument(db, number, [&](const velmo::Row &record, word::TDocument &WordDoc) {
        WordDoc.BuiltInDocumentProperties.Item(QStringLiteral("Title")).Value =
            OneLine(record.text(velmo::TempRecordTable::col::C_MingCheng));
        WordDoc.BuiltInDocumentProperties.Item(QStringLiteral("Author")).Value = author;
        use(WordDoc);
    });
}

bool withBatchDocument(velmo::Connection &db, const QString &number,
                       const std::function<void(const velmo::Row &, word::TDocument &)> &use)
{
    bool found = false;
    const velmo::Row record = velmo::RecordTable::byNumber(db, number, &found);
    if (!found)
        return false;
    WithRecordDocument(record, JoinedPages(record), Layout::Selection, StoredSignOff(db, record),
                       [&](word::TDocument &WordDoc) { use(record, WordDoc); });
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
        withPdfDocument(m_db, number, m_author, [&](word::TDocument &WordDoc) {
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

QList<QPair<qsizetype, QString>> PdfBatch::convert(const QList<qsizetype> &group)
{
    QStringList documents;
    for (qsizetype i : group)
        documents << m_pending[i].document;
    QStringList pdfs;
    QString failure;
    try {
        pdfs = word::convertToPdf(m_office, documents, m_dir->path(), word::conversionTimeout(documents),
                                  QDir(m_dir->path()).filePath(QStringLiteral("profile")));
    } catch (const word::AutomationError &e) {
        failure = e.message();
    }
    QList<QPair<qsizetype, QString>> notConverted;
    for (qsizetype i : group) {
        const Pending &p = m_pending[i];
        const QString pdf = QDir(m_dir->path()).filePath(QFileInfo(p.document).completeBaseName() + QStringLiteral(".pdf"));
        if (!pdfs.contains(pdf)) {
            QFile::remove(pdf); // a part written before a stop
            notConverted.append({i, failure.isEmpty() ? QStringLiteral("LibreOffice 未能生成此档案的PDF文件。") : failure});
            continue;
        }
        RunBatchStep(m_outcome, p.number, [&] {
            QFile f(pdf);
            if (!f.open(QIODevice::ReadOnly))
                throw word::AutomationError(f.errorString());
            word::writeFileAtomically(p.target, f.readAll());
            m_outcome.files.append({velmo::trimBlanks(p.number), p.target});
            return true;
        });
        QFile::remove(pdf);
    }
    return notConverted;
}

void PdfBatch::render(const Pending &p, const QString &why)
{
    RunBatchStep(m_outcome, p.number, [&] {
        const QString number = velmo::trimBlanks(p.number);
        const bool found = withPdfDocument(m_db, number, m_author, [&](word::TDocument &WordDoc) {
            word::writeFileAtomically(p.target, word::renderPdf(WordDoc.model()));
        });
        if (!found)
            throw word::AutomationError(QStringLiteral("档案已被删除。"));
        m_outcome.files.append({number, p.target});
        m_outcome.rendered.append({p.number, why});
        return true;
    });
}

void PdfBatch::flush()
{
    if (m_pending.isEmpty())
        return;
    QList<qsizetype> all;
    for (qsizetype i = 0; i < m_pending.size(); ++i)
        all << i;
    // One record that LibreOffice cannot convert in time must not cost the
    // others of its group: they go again, each on its own, and what still
    // fails is laid out by the page renderer.
    QList<QPair<qsizetype, QString>> left = convert(all);
    if (all.size() > 1 && !left.isEmpty()) {
        QList<QPair<qsizetype, QString>> again;
        for (const auto &l : std::as_const(left))
            again += convert({l.first});
        left = again;
    }
    for (const auto &l : std::as_const(left))
        render(m_pending[l.first], l.second);
    for (const Pending &p : std::as_const(m_pending))
        QFile::remove(p.document);
    m_pending.clear();
}

} // namespace tessaro
