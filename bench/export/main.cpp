// Batch export benchmark: 1,000 records exported through the batch job's
// path (the list of table 008, each record read from table 005, laid out in
// the selection layout and saved as its own document) with no word
// processor, against the floor: the same document parts, already built,
// deflated by zlib directly with one stream reused for all of them and
// written to a file. Then the PDF export of the same records (job 008), per
// document, with the page renderer and, where it is installed, through
// LibreOffice in groups; and the page renderer's time on long texts. The
// batch's time includes the access check of its list (written for the
// administrator); the same list written for a receptionist, every row
// refused and logged, is timed beside it.
//
// This program starts itself twice: once to fill the database, then once (a
// fresh process, as the generator is) to export, so the peak memory printed
// is that of the batch. (A child starts with its parent's peak, so the
// parent stays small.)
#include "BatchExport.h"
#include "JobAccess.h"
#include "RecordDocument.h"
#include "shared/SafeFile.h"
#include "shared/Schema.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/TempRecordTable.h"
#include "word/DocxWriter.h"

#include "shared/InstallSettings.h"
#include "word/OfficeConverter.h"
#include "word/PageRenderer.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

namespace
{

double peakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// The processor time this process has used, in nanoseconds: on a machine
// busy with other work the steadier figure beside the elapsed time.
qint64 cpuNs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (qint64(u.ru_utime.tv_sec) + u.ru_stime.tv_sec) * 1000000000 +
           (qint64(u.ru_utime.tv_usec) + u.ru_stime.tv_usec) * 1000;
}

QString text(const QString &unit, int chars)
{
    QString t;
    while (t.size() < chars)
        t += unit;
    return t.left(chars);
}

const QString kAdmin = QStringLiteral("CZ001");
const QString kReception = QStringLiteral("CZ002");

// The settings that open the benchmark's own SQLite database in dir.
velmo::ConnectionSettings benchConnectionSettings(const QString &dir)
{
    velmo::ConnectionSettings dbSettings;
    dbSettings.engine = velmo::Engine::SQLite;
    dbSettings.sqlitePath = QDir(dir).filePath(QStringLiteral("Adata.db"));
    dbSettings.password = QStringLiteral("bench");
    return dbSettings;
}

// Records of a realistic size: four pages of counselling text, a summary and
// an appendix, some with a missing summary or page (blank runs).
void fill(const QString &dir, int count)
{
    auto db = velmo::openConnection(benchConnectionSettings(dir));
    velmo::ensureSchema(*db);
    const QString para = QStringLiteral("来访者自述近来工作压力较大，夜间入睡困难，早醒，白天注意力不集中。"
                                        "咨询师与来访者讨论了压力来源及应对方式，布置了放松训练作业。\n");
    velmo::Transaction t(*db);
    for (int i = 0; i < count; ++i) {
        const QString number = QStringLiteral("2024%1").arg(i, 6, 10, QLatin1Char('0'));
        velmo::Fields f{
            {velmo::TempRecordTable::col::I_BianBho, number},
            {velmo::TempRecordTable::col::C_MingCheng, QStringLiteral("咨询记录：%1").arg(i + 1, 6, 10, QLatin1Char('0'))},
            {velmo::TempRecordTable::col::C_LieBie, QStringLiteral("焦虑与睡眠")},
            {velmo::TempRecordTable::col::C_ZiXunShi, QStringLiteral("王老师")},
            {velmo::TempRecordTable::col::C_XingMing, QStringLiteral("来访者%1").arg(i)},
            {velmo::TempRecordTable::col::C_XingBie, i % 2 ? QStringLiteral("男") : QStringLiteral("女")},
            {velmo::TempRecordTable::col::I_NianLing, QString::number(20 + i % 50)},
            {velmo::TempRecordTable::col::C_XueLi, QStringLiteral("本科")},
            {velmo::TempRecordTable::col::C_ZhiYe, QStringLiteral("教师")},
            {velmo::TempRecordTable::col::C_DianHua, QStringLiteral("13800138000")},
            {velmo::TempRecordTable::col::C_JianYaoXuShu, i % 10 ? text(para, 300) : QString()},
            {velmo::TempRecordTable::col::C_ZiXunJiLu1, text(para, 900)},
            {velmo::TempRecordTable::col::C_ZiXunJiLu2, text(para, 900)},
            {velmo::TempRecordTable::col::C_ZiXunJiLu3, i % 3 ? text(para, 600) : QString()},
            {velmo::TempRecordTable::col::C_ZiXunJiLu4, QString()},
            {velmo::TempRecordTable::col::C_FuLu1, text(QStringLiteral("SCL-90 总分 152，焦虑因子 2.6。"), 120)},
            {velmo::TempRecordTable::col::D_RiQi, QStringLiteral("2024-03-15")}};
        velmo::RecordTable::insert(*db, f);
        velmo::TempRecordTable::append(*db, {{velmo::TempRecordTable::col::I_BianBho, number}}, QString(), kAdmin);
    }
    t.commit();
    // The administrator the list was written for (the first account always
    // is one), and a receptionist, whom the access check refuses every record.
    velmo::OperatorTable::insert(*db, {{velmo::OperatorTable::col::C_XingMing, QStringLiteral("管理员")}});
    velmo::OperatorTable::insert(*db, {{velmo::OperatorTable::col::I_YuanGongID, kReception},
                                       {velmo::OperatorTable::col::C_XingMing, QStringLiteral("前台")},
                                       {velmo::OperatorTable::col::C_JueSe, QStringLiteral("前台")}});
}

int exportAll(const QString &dir)
{
    auto db = velmo::openConnection(benchConnectionSettings(dir));

    const QString exportDir = QDir(dir).filePath(QStringLiteral("export"));
    QDir().mkpath(exportDir);
    const QString chosen = exportDir + QStringLiteral("/档案");

    // The batch job: its list, then one document per record.
    QElapsedTimer timer;
    const qint64 exportCpuStart = cpuNs();
    timer.start();
    const QList<velmo::TempRecordTable::Entry> rows = velmo::TempRecordTable::entries(*db, QString());
    const QStringList list = tessaro::CheckJobRows(*db, rows).allowed;
    const qint64 checkNs = timer.nsecsElapsed();
    int written = 0;
    tessaro::BatchNames names(chosen, QStringLiteral(".doc"));
    for (const QString &number : list)
        written += tessaro::ExportBatchRecord(*db, number, names) ? 1 : 0;
    const qint64 exportNs = timer.nsecsElapsed();
    const qint64 exportCpuNs = cpuNs() - exportCpuStart;
    const double exportPeak = peakMegabytes();
    const int count = int(list.size());

    // The same list written for a receptionist: every row refused, each
    // refusal an entry of the log, all in the check's one transaction.
    QList<velmo::TempRecordTable::Entry> refusedRows = rows;
    for (velmo::TempRecordTable::Entry &r : refusedRows)
        r.account = kReception;
    timer.restart();
    const qsizetype refused = tessaro::CheckJobRows(*db, refusedRows).refused.size();
    const qint64 refuseNs = timer.nsecsElapsed();

    // The same documents again, step by step: where the time goes, and the
    // floor (the parts, already built, deflated by zlib with one reused
    // stream and written to a file, with no archive around them).
    qint64 readNs = 0, buildNs = 0, serialiseNs = 0, zipNs = 0, writeNs = 0, floorNs = 0, floorCpuNs = 0, bytes = 0;
    const QString floorDir = QDir(dir).filePath(QStringLiteral("floor"));
    QDir().mkpath(floorDir);
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> buffer;
    int n = 0;
    for (const QString &listed : list) {
        timer.restart();
        bool found = false;
        const QString number = tessaro::TrimBlanks(listed);
        const velmo::Row record = velmo::RecordTable::byNumber(*db, number, &found);
        readNs += timer.nsecsElapsed();

        timer.restart();
        auto WordApp = word::CreateWordApplication();
        word::TDocument WordDoc = WordApp->Documents.Add();
        tessaro::BuildRecordDocument(*WordApp, WordDoc, record, tessaro::JoinedPages(record), tessaro::Layout::Selection);
        buildNs += timer.nsecsElapsed();

        timer.restart();
        const word::docx::Parts parts = word::docx::buildParts(WordDoc.model());
        serialiseNs += timer.nsecsElapsed();
        WordApp->Quit();

        timer.restart();
        const QByteArray zipped = word::docx::zipParts(parts);
        zipNs += timer.nsecsElapsed();
        bytes += zipped.size();

        timer.restart();
        word::writeFileAtomically(floorDir + QStringLiteral("/档案") + number + QStringLiteral(".doc"), zipped);
        writeNs += timer.nsecsElapsed();

        const qint64 floorCpuStart = cpuNs();
        timer.restart();
        size_t used = 0;
        for (const auto &part : parts.files) {
            deflateReset(&z);
            const uLong bound = deflateBound(&z, uLong(part.second.size()));
            if (buffer.size() < used + bound)
                buffer.resize(used + bound);
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(part.second.constData()));
            z.avail_in = uInt(part.second.size());
            z.next_out = buffer.data() + used;
            z.avail_out = uInt(bound);
            deflate(&z, Z_FINISH);
            crc32(0, reinterpret_cast<const Bytef *>(part.second.constData()), uInt(part.second.size()));
            used += bound - z.avail_out;
        }
        const QByteArray name = QFile::encodeName(floorDir + QStringLiteral("/floor%1").arg(++n));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (::write(fd, buffer.data(), used) != ssize_t(used))
                std::printf("floor: short write\n");
            ::close(fd);
        }
        floorNs += timer.nsecsElapsed();
        floorCpuNs += cpuNs() - floorCpuStart;
    }
    deflateEnd(&z);

    auto ms = [count](qint64 ns) { return ns / 1e6 / count; };
    std::printf("documents:                 %d of %d exported, %.1f KB each\n", written, count, bytes / 1024.0 / count);
    std::printf("batch export:              %.3f ms per document (%.2f s in all)\n", ms(exportNs), exportNs / 1e9);
    std::printf("floor (zlib, one stream):  %.3f ms per document\n", ms(floorNs));
    std::printf("ratio to the floor:        %.2fx (target at most 1.5x)\n", double(exportNs) / double(floorNs));
    // Processor time counts only this program's own work: the steadier
    // figure where other programs share the machine.
    std::printf("processor time:            batch %.3f, floor %.3f ms per document, %.2fx\n", ms(exportCpuNs), ms(floorCpuNs),
                double(exportCpuNs) / double(floorCpuNs));
    std::printf("peak memory of the batch:  %.1f MB (target under 30 MB)\n", exportPeak);
    std::printf("access check of the list:  %.3f ms per row allowed (%.2f s in all, in the batch's time above);"
                " %.3f ms per row refused and logged (%lld rows)\n",
                ms(checkNs), checkNs / 1e9, ms(refuseNs), static_cast<long long>(refused));
    std::printf("where the time goes:       read %.3f, lay out %.3f, serialise %.3f, zip %.3f, write %.3f ms\n", ms(readNs),
                ms(buildNs), ms(serialiseNs), ms(zipNs), ms(writeNs));
    return written == count ? 0 : 1;
}

// The PDF export of the same records (a process of its own, with the fonts
// and the platform a PDF needs, so the Word batch's peak above stays its own).
int exportPdf(const QString &dir)
{
    auto db = velmo::openConnection(benchConnectionSettings(dir));
    const QStringList list = velmo::TempRecordTable::numbers(*db, QString());
    const int count = int(list.size());
    QElapsedTimer timer;
    // The Word export once more in this process, as the measure the PDF export is held to.
    const QString wordDir = QDir(dir).filePath(QStringLiteral("word-again"));
    QDir().mkpath(wordDir);
    tessaro::BatchNames wordNames(wordDir + QStringLiteral("/档案"), QStringLiteral(".doc"));
    timer.start();
    qint64 cpu = cpuNs();
    for (const QString &number : list)
        tessaro::ExportBatchRecord(*db, number, wordNames);
    const qint64 exportNs = timer.nsecsElapsed();
    const qint64 exportCpuNs = cpuNs() - cpu;
    std::printf("Word export (again):       %.3f ms per document (processor time %.3f ms)\n", exportNs / 1e6 / count,
                exportCpuNs / 1e6 / count);

    // The PDF export of the same records: the page renderer, then LibreOffice.
    const int pdfCount = qEnvironmentVariableIsSet("BENCH_PDF_COUNT") ? qEnvironmentVariableIntValue("BENCH_PDF_COUNT") : count;
    for (const QString &office : {QStringLiteral("none"), QString()}) {
        velmo::InstallSettings settings;
        settings.officeProgram = office;
        velmo::InstallSettings::setCurrent(settings);
        if (office.isEmpty() && word::officeProgram().isEmpty()) {
            std::printf("PDF export via LibreOffice: not measured (soffice is not installed)\n");
            continue;
        }
        const QString pdfDir = QDir(dir).filePath(office.isEmpty() ? QStringLiteral("pdf-lo") : QStringLiteral("pdf-qt"));
        QDir().mkpath(pdfDir);
        tessaro::BatchNames pdfNames(pdfDir + QStringLiteral("/档案"), QStringLiteral(".pdf"));
        tessaro::BatchOutcome outcome;
        timer.restart();
        cpu = cpuNs();
        {
            tessaro::PdfBatch batch(*db, pdfNames, QStringLiteral("操作员"), outcome);
            for (int i = 0; i < pdfCount && i < count; ++i)
                batch.add(list[i]);
            batch.finish();
        }
        const qint64 pdfNs = timer.nsecsElapsed();
        const qint64 pdfCpuNs = cpuNs() - cpu;
        const int done = qMax(1, outcome.written);
        std::printf("PDF export (%s):%s %.3f ms per document, %d of %d written, %.1fx the Word export (target at most 10x)\n",
                    office.isEmpty() ? "LibreOffice" : "page renderer", office.isEmpty() ? "  " : "", pdfNs / 1e6 / done,
                    outcome.written, qMin(pdfCount, count), (pdfNs / double(done)) / (exportNs / double(count)));
        // LibreOffice works in a process of its own: only this process's share is counted here.
        if (!office.isEmpty())
            std::printf("  processor time:          %.3f ms per document, %.1fx the Word export's\n", pdfCpuNs / 1e6 / done,
                        (pdfCpuNs / double(done)) / (exportCpuNs / double(count)));
    }
    std::printf("peak memory with the PDF export: %.1f MB\n", peakMegabytes());

    // The page renderer on one record with a long pages text.
    for (int kb : {32, 64, 128, 256, 1024}) {
        const QString para = QStringLiteral("来访者自述近来工作压力较大，夜间入睡困难，早醒，白天注意力不集中。");
        QString pages;
        while (pages.size() * 3 < kb * 1024)
            pages += para;
        auto WordApp = word::CreateWordApplication();
        word::TDocument WordDoc = WordApp->Documents.Add();
        velmo::Row record;
        record.set(velmo::TempRecordTable::col::C_ZiXunJiLu1, pages);
        tessaro::BuildRecordDocument(*WordApp, WordDoc, record, pages, tessaro::Layout::Print);
        timer.restart();
        int pageCount = 0;
        word::renderPdf(WordDoc.model(), &pageCount);
        std::printf("page renderer, %4d KB of text: %.2f s for %d pages\n", kb, timer.nsecsElapsed() / 1e9, pageCount);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    tessaro::KeepMemoryBetweenDocuments(); // as the generator does
    if (argc == 3 && QByteArray(argv[1]) == "--pdf") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen"); // the PDF export lays text out with fonts
        QGuiApplication app(argc, argv);
        return exportPdf(app.arguments()[2]);
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--export"))
        return exportAll(args[2]);

    if (args.size() == 4 && args[1] == QLatin1String("--fill")) {
        fill(args[2], args[3].toInt());
        return 0;
    }

    const int count = args.size() > 1 ? args[1].toInt() : 1000;
    QTemporaryDir dir;
    if (!dir.isValid() || count <= 0)
        return 1;
    for (const QStringList &step :
         {QStringList{QStringLiteral("--fill"), dir.path(), QString::number(count)},
          QStringList{QStringLiteral("--export"), dir.path()}, QStringList{QStringLiteral("--pdf"), dir.path()}}) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QCoreApplication::applicationFilePath(), step);
        run.waitForFinished(-1);
        if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
            return 1;
    }
    return 0;
}
