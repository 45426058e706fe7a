// Batch export benchmark: 1,000 records exported through the batch job's
// path (the list of table 008, each record read from table 005, laid out in
// the selection layout and saved as its own document) with no word
// processor, against the floor: zipping the same document parts again,
// already built, with the same compression.
//
// This program starts itself twice: once to fill the database, then once (a
// fresh process, as the generator is) to export, so the peak memory printed
// is that of the batch. (A child starts with its parent's peak, so the
// parent stays small.)
#include "RecordDocument.h"
#include "shared/Schema.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/TempRecordTable.h"
#include "word/DocxWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace
{

double peakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}

QString text(const QString &unit, int chars)
{
    QString t;
    while (t.size() < chars)
        t += unit;
    return t.left(chars);
}

velmo::ConnectionSpec specFor(const QString &dir)
{
    velmo::ConnectionSpec dbSpec;
    dbSpec.engine = velmo::Engine::SQLite;
    dbSpec.sqlitePath = QDir(dir).filePath(QStringLiteral("Adata.db"));
    dbSpec.password = QStringLiteral("bench");
    return dbSpec;
}

// Records of a realistic size: four pages of counselling text, a summary and
// an appendix, some with a missing summary or page (blank runs).
void fill(const QString &dir, int count)
{
    auto db = velmo::openConnection(specFor(dir));
    velmo::ensureSchema(*db);
    const QString para = QStringLiteral("来访者自述近来工作压力较大，夜间入睡困难，早醒，白天注意力不集中。"
                                        "咨询师与来访者讨论了压力来源及应对方式，布置了放松训练作业。\n");
    velmo::Transaction t(*db);
    for (int i = 0; i < count; ++i) {
        const QString number = QStringLiteral("2024%1").arg(i, 6, 10, QLatin1Char('0'));
        velmo::Fields f{{QStringLiteral("I_BianBho"), number},
                        {QStringLiteral("C_MingCheng"), QStringLiteral("咨询记录：%1").arg(i + 1, 6, 10, QLatin1Char('0'))},
                        {QStringLiteral("C_LieBie"), QStringLiteral("焦虑与睡眠")},
                        {QStringLiteral("C_ZiXunShi"), QStringLiteral("王老师")},
                        {QStringLiteral("C_XingMing"), QStringLiteral("来访者%1").arg(i)},
                        {QStringLiteral("C_XingBie"), i % 2 ? QStringLiteral("男") : QStringLiteral("女")},
                        {QStringLiteral("I_NianLing"), QString::number(20 + i % 50)},
                        {QStringLiteral("C_XueLi"), QStringLiteral("本科")},
                        {QStringLiteral("C_ZhiYe"), QStringLiteral("教师")},
                        {QStringLiteral("C_DianHua"), QStringLiteral("13800138000")},
                        {QStringLiteral("C_JianYaoXuShu"), i % 10 ? text(para, 300) : QString()},
                        {QStringLiteral("C_ZiXunJiLu1"), text(para, 900)},
                        {QStringLiteral("C_ZiXunJiLu2"), text(para, 900)},
                        {QStringLiteral("C_ZiXunJiLu3"), i % 3 ? text(para, 600) : QString()},
                        {QStringLiteral("C_ZiXunJiLu4"), QString()},
                        {QStringLiteral("C_FuLu1"), text(QStringLiteral("SCL-90 总分 152，焦虑因子 2.6。"), 120)},
                        {QStringLiteral("D_RiQi"), QStringLiteral("2024-03-15")}};
        velmo::RecordTable::insert(*db, f);
        velmo::TempRecordTable::append(*db, {{QStringLiteral("I_BianBho"), number}});
    }
    t.commit();
}

int exportAll(const QString &dir)
{
    auto db = velmo::openConnection(specFor(dir));

    const QString exportDir = QDir(dir).filePath(QStringLiteral("export"));
    QDir().mkpath(exportDir);
    const QString chosen = exportDir + QStringLiteral("/档案");

    // The batch job: its list, then one document per record.
    QElapsedTimer timer;
    timer.start();
    const QStringList list = velmo::TempRecordTable::numbers(*db, QString());
    int written = 0;
    for (const QString &number : list)
        written += tessaro::ExportBatchRecord(*db, number, chosen) ? 1 : 0;
    const qint64 exportNs = timer.nsecsElapsed();
    const double exportPeak = peakMegabytes();
    const int count = int(list.size());

    // The same documents again, step by step: where the time goes, and the
    // floor (the parts, already built, zipped again with the same compression).
    qint64 readNs = 0, buildNs = 0, serialiseNs = 0, zipNs = 0, writeNs = 0, bytes = 0;
    const QString floorDir = QDir(dir).filePath(QStringLiteral("floor"));
    QDir().mkpath(floorDir);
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
        const QByteArray zipped = word::docx::zipParts(parts); // the floor
        zipNs += timer.nsecsElapsed();
        bytes += zipped.size();

        timer.restart();
        word::docx::writeFileAtomically(floorDir + QStringLiteral("/档案") + number + QStringLiteral(".doc"), zipped);
        writeNs += timer.nsecsElapsed();
    }

    auto ms = [count](qint64 ns) { return ns / 1e6 / count; };
    std::printf("documents:                 %d of %d exported, %.1f KB each\n", written, count, bytes / 1024.0 / count);
    std::printf("batch export:              %.3f ms per document (%.2f s in all)\n", ms(exportNs), exportNs / 1e9);
    std::printf("floor (zip the parts):     %.3f ms per document\n", ms(zipNs));
    std::printf("ratio to the floor:        %.2fx (target at most 1.5x)\n", double(exportNs) / double(zipNs));
    std::printf("peak memory of the batch:  %.1f MB (target under 30 MB)\n", exportPeak);
    std::printf("where the time goes:       read %.3f, lay out %.3f, serialise %.3f, zip %.3f, write %.3f ms\n", ms(readNs),
                ms(buildNs), ms(serialiseNs), ms(zipNs), ms(writeNs));
    return written == count ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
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
    for (const QStringList &step : {QStringList{QStringLiteral("--fill"), dir.path(), QString::number(count)},
                                    QStringList{QStringLiteral("--export"), dir.path()}}) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QCoreApplication::applicationFilePath(), step);
        run.waitForFinished(-1);
        if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
            return 1;
    }
    return 0;
}
