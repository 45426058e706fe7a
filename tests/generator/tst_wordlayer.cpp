// The automation layer and the record document it builds, read back by
// python-docx: where every value lands in each layout, fonts, merges, blank
// runs, characters XML cannot carry, safe saving and printing.
#include "BatchExport.h"
#include "GenTestSupport.h"
#include "RecordDocument.h"
#include "shared/InstallSettings.h"
#include "shared/RecordNumber.h"
#include "shared/SafeFile.h"
#include "word/DocxWriter.h"
#include "word/OfficeConverter.h"
#include "word/PageRenderer.h"
#include "word/WordAutomation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace gentest;
using tessaro::Layout;

namespace
{
// Returns n ASCII spaces; expected texts are built with it so each padding reads as a count, e.g.
// blanks(41) for the gap on the number line.
QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}
// Reads a JSON value as a string; QJsonValue::toString gives an empty string for a missing or
// non-string value, so an absent key compares equal to QString() instead of failing.
QString s(const QJsonValue &v)
{
    return v.toString();
}
} // namespace

// Each private slot is one Qt Test case, and a slot ending in _data feeds rows to the slot of the
// same name; m_dir lives as long as the object, so every case writes into one folder and file
// names must not collide across cases.
class TstWordLayer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts build() calls so each saved document gets its own name (doc1.doc, doc2.doc, ...) and
    // a test that builds several layouts keeps every file apart.
    int m_n = 0;
    // Filled by readDocx when reading a saved file fails; callers hand it to QVERIFY2 so an empty
    // result shows its reason.
    QString m_error;

    // Builds the record document through the layer, saves it and reads it back.
    QJsonObject build(Layout layout, const QMap<QString, QString> &fields, const QString &pagesText)
    {
        // Follows the whole automation sequence: create the application, add a document, fill it,
        // save, close and quit. The file is named .doc but is read back by readDocx, so what
        // SaveAs writes must be a docx package.
        auto WordApp = word::CreateWordApplication();
        word::TDocument WordDoc = WordApp->Documents.Add();
        tessaro::BuildRecordDocument(*WordApp, WordDoc, rowOf(fields), pagesText, layout);
        const QString file = m_dir.filePath(QStringLiteral("doc%1.doc").arg(++m_n));
        WordDoc.SaveAs(file);
        WordDoc.Saved = true;
        WordDoc.Close();
        WordApp->Quit();
        // An empty object means the file could not be read, and m_error then holds why.
        return readDocx(file, &m_error);
    }
    QJsonObject build(Layout layout, const QMap<QString, QString> &fields = sampleFields())
    {
        // The pages text defaults to the C_ZiXunJiLu1 field, so the fourth table row shows the
        // first page's record (PAGEONE ... in the sample) unless a test passes its own pages text.
        return build(layout, fields, fields.value(QStringLiteral("C_ZiXunJiLu1")));
    }

  private slots:
    void paddings_data()
    {
        // Each row gives a layout, the length of the category value and the blanks expected
        // between it and the counsellor label. Cell loses two blanks per character (0→49, 9→31),
        // one more from 10 on (10→28, 16→16), and Print stays three above Cell at 0, 10 and 16
        // (52, 31, 19).
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("blanks");
        QTest::newRow("cell 0") << int(Layout::Cell) << 0 << 49;
        QTest::newRow("cell 9") << int(Layout::Cell) << 9 << 31;
        QTest::newRow("cell 10") << int(Layout::Cell) << 10 << 28;
        QTest::newRow("cell 16") << int(Layout::Cell) << 16 << 16;
        // Selection sits one above Cell at 0 and 10 (50, 29) and CellPreview one above at 16 (17);
        // the same offsets give the 46 blanks after the two-character category in the selection
        // and preview tests against Cell's 45.
        QTest::newRow("selection 0") << int(Layout::Selection) << 0 << 50;
        QTest::newRow("selection 10") << int(Layout::Selection) << 10 << 29;
        QTest::newRow("preview 16") << int(Layout::CellPreview) << 16 << 17;
        QTest::newRow("print 0") << int(Layout::Print) << 0 << 52;
        QTest::newRow("print 10") << int(Layout::Print) << 10 << 31;
        QTest::newRow("print 16") << int(Layout::Print) << 16 << 19;
        // The floor: a value long enough to fill the line still gets one separating blank, never
        // none or a negative count.
        QTest::newRow("cell 17: one blank") << int(Layout::Cell) << 17 << 1;
        QTest::newRow("print 40: one blank") << int(Layout::Print) << 40 << 1;
    }
    void paddings()
    {
        QFETCH(int, layout);
        QFETCH(int, length);
        QFETCH(int, blanks);
        // The layout travels through the data table as an int, since that column is declared int,
        // and is cast back to Layout here.
        QCOMPARE(tessaro::CategoryPadding(Layout(layout), length), blanks);
    }

    void phoneAndTrimAndNames()
    {
        // Pairs of phone length and expected leading blanks; an eleven-digit number gets 5, the
        // blanks(5) before 13800138000 in the cell layout, while lengths 0, 10 and 12 get none.
        const QList<QPair<int, int>> phone{{7, 7}, {8, 6}, {11, 5}, {12, 0}, {18, 2}, {22, 1}, {0, 0}, {10, 0}};
        for (const auto &p : phone)
            QCOMPARE(tessaro::PhonePadding(p.first), p.second);

        // Trimming removes tabs, carriage returns and line feeds at both ends, not spaces only.
        QCOMPARE(tessaro::TrimBlanks(QStringLiteral(" \t2024\r\n ")), QStringLiteral("2024"));
        // The ideographic space is text, not a blank.
        QCOMPARE(tessaro::TrimBlanks(QStringLiteral("\u3000"
                                                    "2024")),
                 QStringLiteral("\u3000"
                                "2024"));
    }

    void batchFileNamesStayInTheChosenFolder_data()
    {
        // The number is appended to the chosen path as a file-name suffix: slashes, backslashes,
        // colons, wildcards and control characters become underscores and outer blanks are
        // trimmed, so "../../etc/x" becomes ".._.._etc_x.doc" with its dots kept and no separator
        // left.
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << QStringLiteral(" 2024031501 ") << QStringLiteral("2024031501.doc");
        QTest::newRow("parent") << QStringLiteral("../../etc/x") << QStringLiteral(".._.._etc_x.doc");
        QTest::newRow("dots only") << QStringLiteral("..") << QStringLiteral("...doc");
        QTest::newRow("absolute") << QStringLiteral("/tmp/evil") << QStringLiteral("_tmp_evil.doc");
        QTest::newRow("backslash") << QStringLiteral("a\\b:c*?") << QStringLiteral("a_b_c__.doc");
        QTest::newRow("control") << QStringLiteral("a\u0001b") << QStringLiteral("a_b.doc");
        QTest::newRow("chinese") << QStringLiteral("档案甲") << QStringLiteral("档案甲.doc");
    }
    void batchFileNamesStayInTheChosenFolder()
    {
        QFETCH(QString, number);
        QFETCH(QString, fileName);
        // The chosen name 档案 is a prefix inside m_dir, so every result starts with it, e.g.
        // 档案2024031501.doc.
        const QString chosen = m_dir.filePath(QStringLiteral("档案"));
        const QString name = tessaro::BatchFileName(chosen, number);
        // The second check compares folders: whatever the number holds, the file lands in the
        // directory of the chosen name.
        QCOMPARE(name, chosen + fileName);
        QCOMPARE(QFileInfo(name).absolutePath(), QFileInfo(chosen).absolutePath());
    }

    // The chosen name's own document extension is not kept in the middle
    // of every file's name.
    void batchFileNamesDropTheChosenExtension_data()
    {
        // The extension column is what the export writes; the chosen name's own .doc, .DOC, .docx
        // or .pdf ending is dropped before the number goes on, whatever is being written. Another
        // dot stays, as in 2024.春7.pdf, and a chosen name that is only ".pdf" leaves 7.pdf.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("no extension") << QStringLiteral("导出") << QStringLiteral(".doc") << QStringLiteral("导出7.doc");
        QTest::newRow(".doc, Word") << QStringLiteral("导出.doc") << QStringLiteral(".doc") << QStringLiteral("导出7.doc");
        QTest::newRow(".DOC, Word") << QStringLiteral("导出.DOC") << QStringLiteral(".doc") << QStringLiteral("导出7.doc");
        QTest::newRow(".docx, Word") << QStringLiteral("导出.docx") << QStringLiteral(".doc") << QStringLiteral("导出7.doc");
        QTest::newRow(".pdf, PDF") << QStringLiteral("导出.pdf") << QStringLiteral(".pdf") << QStringLiteral("导出7.pdf");
        QTest::newRow(".doc, PDF") << QStringLiteral("导出.doc") << QStringLiteral(".pdf") << QStringLiteral("导出7.pdf");
        QTest::newRow("other dot kept") << QStringLiteral("2024.春") << QStringLiteral(".pdf") << QStringLiteral("2024.春7.pdf");
        QTest::newRow("only the extension") << QStringLiteral(".pdf") << QStringLiteral(".pdf") << QStringLiteral("7.pdf");
    }
    void batchFileNamesDropTheChosenExtension()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, extension);
        QFETCH(QString, fileName);
        // The one-off BatchFileName and a fresh BatchNames must name the first file the same way.
        QCOMPARE(QFileInfo(tessaro::BatchFileName(m_dir.filePath(chosen), QStringLiteral("7"), extension)).fileName(), fileName);
        tessaro::BatchNames names(m_dir.filePath(chosen), extension);
        QCOMPARE(QFileInfo(names.take(QStringLiteral("7"))).fileName(), fileName);
    }

    // Names that are long, or longer than a file system takes, still name a
    // file in the chosen folder: the same number always the same file, two
    // numbers with the same start two files.
    void batchFileNamesFitTheFileSystem_data()
    {
        // repeat is the number's length: repeat−1 sevens then a letter. At 240 the UTF-8 file name
        // is 6 bytes of 档案, 240 digits and 4 of .doc, 250 bytes in all, under the 255 checked
        // below; 300 and 4000 exceed it and must be shortened.
        QTest::addColumn<int>("repeat");
        QTest::addColumn<bool>("shortened");
        QTest::newRow("240 characters: kept whole") << 240 << false;
        QTest::newRow("300 characters") << 300 << true;
        QTest::newRow("4000 characters") << 4000 << true;
    }
    void batchFileNamesFitTheFileSystem()
    {
        QFETCH(int, repeat);
        QFETCH(bool, shortened);
        const QString chosen = m_dir.filePath(QStringLiteral("long/档案"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("long")));
        // The two numbers differ only in their final character, so a shortening that just cut the
        // tail would give both one name; the != check below rules that out.
        const QString number = QString(repeat - 1, QLatin1Char('7')) + QLatin1Char('a');
        const QString other = QString(repeat - 1, QLatin1Char('7')) + QLatin1Char('b');
        const QString name = tessaro::BatchFileName(chosen, number);
        QCOMPARE(QFileInfo(name).absolutePath(), QFileInfo(chosen).absolutePath());
        // The bound is on the last path component counted in UTF-8 bytes, so each CJK character of
        // the prefix weighs three.
        QVERIFY(QFileInfo(name).fileName().toUtf8().size() <= 255);
        QVERIFY(name.startsWith(chosen + QStringLiteral("777")));
        QVERIFY(name.endsWith(QStringLiteral(".doc")));
        // A name is left untouched exactly when it fits, and calling again with the same number
        // gives the same name.
        QCOMPARE(name == chosen + number + QStringLiteral(".doc"), !shortened);
        QCOMPARE(tessaro::BatchFileName(chosen, number), name);
        QVERIFY(tessaro::BatchFileName(chosen, other) != name);
        QVERIFY(tessaro::BatchFileName(chosen, number, QStringLiteral(".pdf")).endsWith(QStringLiteral(".pdf")));
        // And the file can be written under it (the temporary name is short).
        word::writeFileAtomically(name, "x");
        QVERIFY(QFile::exists(name));
        // entryList with Hidden counts every file in the folder; one entry means the write's
        // temporary file did not stay behind.
        QCOMPARE(QDir(m_dir.filePath(QStringLiteral("long"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
        QFile::remove(name);
    }

    void batchNamesNeverRepeatInOneBatch()
    {
        // One BatchNames object per batch remembers every name it has handed out.
        tessaro::BatchNames names(m_dir.filePath(QStringLiteral("档案")), QStringLiteral(".doc"));
        // All three numbers sanitize to x_1 (slash and colon become underscores, outer blanks are
        // trimmed), so the second and third get (2) and (3) before the extension.
        const QString a = names.take(QStringLiteral("x/1"));
        const QString b = names.take(QStringLiteral("x:1"));
        const QString c = names.take(QStringLiteral(" x_1 "));
        QCOMPARE(QFileInfo(a).fileName(), QStringLiteral("档案x_1.doc"));
        QCOMPARE(QFileInfo(b).fileName(), QStringLiteral("档案x_1(2).doc"));
        QCOMPARE(QFileInfo(c).fileName(), QStringLiteral("档案x_1(3).doc"));
        // A long name keeps room for its suffix.
        const QString longNumber(400, QLatin1Char('9'));
        // Both take the same 400-digit number, so they differ only by the counter, which must
        // survive the shortening rather than be cut off.
        const QString l1 = names.take(longNumber), l2 = names.take(longNumber);
        QVERIFY(l1 != l2);
        QVERIFY(QFileInfo(l2).fileName().toUtf8().size() <= 255);
        QVERIFY(QFileInfo(l2).fileName().endsWith(QStringLiteral("(2).doc")));
    }

    void batchFinalMessageNamesWhatWasNotWritten()
    {
        // missing counts numbers with no record; with 3 written and 1 missing the batch still
        // reports full success, so missing alone never turns the message into the incomplete one.
        tessaro::BatchOutcome all;
        all.written = 3;
        all.missing = 1; // a number with no record is skipped, as it always was
        QCOMPARE(tessaro::BatchFinalMessage(all), QStringLiteral("批量导出完成，请在保存目录下查看导出文件"));
        tessaro::BatchOutcome some;
        some.written = 2;
        // RunBatchStep runs the step and, when it throws AutomationError, records the number and
        // message instead of letting the exception leave the batch. " A\n1 " shows up as "A 1":
        // trimmed, its line break shown as a blank, followed by the error text.
        tessaro::RunBatchStep(some, QStringLiteral(" A\n1 "),
                              []() -> bool { throw word::AutomationError(QStringLiteral("磁盘已满")); });
        // A step returning true raises written from 2 to 3; the failed step did not count, and a
        // succeeded number is never listed.
        tessaro::RunBatchStep(some, QStringLiteral("B2"), [] { return true; });
        QCOMPARE(some.written, 3);
        const QString t = tessaro::BatchFinalMessage(some);
        // The message counts the failures (1份) and lists each as 编号 number：reason; QVERIFY2 prints
        // the whole text when it differs.
        QVERIFY2(t.startsWith(QStringLiteral("批量导出未全部完成，以下1份档案未能导出：\n编号 A 1：磁盘已满")), qPrintable(t));
        QVERIFY(!t.contains(QStringLiteral("B2")));
        // With any failure the success sentence must not appear, not even inside the longer
        // message.
        QVERIFY(!t.contains(QStringLiteral("批量导出完成")));
    }

    void recordNumberTrimming_data()
    {
        // Besides blanks, control characters such as U+0001 and DEL are stripped at the ends,
        // while U+3000 and inner blanks stay; velmo::trimBlanks and tessaro::TrimBlanks are held
        // to the same rows.
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("blanks") << QStringLiteral(" \t2024\r\n ") << QStringLiteral("2024");
        QTest::newRow("leading control") << QStringLiteral("\u00012024") << QStringLiteral("2024");
        QTest::newRow("delete") << QStringLiteral("2024\u007F") << QStringLiteral("2024");
        QTest::newRow("ideographic space is text") << QStringLiteral("\u30002024") << QStringLiteral("\u30002024");
        QTest::newRow("inner kept") << QStringLiteral(" 20 24 ") << QStringLiteral("20 24");
    }
    void recordNumberTrimming()
    {
        QFETCH(QString, raw);
        QFETCH(QString, trimmed);
        QCOMPARE(velmo::trimBlanks(raw), trimmed);
        QCOMPARE(tessaro::TrimBlanks(raw), trimmed); // the generator's name for the same rule
    }

    void saveNeverWritesThroughALink()
    {
        // outside stands for any file a link may point at; its bytes must stay "keep me".
        const QString outside = m_dir.filePath(QStringLiteral("outside.txt"));
        QFile o(outside);
        QVERIFY(o.open(QIODevice::WriteOnly));
        o.write("keep me");
        o.close();
        const QString link = m_dir.filePath(QStringLiteral("link.doc"));
        const QString dangling = m_dir.filePath(QStringLiteral("dangling.doc"));
        const QString nowhere = m_dir.filePath(QStringLiteral("nowhere/never.txt"));
        // link points at an existing file and dangling at a path whose folder does not exist, so
        // writing through either would change outside or create nowhere/never.txt.
        QVERIFY(QFile::link(outside, link));
        QVERIFY(QFile::link(nowhere, dangling));
        word::writeFileAtomically(link, "new document");
        word::writeFileAtomically(dangling, "new document");
        // After the write each name is a regular file with the new bytes: the link itself was
        // replaced, not followed.
        for (const QString &f : {link, dangling}) {
            QVERIFY(!QFileInfo(f).isSymLink());
            QFile r(f);
            QVERIFY(r.open(QIODevice::ReadOnly));
            QCOMPARE(r.readAll(), QByteArray("new document"));
        }
        // o is reopened for reading to show the link's target is unchanged, and no file appeared
        // at the dangling target.
        QVERIFY(o.open(QIODevice::ReadOnly));
        QCOMPARE(o.readAll(), QByteArray("keep me"));
        QVERIFY(!QFile::exists(nowhere));
    }

    void staleTemporariesOfKilledWritersAreRemoved()
    {
        // Temporary names carry the writing process id between dashes; removeStaleTemporaries
        // deletes only those whose process no longer runs.
        const QString dir = m_dir.filePath(QStringLiteral("stale"));
        QDir().mkpath(dir);
        // A process that has ended: its id names no writer any more.
        QProcess gone;
        // Starting and reaping /bin/true yields the id of a process known to have ended, instead
        // of picking a number by hand.
        gone.start(QStringLiteral("/bin/true"));
        QVERIFY(gone.waitForStarted());
        const qint64 gonePid = gone.processId();
        QVERIFY(gone.waitForFinished());
        const qint64 deadPid = gonePid;
        // Named for this process, which is running; the loop below creates the file under this
        // name.
        const QString mine = QFileInfo(velmo::temporaryNameIn(dir)).fileName(); // this process: alive
        QVERIFY(velmo::isTemporaryName(mine));
        QString dead = mine;
        // The first -digits- group is swapped for the ended process's id, giving a name of the
        // same temporary shape whose writer is gone.
        dead.replace(QRegularExpression(QStringLiteral("-[0-9]+-")), QStringLiteral("-%1-").arg(deadPid));
        QVERIFY(velmo::isTemporaryName(dead));
        // Names without the temporary shape must survive: a finished document and two hidden names
        // that are not temporaries of this scheme.
        const QStringList others{QStringLiteral("档案1.doc"), QStringLiteral(".档案1.doc.x1y2"),
                                 QStringLiteral(".tessaro-notours")};
        for (const QString &n : QStringList{mine, dead} + others) {
            QFile f(QDir(dir).filePath(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Exactly one file, the ended writer's, is removed; the running process's temporary stays,
        // so a writer still at work keeps its file.
        QCOMPARE(velmo::removeStaleTemporaries(dir), 1);
        QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        QStringList expected = QStringList{mine} + others;
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
        // The name is kept under 48 bytes, short as the long-name test's write relies on.
        QVERIFY(QFileInfo(velmo::temporaryNameIn(dir)).fileName().toUtf8().size() < 48);
    }

    // A line break in a one-line value must not start a paragraph of its own:
    // the table replaces the fourth paragraph, which has to be the empty one.
    void lineBreaksInOneLineValuesBecomeBlanks()
    {
        // Each one-line field carries a different break: \n, \r\n or \r; a \r\n pair becomes one
        // blank, not two, as "2024 031502" shows.
        const auto fields = sampleFields({{QStringLiteral("C_MingCheng"), QStringLiteral("咨询记录：\n000012")},
                                          {QStringLiteral("I_BianBho"), QStringLiteral("2024\r\n031502")},
                                          {QStringLiteral("C_LieBie"), QStringLiteral("焦\r虑")},
                                          {QStringLiteral("C_XingMing"), QStringLiteral("张\n三")},
                                          {QStringLiteral("C_ZiXunJiLu1"), QStringLiteral("第一行\n第二行")}});
        for (Layout layout : {Layout::Cell, Layout::Selection, Layout::Print}) {
            const QJsonObject d = build(layout, fields);
            QVERIFY2(!d.isEmpty(), qPrintable(m_error));
            const QJsonArray paras = d[QStringLiteral("paragraphs")].toArray();
            // The title, number and category lines are paragraphs 0–2 in each layout, with the
            // table after them.
            QCOMPARE(s(paras[0][QStringLiteral("text")]), QStringLiteral("咨询记录： 000012"));
            QVERIFY(s(paras[1][QStringLiteral("text")]).startsWith(QStringLiteral("编号：2024 031502 ")));
            QVERIFY(s(paras[2][QStringLiteral("text")]).startsWith(QStringLiteral("种类：焦 虑 ")));
            // rowTexts counts rows from 1 and row 2 holds the values, so [0] is the name cell;
            // endsWith allows the leading blanks Cell puts before it.
            QVERIFY(rowTexts(d, 2)[0].endsWith(QStringLiteral("张 三")));
            // A break turned into its own paragraph would shift the body; one table plus the texts
            // above show nothing moved.
            QCOMPARE(d[QStringLiteral("tables")].toArray().size(), 1);
            // The free texts keep their line breaks.
            QVERIFY(rowTexts(d, 4)[1].contains(QStringLiteral("第一行\n第二行")));
        }
    }

    void cellLayout()
    {
        const QJsonObject d = build(Layout::Cell);
        QVERIFY2(!d.isEmpty(), qPrintable(m_error));

        // Page size and margins in the PDF's points; the text area is 595.3 − 2·71 = 453.3 wide,
        // the bound the renderer's bounding-box test uses for Cell.
        const QJsonObject page = d[QStringLiteral("page")].toObject();
        QCOMPARE(page[QStringLiteral("width")].toDouble(), 595.3);
        QCOMPARE(page[QStringLiteral("height")].toDouble(), 841.9);
        QCOMPARE(page[QStringLiteral("left")].toDouble(), 71.0);
        QCOMPARE(page[QStringLiteral("right")].toDouble(), 71.0);
        QCOMPARE(page[QStringLiteral("top")].toDouble(), 72.0);
        QCOMPARE(page[QStringLiteral("bottom")].toDouble(), 72.0);

        // Footer: 第 PAGE 页/共 NUMPAGES 页 with real fields, centred.
        const QJsonObject footer = d[QStringLiteral("footer")].toObject();
        // The paragraph text holds the fields' results for this one-page document, and "fields"
        // holds their instructions, checked only by keyword.
        QCOMPARE(s(footer[QStringLiteral("paragraphs")][0][QStringLiteral("text")]), QStringLiteral("第1页/共1页"));
        QCOMPARE(s(footer[QStringLiteral("paragraphs")][0][QStringLiteral("align")]), QStringLiteral("center"));
        const QJsonArray fields = footer[QStringLiteral("fields")].toArray();
        QCOMPARE(fields.size(), 2);
        QVERIFY(s(fields[0]).startsWith(QLatin1String("PAGE ")));
        QVERIFY(s(fields[1]).startsWith(QLatin1String("NUMPAGES ")));

        // Body order: three paragraphs (title, number, category), the table, and one closing
        // paragraph after it.
        QCOMPARE(d[QStringLiteral("order")].toArray(), QJsonArray({QStringLiteral("p"), QStringLiteral("p"), QStringLiteral("p"),
                                                                   QStringLiteral("tbl"), QStringLiteral("p")}));
        const QJsonArray paras = d[QStringLiteral("paragraphs")].toArray();
        const QJsonObject title = paras[0].toObject();
        // Fonts are checked as both the run font and the East Asian font, since CJK text takes the
        // East Asian one.
        QCOMPARE(s(title[QStringLiteral("text")]), QStringLiteral("咨询记录：000012"));
        QCOMPARE(s(title[QStringLiteral("align")]), QStringLiteral("center"));
        const QJsonObject titleRun = title[QStringLiteral("runs")][0].toObject();
        QCOMPARE(s(titleRun[QStringLiteral("font")]), QStringLiteral("黑体"));
        QCOMPARE(s(titleRun[QStringLiteral("eastAsia")]), QStringLiteral("黑体"));
        QCOMPARE(titleRun[QStringLiteral("size")].toDouble(), 22.0);
        QCOMPARE(titleRun[QStringLiteral("bold")].toBool(), true);
        QCOMPARE(s(titleRun[QStringLiteral("color")]), QStringLiteral("FF0000"));

        // Cell puts 41 blanks after the ten-character number; the category line below gets
        // CategoryPadding(Cell, 2) = 49 − 2·2 = 45 for 焦虑. The two blanks after the date are kept.
        QCOMPARE(s(paras[1][QStringLiteral("text")]),
                 QStringLiteral("编号：2024031502") + blanks(41) + QStringLiteral("来访时间：2024-03-15  "));
        QCOMPARE(s(paras[1][QStringLiteral("align")]), QStringLiteral("left"));
        QCOMPARE(s(paras[1][QStringLiteral("line")]), QStringLiteral("360")); // rule 1.15 -> 1: one and a half lines
        const QJsonObject numberRun = paras[1][QStringLiteral("runs")][0].toObject();
        QCOMPARE(s(numberRun[QStringLiteral("font")]), QStringLiteral("黑体"));
        QCOMPARE(numberRun[QStringLiteral("size")].toDouble(), 12.0);
        QCOMPARE(numberRun[QStringLiteral("bold")].toBool(true), false);
        QCOMPARE(s(numberRun[QStringLiteral("color")]), QStringLiteral("000000"));
        QCOMPARE(s(paras[2][QStringLiteral("text")]),
                 QStringLiteral("种类：焦虑") + blanks(45) + QStringLiteral("咨 询 师：王老师"));

        // Five rows on a seven-column grid; the widths sum to 9360, against Print's 9071 below.
        const QJsonObject t = d[QStringLiteral("tables")][0].toObject();
        QCOMPARE(t[QStringLiteral("rows")].toInt(), 5);
        QCOMPARE(t[QStringLiteral("cols")].toInt(), 7);
        QCOMPARE(t[QStringLiteral("grid")].toArray(), QJsonArray({634, 835, 1008, 1008, 1008, 1008, 3859}));
        QCOMPARE(s(t[QStringLiteral("align")]), QStringLiteral("center"));
        // Only the first row's height is pinned.
        QCOMPARE(t[QStringLiteral("heights")][0].toInt(), 446);
        for (const char *b : {"top", "left", "bottom", "right", "insideH", "insideV"})
            QCOMPARE(s(t[QStringLiteral("borders")][QString::fromLatin1(b)]), QStringLiteral("single"));

        // Leading blanks are part of Cell's cell texts and so are compared: two before 姓  名, one
        // before the other labels, nine before 电话.
        QCOMPARE(rowTexts(d, 1),
                 QStringList({QStringLiteral("  姓  名"), QStringLiteral(" 性别"), QStringLiteral(" 年龄"),
                              QStringLiteral(" 学历"), QStringLiteral(" 职业"), blanks(9) + QStringLiteral("电话")}));
        // The first cell of rows 1 and 2 spans two grid columns, leaving six cells on seven
        // columns; rows 3–5 have a caption cell and one cell over the other six.
        QCOMPARE(rowSpans(d, 1), QList<int>({2, 1, 1, 1, 1, 1}));
        QCOMPARE(rowTexts(d, 2),
                 QStringList({QStringLiteral("  张三"), QStringLiteral("  男"), QStringLiteral("  34"), QStringLiteral(" 本科"),
                              QStringLiteral(" 教师"), blanks(5) + QStringLiteral("13800138000")}));
        QCOMPARE(rowSpans(d, 2), QList<int>({2, 1, 1, 1, 1, 1}));
        QCOMPARE(rowTexts(d, 3), QStringList({QStringLiteral("来访者情况简要叙述"), QStringLiteral("来访者自述近期睡眠不好。")}));
        QCOMPARE(rowTexts(d, 4), QStringList({QStringLiteral("咨询记录"), QStringLiteral("PAGEONE 第一页的咨询记录。")}));
        QCOMPARE(rowTexts(d, 5), QStringList({QStringLiteral("附录"), QStringLiteral("附录：量表结果。")}));
        for (int r = 3; r <= 5; ++r)
            QCOMPARE(rowSpans(d, r), QList<int>({1, 6}));
        // A reader walking the grid meets the merged cell in every column it spans.
        QCOMPARE(s(t[QStringLiteral("gridText")][2][6]), QStringLiteral("来访者自述近期睡眠不好。"));
        QCOMPARE(s(t[QStringLiteral("gridText")][0][1]), QStringLiteral("  姓  名"));

        // cell(d, row, column) counts cells, not grid columns, from 1, so (2,6) is the phone
        // value; labels and values centre vertically while the free-text cell (3,2) starts at the
        // top.
        QCOMPARE(s(cell(d, 1, 1)[QStringLiteral("valign")]), QStringLiteral("center"));
        QCOMPARE(s(cell(d, 2, 6)[QStringLiteral("valign")]), QStringLiteral("center"));
        QCOMPARE(s(cell(d, 3, 2)[QStringLiteral("valign")]), QStringLiteral("top"));
        // Labels use 宋体 14, not bold; block captions in column 1 of rows 3–5 are 16 and bold; the
        // appendix is 新宋体 9.
        const QJsonObject label = cell(d, 1, 2)[QStringLiteral("paragraphs")][0][QStringLiteral("runs")][0].toObject();
        QCOMPARE(s(label[QStringLiteral("font")]), QStringLiteral("宋体"));
        QCOMPARE(s(label[QStringLiteral("eastAsia")]), QStringLiteral("宋体"));
        QCOMPARE(label[QStringLiteral("size")].toDouble(), 14.0);
        QCOMPARE(label[QStringLiteral("bold")].toBool(true), false);
        const QJsonObject blockTitle = cell(d, 3, 1)[QStringLiteral("paragraphs")][0][QStringLiteral("runs")][0].toObject();
        QCOMPARE(blockTitle[QStringLiteral("size")].toDouble(), 16.0);
        QCOMPARE(blockTitle[QStringLiteral("bold")].toBool(), true);
        const QJsonObject appendix = cell(d, 5, 2)[QStringLiteral("paragraphs")][0][QStringLiteral("runs")][0].toObject();
        QCOMPARE(s(appendix[QStringLiteral("font")]), QStringLiteral("新宋体"));
        QCOMPARE(s(appendix[QStringLiteral("eastAsia")]), QStringLiteral("新宋体"));
        QCOMPARE(appendix[QStringLiteral("size")].toDouble(), 9.0);
    }

    void selectionLayoutPutsValuesUnderTheirLabels()
    {
        // Selection differs from Cell in the header gaps (40 and 46 blanks, one fewer and one
        // more) and in typing no blanks into table cells, leaving placement to alignment.
        const QJsonObject d = build(Layout::Selection);
        QVERIFY2(!d.isEmpty(), qPrintable(m_error));
        QCOMPARE(s(d[QStringLiteral("paragraphs")][1][QStringLiteral("text")]),
                 QStringLiteral("编号：2024031502") + blanks(40) + QStringLiteral("来访时间：2024-03-15  "));
        QCOMPARE(s(d[QStringLiteral("paragraphs")][2][QStringLiteral("text")]),
                 QStringLiteral("种类：焦虑") + blanks(46) + QStringLiteral("咨 询 师：王老师"));

        // No leading blanks here: where Cell types blanks, Selection centres columns 2–6 instead.
        QCOMPARE(rowTexts(d, 1), QStringList({QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("年龄"),
                                              QStringLiteral("学历"), QStringLiteral("职业"), QStringLiteral("电话")}));
        QCOMPARE(rowTexts(d, 2), QStringList({QStringLiteral("张三"), QStringLiteral("男"), QStringLiteral("34"),
                                              QStringLiteral("本科"), QStringLiteral("教师"), QStringLiteral("13800138000")}));
        QCOMPARE(rowSpans(d, 1), QList<int>({2, 1, 1, 1, 1, 1}));
        QCOMPARE(rowSpans(d, 2), QList<int>({2, 1, 1, 1, 1, 1}));
        // Labels and values from the sex on are centred, as the moves between them set.
        for (int c = 2; c <= 6; ++c) {
            // Label row, value row and the value font 宋体 14 are all checked per column from the
            // sex on.
            QCOMPARE(s(cell(d, 1, c)[QStringLiteral("paragraphs")][0][QStringLiteral("align")]), QStringLiteral("center"));
            QCOMPARE(s(cell(d, 2, c)[QStringLiteral("paragraphs")][0][QStringLiteral("align")]), QStringLiteral("center"));
            const QJsonObject run = cell(d, 2, c)[QStringLiteral("paragraphs")][0][QStringLiteral("runs")][0].toObject();
            QCOMPARE(s(run[QStringLiteral("font")]), QStringLiteral("宋体"));
            QCOMPARE(run[QStringLiteral("size")].toDouble(), 14.0);
        }
        // The appendix is typed into cell (5,2): single spacing, 宋体 9, left.
        QCOMPARE(rowTexts(d, 3), QStringList({QStringLiteral("来访者情况简要叙述"), QStringLiteral("来访者自述近期睡眠不好。")}));
        QCOMPARE(rowTexts(d, 4), QStringList({QStringLiteral("咨询记录"), QStringLiteral("PAGEONE 第一页的咨询记录。")}));
        QCOMPARE(rowTexts(d, 5), QStringList({QStringLiteral("附录"), QStringLiteral("附录：量表结果。")}));
        const QJsonObject appendix = cell(d, 5, 2)[QStringLiteral("paragraphs")][0].toObject();
        QCOMPARE(s(appendix[QStringLiteral("align")]), QStringLiteral("left"));
        QVERIFY(appendix[QStringLiteral("line")].isNull()); // 0.3 -> rule 0: single
        QCOMPARE(s(appendix[QStringLiteral("runs")][0][QStringLiteral("font")]), QStringLiteral("宋体"));
        QCOMPARE(appendix[QStringLiteral("runs")][0][QStringLiteral("size")].toDouble(), 9.0);
        // Every other cell keeps the table's formatting (one and a half lines from the category line).
        QCOMPARE(s(cell(d, 4, 2)[QStringLiteral("paragraphs")][0][QStringLiteral("line")]), QStringLiteral("360"));
        // Same footer as Cell.
        QCOMPARE(s(d[QStringLiteral("footer")][QStringLiteral("paragraphs")][0][QStringLiteral("text")]),
                 QStringLiteral("第1页/共1页"));
    }

    void previewAndPrintLayouts()
    {
        // CellPreview takes Cell's number gap (41) and phone padding but Selection's category gap
        // (46) and single-spaced appendix, with 新宋体 in its run.
        const QJsonObject preview = build(Layout::CellPreview);
        QVERIFY2(!preview.isEmpty(), qPrintable(m_error));
        QCOMPARE(s(preview[QStringLiteral("paragraphs")][1][QStringLiteral("text")]),
                 QStringLiteral("编号：2024031502") + blanks(41) + QStringLiteral("来访时间：2024-03-15  "));
        QCOMPARE(s(preview[QStringLiteral("paragraphs")][2][QStringLiteral("text")]),
                 QStringLiteral("种类：焦虑") + blanks(46) + QStringLiteral("咨 询 师：王老师"));
        QCOMPARE(rowTexts(preview, 2)[5], blanks(5) + QStringLiteral("13800138000"));
        const QJsonObject appendix = cell(preview, 5, 2)[QStringLiteral("paragraphs")][0].toObject();
        QCOMPARE(s(appendix[QStringLiteral("text")]), QStringLiteral("附录：量表结果。"));
        QVERIFY(appendix[QStringLiteral("line")].isNull()); // the selection's single spacing, then the range's 新宋体 9
        QCOMPARE(s(appendix[QStringLiteral("runs")][0][QStringLiteral("font")]), QStringLiteral("新宋体"));

        // Print writes no footer and uses narrower margins (68), the counsellor label without
        // inner blanks, its own column widths and its own fonts.
        const QJsonObject print = build(Layout::Print);
        QVERIFY2(!print.isEmpty(), qPrintable(m_error));
        QVERIFY(print[QStringLiteral("footer")].isNull());
        QCOMPARE(print[QStringLiteral("page")][QStringLiteral("left")].toDouble(), 68.0);
        QCOMPARE(print[QStringLiteral("page")][QStringLiteral("right")].toDouble(), 68.0);
        QCOMPARE(s(print[QStringLiteral("paragraphs")][1][QStringLiteral("text")]),
                 QStringLiteral("编号：2024031502") + blanks(40) + QStringLiteral("来访时间：2024-03-15  "));
        QCOMPARE(s(print[QStringLiteral("paragraphs")][2][QStringLiteral("text")]),
                 QStringLiteral("种类：焦虑") + blanks(48) + QStringLiteral("咨询师：王老师"));
        QCOMPARE(print[QStringLiteral("tables")][0][QStringLiteral("grid")].toArray(),
                 QJsonArray({605, 835, 1123, 1123, 1123, 1123, 3139}));
        QCOMPARE(rowTexts(print, 1),
                 QStringList({QStringLiteral("    姓名"), QStringLiteral("  性别"), QStringLiteral("   年龄"),
                              QStringLiteral("   学历"), QStringLiteral("   职业"), blanks(9) + QStringLiteral("电话")}));
        // Print puts no padding before the phone value, unlike Cell's five.
        QCOMPARE(rowTexts(print, 2),
                 QStringList({QStringLiteral("  张三"), QStringLiteral("   男"), QStringLiteral("   34"),
                              QStringLiteral("  本科"), QStringLiteral("  教师"), QStringLiteral("13800138000")}));
        // Print labels are 10.5 bold, values 12, captions 18, and the appendix 宋体 10.
        const QJsonObject label = cell(print, 1, 1)[QStringLiteral("paragraphs")][0][QStringLiteral("runs")][0].toObject();
        QCOMPARE(label[QStringLiteral("size")].toDouble(), 10.5);
        QCOMPARE(label[QStringLiteral("bold")].toBool(), true);
        QCOMPARE(cell(print, 2, 2)[QStringLiteral("paragraphs")][0][QStringLiteral("runs")][0][QStringLiteral("size")].toDouble(),
                 12.0);
        QCOMPARE(cell(print, 3, 1)[QStringLiteral("paragraphs")][0][QStringLiteral("runs")][0][QStringLiteral("size")].toDouble(),
                 18.0);
        const QJsonObject printAppendix =
            cell(print, 5, 2)[QStringLiteral("paragraphs")][0][QStringLiteral("runs")][0].toObject();
        QCOMPARE(s(printAppendix[QStringLiteral("font")]), QStringLiteral("宋体"));
        QCOMPARE(printAppendix[QStringLiteral("size")].toDouble(), 10.0);
    }

    void blankRunsForEmptyTexts_data()
    {
        // summaryCell and pagesCell are the expected second cells of rows 3 and 4 when their
        // values are empty: 177 and 133 blanks in Cell, Selection and CellPreview, nothing in
        // Print.
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("summaryCell");
        QTest::addColumn<QString>("pagesCell");
        QTest::newRow("cell") << int(Layout::Cell) << blanks(177) << blanks(133);
        QTest::newRow("selection") << int(Layout::Selection) << blanks(177) << blanks(133);
        QTest::newRow("preview") << int(Layout::CellPreview) << blanks(177) << blanks(133);
        QTest::newRow("print: values even when empty") << int(Layout::Print) << QString() << QString();
    }
    void blankRunsForEmptyTexts()
    {
        QFETCH(int, layout);
        QFETCH(QString, summaryCell);
        QFETCH(QString, pagesCell);
        // Page 1 empty decides, even when later pages hold text; an empty appendix stays empty.
        const auto f = sampleFields({{QStringLiteral("C_JianYaoXuShu"), QString()},
                                     {QStringLiteral("C_ZiXunJiLu1"), QString()},
                                     {QStringLiteral("C_FuLu1"), QString()}});
        // Print also gets an empty pages text, so its empty row shows nothing; the other layouts
        // get PAGETWO, which must not reach the cell.
        const QJsonObject d = build(Layout(layout), f, Layout(layout) == Layout::Print ? QString() : QStringLiteral("PAGETWO"));
        QVERIFY2(!d.isEmpty(), qPrintable(m_error));
        QCOMPARE(rowTexts(d, 3)[1], summaryCell);
        QCOMPARE(rowTexts(d, 4)[1], pagesCell);
        // The appendix cell is empty in every layout.
        QCOMPARE(rowTexts(d, 5)[1], QString());
    }

    void everyCharacterSurvives()
    {
        // Leading, inner and trailing blanks, a tab and a run of 300 spaces must come back
        // unchanged; docx text drops outer blanks unless they are marked to be kept.
        const QString blanksInside = QStringLiteral("  前导两个空格   中间三个\t制表   ") + blanks(300) + QStringLiteral("尾");
        // XML markup, a CDATA end, an emoji beyond the basic plane and an accented letter must be
        // escaped on writing and read back as plain text.
        const QString markup = QStringLiteral("<w:t>&amp; \"引号\" 'x' ]]> 😀 \u00e9");
        // Characters XML cannot hold: U+0001, U+001F, a lone surrogate and U+FFFE, each becoming
        // U+FFFD; the U+000B added below becomes a line break instead.
        QString bad = QStringLiteral("a\u0001b\u001fc");
        bad += QChar(0xD800); // a lone surrogate
        bad += QStringLiteral("d");
        bad += QChar(0xFFFE);
        bad += QStringLiteral("e\u000bf");
        // \r\n, \n and \r each end a line in the free text, and all read back as \n.
        const QString lines = QStringLiteral("第一行\r\n第二行\n第三行\r第四行");
        const auto f = sampleFields({{QStringLiteral("C_JianYaoXuShu"), blanksInside},
                                     {QStringLiteral("C_ZiXunJiLu1"), lines},
                                     {QStringLiteral("C_FuLu1"), bad},
                                     {QStringLiteral("C_XingMing"), markup},
                                     {QStringLiteral("C_LieBie"), QStringLiteral("  空格类别  ")}});
        for (Layout layout : {Layout::Cell, Layout::Selection}) {
            const QJsonObject d = build(layout, f);
            QVERIFY2(!d.isEmpty(), qPrintable(m_error));
            QCOMPARE(rowTexts(d, 3)[1], blanksInside);
            QCOMPARE(rowTexts(d, 4)[1], QStringLiteral("第一行\n第二行\n第三行\n第四行"));
            QCOMPARE(rowTexts(d, 5)[1], QStringLiteral("a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\nf"));
            QVERIFY(rowTexts(d, 2)[0].endsWith(markup));
            QVERIFY(s(d[QStringLiteral("paragraphs")][2][QStringLiteral("text")])
                        .startsWith(QStringLiteral("种类：  空格类别  ") + blanks(tessaro::CategoryPadding(layout, 8))));
        }
        // Built straight through the model without the automation layer; buildParts reports 4
        // replacements, the invalid characters, not the vertical tab.
        word::Document doc;
        doc.body.blocks[0].paragraph.runs.append(word::Run{bad, {}, 0, {}, false});
        QCOMPARE(word::docx::buildParts(doc).replacedCharacters, 4);
    }

    void plainTextDocument()
    {
        auto WordApp = word::CreateWordApplication();
        word::TDocument WordDoc = WordApp->Documents.Add();
        // The plain-text builder writes each line of the record as its own paragraph, blanks kept
        // at both ends, and ends with an empty paragraph: two lines give three paragraphs, with no
        // table and no footer.
        tessaro::BuildPlainTextDocument(
            *WordApp, WordDoc, rowOf(sampleFields({{QStringLiteral("C_ZiXunJiLu1"), QStringLiteral("  第一段\n第二段  ")}})));
        const QString file = m_dir.filePath(QStringLiteral("plain.doc"));
        WordDoc.SaveAs(file);
        WordApp->Quit();
        const QJsonObject d = readDocx(file, &m_error);
        QVERIFY2(!d.isEmpty(), qPrintable(m_error));
        QVERIFY(d[QStringLiteral("footer")].isNull());
        QVERIFY(d[QStringLiteral("tables")].toArray().isEmpty());
        const QJsonArray p = d[QStringLiteral("paragraphs")].toArray();
        QCOMPARE(p.size(), 3);
        QCOMPARE(s(p[0][QStringLiteral("text")]), QStringLiteral("  第一段"));
        QCOMPARE(s(p[1][QStringLiteral("text")]), QStringLiteral("第二段  "));
        QCOMPARE(s(p[2][QStringLiteral("text")]), QString());
        QCOMPARE(s(p[0][QStringLiteral("runs")][0][QStringLiteral("font")]), QStringLiteral("宋体"));
        QCOMPARE(p[0][QStringLiteral("runs")][0][QStringLiteral("size")].toDouble(), 12.0);
        QCOMPARE(s(p[0][QStringLiteral("line")]), QStringLiteral("360"));
    }

    void saveAsLeavesNoHalfWrittenFile()
    {
        auto WordApp = word::CreateWordApplication();
        word::TDocument WordDoc = WordApp->Documents.Add();
        WordApp->Selection.TypeText(QStringLiteral("新内容"));

        // No such folder.
        const QString missing = m_dir.filePath(QStringLiteral("no/such/folder/x.doc"));
        // A save into a missing folder throws and creates nothing.
        QVERIFY_THROWS_EXCEPTION(word::AutomationError, WordDoc.SaveAs(missing));
        QVERIFY(!QFile::exists(missing));

        // The name is a folder.
        QDir(m_dir.path()).mkdir(QStringLiteral("isfolder.doc"));
        // A folder standing in the file's place is neither replaced nor removed.
        QVERIFY_THROWS_EXCEPTION(word::AutomationError, WordDoc.SaveAs(m_dir.filePath(QStringLiteral("isfolder.doc"))));
        QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("isfolder.doc"))).isDir());

        // A folder that cannot be written keeps the earlier file as it was, and no stray temporary file.
        if (::geteuid() != 0) { // root writes anywhere
            // The folder turns read-only after old.doc exists, so the save cannot create its
            // temporary there; it must throw, and the content and the single-file count show
            // nothing was swapped in or left over.
            const QString ro = m_dir.filePath(QStringLiteral("readonly"));
            QDir().mkpath(ro);
            const QString old = ro + QStringLiteral("/old.doc");
            QFile f(old);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier");
            f.close();
            ::chmod(QFile::encodeName(ro).constData(), 0555);
            QVERIFY_THROWS_EXCEPTION(word::AutomationError, WordDoc.SaveAs(old));
            ::chmod(QFile::encodeName(ro).constData(), 0755);
            // Permissions are back to 0755 by now, so the file can be read and the temporary
            // folder later removed.
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("earlier"));
            QCOMPARE(QDir(ro).entryList(QDir::Files | QDir::Hidden).size(), 1);
        }

        // A good save replaces the earlier file whole.
        const QString good = m_dir.filePath(QStringLiteral("good.doc"));
        // The earlier file is far larger than the new document, so a save that wrote in place
        // without truncating would leave trailing x bytes and the package would not read.
        QFile g(good);
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.write(QByteArray(100000, 'x'));
        g.close();
        WordDoc.SaveAs(good);
        const QJsonObject d = readDocx(good, &m_error);
        QVERIFY2(!d.isEmpty(), qPrintable(m_error));
        QCOMPARE(s(d[QStringLiteral("paragraphs")][0][QStringLiteral("text")]), QStringLiteral("新内容"));
        // The pattern matches good.doc and any name extending it; one hit means no temporary is
        // left beside it.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("good.doc*")}, QDir::Files | QDir::Hidden).size(), 1);
    }

    void layerRefusesWhatWordRefuses()
    {
        auto WordApp = word::CreateWordApplication();
        // Typing with no document open throws rather than doing nothing.
        QVERIFY_THROWS_EXCEPTION(word::AutomationError, WordApp->Selection.TypeText(QStringLiteral("x"))); // no document
        word::TDocument WordDoc = WordApp->Documents.Add();
        WordApp->Selection.TypeParagraph();
        // The table goes on the second paragraph, made by TypeParagraph; with 2 rows and 3
        // columns, row 3 and column 4 are out of range.
        word::TTable table = WordApp->ActiveDocument().Tables.Add(WordApp->ActiveDocument().Paragraphs.Item(2).Range, 2, 3);
        QVERIFY_THROWS_EXCEPTION(word::AutomationError, table.Cell(3, 1));
        QVERIFY_THROWS_EXCEPTION(word::AutomationError, table.Cell(1, 4));
        // A border index outside those the layer knows throws.
        QVERIFY_THROWS_EXCEPTION(word::AutomationError, table.Borders.Item(quint32(-7)));
        QVERIFY_THROWS_EXCEPTION(word::AutomationError, WordDoc.PageSetup.PaperSize = 99);
        // Merging cells 1 to 3 of row 1 leaves one cell in that row, so (1,2) no longer exists and
        // the columns no longer line up.
        table.Cell(1, 1).Merge(table.Cell(1, 3));
        QVERIFY_THROWS_EXCEPTION(word::AutomationError, table.Cell(1, 2));      // row 1 now holds one cell
        QVERIFY_THROWS_EXCEPTION(word::AutomationError, table.Columns.Item(1)); // mixed widths
        // A merge across rows is refused.
        QVERIFY_THROWS_EXCEPTION(word::AutomationError, table.Cell(1, 1).Merge(table.Cell(2, 1)));
        WordApp->Quit();
        // After Quit the document cannot be saved, and no file appears.
        QVERIFY_THROWS_EXCEPTION(word::AutomationError, WordDoc.SaveAs(m_dir.filePath(QStringLiteral("after-quit.doc"))));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("after-quit.doc"))));
    }

    // Documents written one after another (a batch) each keep their own
    // small parts: a footer that changes, goes and comes back is read back
    // as each document had it, and every part checks out against its CRC.
    void documentsOfABatchKeepTheirOwnParts()
    {
        // Five documents in sequence: two different footers, none, the first again, and one
        // needing XML escaping (& < >).
        const QList<std::optional<QString>> footers{QStringLiteral("甲的页脚"), QStringLiteral("乙的页脚"), std::nullopt,
                                                    QStringLiteral("甲的页脚"), QStringLiteral("甲的页脚 & <乙>")};
        auto run = [](const QString &text) {
            word::Run r;
            r.text = text;
            return r;
        };
        QStringList files;
        // Each pass saves a fresh word::Document with docx::save; a part carried over from an
        // earlier save would read back as a wrong or missing footer.
        for (const auto &footer : footers) {
            word::Document doc;
            doc.body.blocks[0].paragraph.runs.append(run(QStringLiteral("正文%1").arg(files.size())));
            if (footer) {
                doc.footer = word::Story();
                doc.footer->blocks[0].paragraph.runs.append(run(*footer));
            }
            files << m_dir.filePath(QStringLiteral("batch%1.docx").arg(files.size()));
            word::docx::save(doc, files.last());
        }
        for (int i = 0; i < files.size(); ++i) {
            QProcess check;
            // zipfile's testzip returns None when every member's CRC matches, so the script exits
            // 0 then and 1 otherwise.
            check.start(QStringLiteral("python3"),
                        {QStringLiteral("-c"),
                         QStringLiteral("import sys, zipfile; "
                                        "sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)"),
                         files[i]});
            // Each check may take up to 60 s.
            QVERIFY(check.waitForFinished(60000));
            QCOMPARE(check.exitCode(), 0);
            QString error;
            const QJsonObject d = gentest::readDocx(files[i], &error);
            QVERIFY2(!d.isEmpty(), qPrintable(error));
            QCOMPARE(s(d[QStringLiteral("paragraphs")][0][QStringLiteral("text")]), QStringLiteral("正文%1").arg(i));
            if (footers[i])
                QCOMPARE(s(d[QStringLiteral("footer")][QStringLiteral("paragraphs")][0][QStringLiteral("text")]), *footers[i]);
            else
                QVERIFY(d[QStringLiteral("footer")].isNull());
        }
    }

    // A conversion that does not end within its limit is stopped with every
    // process it started, and says so. The stand-in for LibreOffice is a
    // script that starts a helper and waits for it, as soffice does.
    void conversionOverItsLimitIsStopped()
    {
        // conversionTimeout is in milliseconds: 60000 for one document, which durationText shows
        // as 1分钟.
        QCOMPARE(word::conversionTimeout(1), 60000); // the program's limit for one document
        QCOMPARE(word::durationText(word::conversionTimeout(1)), QStringLiteral("1分钟"));
        const QString pids = m_dir.filePath(QStringLiteral("pids"));
        const QString office = m_dir.filePath(QStringLiteral("slow-soffice"));
        QFile script(office);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script starts sleep in the background, writes its own id and the sleep's to the pids
        // file, then waits; stopping only the script would leave the sleep running for 120 s.
        script.write(QStringLiteral("#!/bin/sh\nsleep 120 &\necho $$ $! > '%1'\nwait\n").arg(pids).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString document = m_dir.filePath(QStringLiteral("slow.docx"));
        QFile(document).open(QIODevice::WriteOnly);

        QElapsedTimer timer;
        timer.start();
        QString message;
        try {
            // A limit of 1500 ms; the message below shows it as 2秒.
            word::convertToPdf(office, {document}, m_dir.path(), 1500);
        } catch (const word::AutomationError &e) {
            message = e.message();
        }
        QCOMPARE(message, QStringLiteral("LibreOffice 转换文档超过2秒仍未完成，已停止。请稍后重试。"));
        // Stopping must come near the limit, not after the helper's 120 s sleep; 60 s bounds it
        // loosely.
        QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
        QFile started(pids);
        QVERIFY(started.open(QIODevice::ReadOnly));
        const QList<QByteArray> ids = started.readAll().simplified().split(' ');
        // Two ids: the script ($$) and its background sleep ($!).
        QCOMPARE(ids.size(), 2);
        // Gone, or a zombie only (a helper's new parent may reap it late).
        auto running = [](const QByteArray &pid) {
            // /proc/<pid>/stat reads "pid (name) state ...": the state letter follows the last ')'
            // and one blank, since the name may itself contain ')'. A missing file means the
            // process is gone; Z means only a zombie is left and counts as stopped.
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            return close < 0 || line.mid(close + 2, 1) != "Z";
        };
        // QTRY_VERIFY2 polls until the condition holds or its timeout passes, giving killed
        // processes time to end.
        for (const QByteArray &pid : ids)
            QTRY_VERIFY2(!running(pid), pid.constData());
        // The stopped conversion leaves no PDF.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("slow.pdf"))));
    }

    // Both ways of printing: through LibreOffice where it is installed, and
    // through the page renderer. The PDF's text is read back by pdftotext.
    void printOutPaginatesWithFooter_data()
    {
        QTest::addColumn<QString>("office");
        QTest::newRow("page renderer") << QStringLiteral("none");
        QTest::newRow("LibreOffice") << QString();
    }
    void printOutPaginatesWithFooter()
    {
        // "none" makes printing use the page renderer; an empty value leaves the choice to
        // word::officeProgram(), and the row is skipped when that finds nothing.
        QFETCH(QString, office);
        velmo::InstallSettings settings;
        settings.officeProgram = office;
        // PrintOut writes its PDF to printPdfFile; setCurrent makes these settings the current
        // ones.
        settings.printPdfFile = m_dir.filePath(QStringLiteral("out.pdf"));
        velmo::InstallSettings::setCurrent(settings);
        if (office.isEmpty() && word::officeProgram().isEmpty())
            QSKIP("LibreOffice (soffice) is not installed here: only the page renderer can be tested");
        // Cell layout with a long pages text: several pages, each with its own footer.
        QString longText;
        // 120 lines in the pages cell force several pages, each with its own footer.
        for (int i = 1; i <= 120; ++i)
            longText += QStringLiteral("LINE%1 咨询记录的一行文字。\n").arg(i);
        auto WordApp = word::CreateWordApplication();
        word::TDocument WordDoc = WordApp->Documents.Add();
        tessaro::BuildRecordDocument(*WordApp, WordDoc, rowOf(sampleFields({{QStringLiteral("C_ZiXunJiLu1"), longText}})),
                                     longText, Layout::Cell);
        WordDoc.PrintOut();
        WordApp->Quit();

        // At least two pages, so the footer checks cover a first and a later page.
        const int pages = pdfPages(settings.printPdfFile);
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
        // When VELMO_KEEP_PDF is set it is a path prefix: the PDF is copied to it plus the row's
        // office value, to be looked at by hand.
        if (qEnvironmentVariableIsSet("VELMO_KEEP_PDF"))
            QFile::copy(settings.printPdfFile, qEnvironmentVariable("VELMO_KEEP_PDF") + office + QStringLiteral(".pdf"));
        for (int p = 1; p <= pages; ++p) {
            // (pdftotext guesses blanks from the glyphs' distances.)
            const QString text = pdfText(settings.printPdfFile, p, p).remove(QRegularExpression(QStringLiteral("[ \\t]")));
            // Page p of N must show 第p页/共N页, so the total is right on every page, not only the
            // last.
            QVERIFY2(text.contains(QStringLiteral("第%1页/共%2页").arg(p).arg(pages)), qPrintable(text.right(200)));
        }
        const QString all = pdfText(settings.printPdfFile);
        // Title, first and last lines and the phone value show the whole record was printed.
        QVERIFY2(all.contains(QStringLiteral("咨询记录：000012")), qPrintable(all.left(600)));
        QVERIFY2(all.contains(QStringLiteral("LINE1 ")), qPrintable(all.left(600)));
        QVERIFY(all.contains(QStringLiteral("LINE120")));
        QVERIFY(all.contains(QStringLiteral("13800138000")));
        // Only out.pdf matches; no temporary from printing is left.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*out.pdf*")}, QDir::Files | QDir::Hidden).size(), 1);
        QFile::remove(settings.printPdfFile);
    }

    // The page renderer and LibreOffice give the records the same number of
    // pages: a row that fits in what is left of a page stays there, a longer
    // one is broken at line boundaries (a record's pages text, short and long,
    // in each layout).
    void rendererPagesMatchLibreOffice()
    {
        const QString office = word::officeProgram();
        if (office.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed here");
        // A layout, the number of lines in the pages text, and how often the sentence repeats per
        // line.
        struct Case {
            Layout layout;
            int lines;
            int repeat;
        };
        QList<Case> cases;
        // 4 layouts × 6 line counts, plus 2 repeats × 2 layouts with 40 wrapping lines: 28
        // documents.
        for (Layout l : {Layout::Cell, Layout::CellPreview, Layout::Selection, Layout::Print})
            for (int lines : {3, 14, 26, 36, 48, 90})
                cases.append({l, lines, 1});
        for (int repeat : {2, 4})
            for (Layout l : {Layout::Cell, Layout::Print})
                cases.append({l, 40, repeat}); // long lines that wrap
        QStringList documents;
        QList<int> rendered;
        const QString dir = m_dir.filePath(QStringLiteral("pagecount"));
        QDir().mkpath(dir);
        for (const Case &c : cases) {
            QString pages;
            for (int i = 1; i <= c.lines; ++i)
                pages += QStringLiteral("LINE%1 ").arg(i) +
                         QStringLiteral("人一女页日工自用生，来访者讲述了最近的生活。").repeated(c.repeat) + QLatin1Char('\n');
            const auto fields = sampleFields(
                {{QStringLiteral("C_ZiXunJiLu1"), pages}, {QStringLiteral("C_FuLu1"), QStringLiteral("量表结果：SCL-90。")}});
            auto WordApp = word::CreateWordApplication();
            word::TDocument WordDoc = WordApp->Documents.Add();
            tessaro::BuildRecordDocument(*WordApp, WordDoc, rowOf(fields), pages, c.layout);
            // The renderer's page count is taken first, then the same model is saved as docx for
            // LibreOffice.
            int count = 0;
            word::renderPdf(WordDoc.model(), &count);
            rendered << count;
            documents << QDir(dir).filePath(QStringLiteral("%1.docx").arg(documents.size()));
            word::docx::save(WordDoc.model(), documents.last());
            WordApp->Quit();
        }
        // All documents convert in one call, its limit scaled to the number of documents by
        // conversionTimeout.
        word::convertToPdf(office, documents, dir, word::conversionTimeout(documents));
        // This loop only checks each PDF exists and, with VELMO_SHOW_PAGES set, prints every
        // count, so the whole table is seen before the first mismatch ends the test below.
        for (int i = 0; i < documents.size(); ++i) {
            const QString pdf = QDir(dir).filePath(QStringLiteral("%1.pdf").arg(i));
            QVERIFY2(QFile::exists(pdf), qPrintable(pdf));
            if (qEnvironmentVariableIsSet("VELMO_SHOW_PAGES"))
                qInfo() << int(cases[i].layout) << cases[i].lines << cases[i].repeat << pdfPages(pdf) << rendered[i];
        }
        for (int i = 0; i < documents.size(); ++i) {
            const QString pdf = QDir(dir).filePath(QStringLiteral("%1.pdf").arg(i));
            QVERIFY2(pdfPages(pdf) == rendered[i], qPrintable(QStringLiteral("layout %1, %2 lines: LibreOffice %3, renderer %4")
                                                                  .arg(int(cases[i].layout))
                                                                  .arg(cases[i].lines)
                                                                  .arg(pdfPages(pdf))
                                                                  .arg(rendered[i])));
        }
    }

    // The page renderer on its own (where no LibreOffice is installed): a
    // caption loses no characters to the next page; the table stays inside the text area; 黑体 is printed
    // in a sans face, 宋体 in a serif one; the text reads back as written.
    void rendererKeepsCaptionsWhole_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("lines");
        // Nine line counts in Cell and three in Print place the page breaks at different points in
        // the table.
        for (int lines : {8, 14, 18, 22, 26, 30, 36, 48, 90})
            QTest::newRow(qPrintable(QStringLiteral("cell %1").arg(lines))) << int(Layout::Cell) << lines;
        for (int lines : {14, 26, 36})
            QTest::newRow(qPrintable(QStringLiteral("print %1").arg(lines))) << int(Layout::Print) << lines;
    }
    void rendererKeepsCaptionsWhole()
    {
        QFETCH(int, layout);
        QFETCH(int, lines);
        QString pages;
        for (int i = 1; i <= lines; ++i)
            pages += QStringLiteral("LINE%1 人一女页日工自用生。\n").arg(i);
        const auto fields = sampleFields({{QStringLiteral("C_MingCheng"), QStringLiteral("标题：000012")},
                                          {QStringLiteral("C_ZiXunJiLu1"), pages},
                                          {QStringLiteral("C_FuLu1"), QStringLiteral("量表结果：SCL-90。")}});
        auto WordApp = word::CreateWordApplication();
        word::TDocument WordDoc = WordApp->Documents.Add();
        tessaro::BuildRecordDocument(*WordApp, WordDoc, rowOf(fields), pages, Layout(layout));
        int count = 0;
        // renderPdf returns the PDF bytes and puts its page count in count, which pdfPages on the
        // written file must match.
        const QByteArray bytes = word::renderPdf(WordDoc.model(), &count);
        WordApp->Quit();
        const QString pdf = m_dir.filePath(QStringLiteral("captions.pdf"));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QCOMPARE(pdfPages(pdf), count);

        // "记" and "附" stand only in the captions "咨询记录" and "附录"; "录" in both.
        int pageOfRecord = 0, pageOfAppendix = 0, pageOfSummary = 0, records = 0;
        QString all;
        for (int p = 1; p <= count; ++p) {
            const QString t = pdfText(pdf, p, p);
            all += t;
            if (t.contains(QStringLiteral("记")))
                pageOfRecord = p, ++records;
            if (t.contains(QStringLiteral("附")))
                pageOfAppendix = p;
            if (t.contains(QStringLiteral("叙")))
                pageOfSummary = p;
        }
        // 记 on exactly one page means the record caption was not split across a break.
        QCOMPARE(records, 1);
        QVERIFY(pageOfAppendix > 0 && pageOfSummary > 0);
        const auto on = [&](int p, const QString &c) { return int(pdfText(pdf, p, p).count(c)); };
        // 录 appears twice on the record's page when the appendix caption shares it, once
        // otherwise.
        QCOMPARE(on(pageOfRecord, QStringLiteral("录")), pageOfRecord == pageOfAppendix ? 2 : 1);
        QCOMPARE(on(pageOfRecord, QStringLiteral("咨")) + on(pageOfRecord, QStringLiteral("询")) >= 2, true);
        QVERIFY(on(pageOfAppendix, QStringLiteral("录")) >= 1);
        // Every character of the summary caption is on the page where 叙 was found.
        for (const char *c : {"来", "访", "者", "情", "况", "简", "要"})
            QVERIFY2(on(pageOfSummary, QString::fromUtf8(c)) >= 1, c);
        // With all whitespace dropped, each LINEn and its sentence must appear whole and in order,
        // independent of how blanks were guessed.
        const QString flat = QString(all).remove(QRegularExpression(QStringLiteral("\\s")));
        for (int i = 1; i <= lines; ++i)
            QVERIFY2(flat.contains(QStringLiteral("LINE%1人一女页日工自用生。").arg(i)), qPrintable(QString::number(i)));
        QVERIFY(flat.contains(QStringLiteral("量表结果：SCL-90。")));

        // Every word inside the text area (the cell layout's table is wider than it).
        QProcess bbox;
        bbox.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        QVERIFY(bbox.waitForFinished(60000));
        const QString html = QString::fromUtf8(bbox.readAllStandardOutput());
        // Left margin for the layout; the right edge is 595.3 minus it, each with half a point of
        // slack.
        const double left = layout == int(Layout::Print) ? 68 : 71;
        QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"")).globalMatch(html);
        int words = 0;
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // xMin and xMax of every word in the pdftotext -bbox output must lie inside the text
            // area.
            QVERIFY2(m.captured(1).toDouble() >= left - 0.5 && m.captured(2).toDouble() <= 595.3 - left + 0.5,
                     qPrintable(m.captured(0)));
            ++words;
        }
        // More words than lines shows the pattern really matched.
        QVERIFY(words > lines);

        // 黑体 in a sans face, 宋体 in a serif one.
        QProcess fonts;
        fonts.start(QStringLiteral("pdffonts"), {pdf});
        QVERIFY(fonts.waitForFinished(60000));
        const QString faces = QString::fromUtf8(fonts.readAllStandardOutput());
        // pdffonts lists the embedded fonts; both a SansCJK and a SerifCJK face must be there.
        QVERIFY2(faces.contains(QStringLiteral("SansCJK")), qPrintable(faces));
        QVERIFY2(faces.contains(QStringLiteral("SerifCJK")), qPrintable(faces));
    }

    // A row taller than a page flows on at line boundaries: its caption is
    // printed once, not again on the next page.
    void rendererRepeatsNothingOfATallRow()
    {
        // 90 appendix lines make the appendix row taller than a page.
        QString appendix;
        for (int i = 1; i <= 90; ++i)
            appendix += QStringLiteral("APPX%1 量表结果一行。\n").arg(i);
        const auto fields = sampleFields({{QStringLiteral("C_MingCheng"), QStringLiteral("标题：000012")},
                                          {QStringLiteral("C_ZiXunJiLu1"), QStringLiteral("一段文字。")},
                                          {QStringLiteral("C_FuLu1"), appendix}});
        auto WordApp = word::CreateWordApplication();
        word::TDocument WordDoc = WordApp->Documents.Add();
        // The pages text is one short paragraph, so only the appendix overflows.
        tessaro::BuildRecordDocument(*WordApp, WordDoc, rowOf(fields), fields.value(QStringLiteral("C_ZiXunJiLu1")),
                                     Layout::Cell);
        int count = 0;
        const QByteArray bytes = word::renderPdf(WordDoc.model(), &count);
        WordApp->Quit();
        // At least two pages proves the row broke.
        QVERIFY(count >= 2);
        const QString pdf = m_dir.filePath(QStringLiteral("tall.pdf"));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const QString all = pdfText(pdf);
        // 附 once and 录 twice: the appendix caption was not repeated on the continued page.
        QCOMPARE(all.count(QStringLiteral("附")), 1);
        QCOMPARE(all.count(QStringLiteral("录")), 2); // "咨询记录" and "附录", each once
        const QString flat = QString(all).remove(QRegularExpression(QStringLiteral("\\s")));
        for (int i = 1; i <= 90; ++i)
            QVERIFY2(flat.contains(QStringLiteral("APPX%1量表结果一行。").arg(i)), qPrintable(QString::number(i)));
        // The appendix's last line lands on the last page.
        QVERIFY(pdfText(pdf, count, count).contains(QStringLiteral("APPX90")));
    }

    // A row's least height is kept even when its text needs less.
    void rendererKeepsRowHeights()
    {
        auto WordApp = word::CreateWordApplication();
        word::TDocument WordDoc = WordApp->Documents.Add();
        // TOP and a paragraph break give a second paragraph for the table to take.
        WordApp->Selection.TypeText(QStringLiteral("TOP"));
        WordApp->Selection.TypeParagraph();
        word::TTable table = WordApp->ActiveDocument().Tables.Add(WordApp->ActiveDocument().Paragraphs.Item(2).Range, 3, 1);
        table.Cell(1, 1).Range.Text = QStringLiteral("AAA");
        // Row 1 gets a least height of 100 points while holding one short line.
        table.Cell(1, 1).Height = 100;
        table.Cell(2, 1).Range.Text = QStringLiteral("BBB");
        table.Cell(3, 1).Range.Text = QStringLiteral("CCC");
        const QByteArray bytes = word::renderPdf(WordDoc.model());
        WordApp->Quit();
        const QString pdf = m_dir.filePath(QStringLiteral("heights.pdf"));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QProcess bbox;
        bbox.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        QVERIFY(bbox.waitForFinished(60000));
        const QString html = QString::fromUtf8(bbox.readAllStandardOutput());
        // Finds yMin of the word whose text is exactly the given string, or -1 when it is not
        // found.
        auto top = [&html](const QString &word) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("yMin=\"([0-9.]+)\"[^>]*>%1<").arg(word)).match(html);
            return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
        };
        const double a = top(QStringLiteral("AAA")), b = top(QStringLiteral("BBB")), c = top(QStringLiteral("CCC"));
        QVERIFY2(a > 0 && b > 0 && c > 0, qPrintable(html.left(400)));
        // BBB starts at least 99 below AAA, so row 1 kept its height (one point of slack); CCC
        // follows within 30 of BBB, so row 2 was not stretched.
        QVERIFY2(b - a >= 99.0, qPrintable(QStringLiteral("%1 %2").arg(a).arg(b)));
        QVERIFY2(c - b < 30.0, qPrintable(QStringLiteral("%1 %2").arg(b).arg(c)));
    }

    // Characters beyond the basic plane (a name's CJK extension ideograph,
    // an emoji) are in the renderer's text layer as they are on the page,
    // wherever in the document they first occur, and beside them the
    // ideographs whose glyph a radical shares.
    void rendererTextLayerKeepsCharactersBeyondTheBasicPlane_data()
    {
        QTest::addColumn<QStringList>("texts");
        // The rows place the characters first on the page, after 17 × 40 = 680 basic-plane glyphs
        // and twice over, and in a table cell on page two.
        QTest::newRow("first thing on the page") << QStringList{QStringLiteral("𠮷田😀 第一页")};
        QTest::newRow("after many glyphs, twice")
            << QStringList{QStringLiteral("来访者自述近期睡眠不好，情绪低落。").repeated(40), QStringLiteral("姓名：𠮷野 张𠀋"),
                           QStringLiteral("心情😀 再见𠮷野 一二三")};
        QTest::newRow("in a table cell on page two")
            << QStringList{QStringLiteral("行\n").repeated(60), QStringLiteral("TABLE:𠀋𠮷😀")};
    }
    void rendererTextLayerKeepsCharactersBeyondTheBasicPlane()
    {
        QFETCH(QStringList, texts);
        auto WordApp = word::CreateWordApplication();
        word::TDocument WordDoc = WordApp->Documents.Add();
        for (const QString &t : texts) {
            // A "TABLE:" entry adds a one-row, two-cell table at the selection, with the rest of
            // the entry in the second cell.
            if (t.startsWith(QStringLiteral("TABLE:"))) {
                word::TTable table = WordApp->ActiveDocument().Tables.Add(WordApp->Selection.Range(), 1, 2);
                table.Cell(1, 1).Range.Text = QStringLiteral("姓名");
                table.Cell(1, 2).Range.Text = t.mid(6);
                continue;
            }
            // Other entries are typed one paragraph per line with empty lines skipped, so "行\n" ×
            // 60 gives 60 paragraphs before the table.
            for (const QString &line : t.split(u'\n', Qt::SkipEmptyParts)) {
                WordApp->Selection.TypeText(line);
                WordApp->Selection.TypeParagraph();
            }
        }
        const QByteArray bytes = word::renderPdf(WordDoc.model());
        WordApp->Quit();
        const QString pdf = m_dir.filePath(QStringLiteral("beyond.pdf"));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // The appended character maps are an update a reader takes without complaint.
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished(60000));
        // Success here is exit code 0 and nothing at all on stderr.
        QCOMPARE(info.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(info.readAllStandardError()), QString());
        // With whitespace removed, every text must appear whole, so each character beyond the
        // basic plane and its neighbours map back to themselves.
        const QString text = pdfText(pdf).remove(QRegularExpression(QStringLiteral("\\s")));
        for (const QString &t : texts) {
            QString want = t.startsWith(QStringLiteral("TABLE:")) ? t.mid(6) : t;
            want.remove(QRegularExpression(QStringLiteral("\\s")));
            QVERIFY2(text.contains(want), qPrintable(want + QStringLiteral(" / ") + text.right(300)));
        }
    }

    void printOutWithoutPrinter()
    {
        auto WordApp = word::CreateWordApplication();
        word::TDocument WordDoc = WordApp->Documents.Add();
        WordApp->Selection.TypeText(QStringLiteral("x"));
        velmo::InstallSettings settings;
        // A printer name that does not exist must give an AutomationError naming it.
        settings.printerName = QStringLiteral("NoSuchPrinter_velmo");
        velmo::InstallSettings::setCurrent(settings);
        try {
            WordDoc.PrintOut();
            QFAIL("printing on a missing printer succeeded");
        } catch (const word::AutomationError &e) {
            QVERIFY(e.message().contains(QStringLiteral("NoSuchPrinter_velmo")));
        }
        // The second case needs a machine with no default printer and is skipped otherwise.
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this machine has a default printer");
        // Default settings name no printer; with no default printer either, PrintOut must report
        // 没有可用的打印机.
        velmo::InstallSettings::setCurrent(velmo::InstallSettings());
        try {
            WordDoc.PrintOut();
            QFAIL("printing without a printer succeeded");
        } catch (const word::AutomationError &e) {
            QVERIFY(e.message().contains(QStringLiteral("没有可用的打印机")));
        }
    }
};

QTEST_MAIN(TstWordLayer)
#include "tst_wordlayer.moc"
