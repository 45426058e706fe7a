// The record tools: title and number proposals on a real database, the
// display-line count, line spacing, format unification and the capacity
// check with its limits.
#include "common/TestSupport.h"
#include "records/editor/RecordPaper.h"
#include "records/editor/RecordTools.h"
#include "shared/DataModule.h"
#include "shared/Schema.h"
#include "shared/tables/RecordTable.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

using namespace recordtools;
using velmo::test::ScriptedResponder;
using velmo::test::TestDb;

namespace
{

// Builds n lines numbered 1 to n by filling %1 in stem, joined by single line breaks with none
// after the last, so lines(3) holds three lines and two breaks and the capacity tests get an exact
// line count.
QString lines(int n, const QString &stem = QStringLiteral("第%1行"))
{
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << stem.arg(i);
    return l.join(QLatin1Char('\n'));
}

// Stores a record with only its number and date text set, which is all proposeNumber needs to
// count a day and see which numbers are taken.
void addRecord(velmo::Connection &c, const QString &number, const QString &date)
{
    velmo::RecordTable::insert(c, {{QStringLiteral("I_BianBho"), number}, {QStringLiteral("D_RiQi"), date}});
}

} // namespace

// QtTest runs the private slots in declaration order, and each _data slot supplies the rows for
// the slot named after it.
class TstRecordTools : public QObject
{
    Q_OBJECT
  private slots:
    void titleNumber_data();
    void titleNumber();
    void titleProposal();
    void numberFor_data();
    void numberFor();
    void numberProposal();
    void numberProposalSkipsTakenNumbers();

    void lineCount_data();
    void lineCount();
    void lineCountFollowsTheFontSize();
    void lineStartOfAWrappedLine();

    void spacingAppliesToTheSelection();
    void sizeChangeKeepsTheSpacingRule();
    void unificationDropsFormattingKeepsText();

    void capacityRules_data();
    void capacityRules();
    void capacityAtSize12();
    void capacityAt18ByOperation();
};

// ---- Proposals ----------------------------------------------------------------

void TstRecordTools::titleNumber_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("title");
    // Numbers are zero-padded to six digits, and 1000000 and larger are written in full rather
    // than cut.
    QTest::newRow("1") << qint64(1) << "咨询记录：000001";
    QTest::newRow("42") << qint64(42) << "咨询记录：000042";
    QTest::newRow("999999") << qint64(999999) << "咨询记录：999999";
    QTest::newRow("past six digits") << qint64(1000000) << "咨询记录：1000000";
    // A value above the 32-bit range checks that titleFor keeps the whole qint64.
    QTest::newRow("64 bits") << qint64(5000000000LL) << "咨询记录：5000000000";
}

void TstRecordTools::titleNumber()
{
    QFETCH(qint64, n);
    QTEST(titleFor(n), "title");
}

void TstRecordTools::titleProposal()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    // An empty table proposes number 1.
    QCOMPARE(proposeTitle(*c), QStringLiteral("咨询记录：000001"));
    c->exec(QStringLiteral("INSERT INTO %1 (ID, I_BianBho) VALUES (41, 'a')").arg(velmo::tbl::Record));
    c->exec(QStringLiteral("INSERT INTO %1 (ID, I_BianBho) VALUES (7, 'b')").arg(velmo::tbl::Record));
    // The proposal follows the highest ID plus one, not the row count, so IDs 41 and 7 give 42
    // rather than 3.
    QCOMPARE(proposeTitle(*c), QStringLiteral("咨询记录：000042"));
    c->exec(QStringLiteral("INSERT INTO %1 (ID, I_BianBho) VALUES (1000000, 'c')").arg(velmo::tbl::Record));
    QCOMPARE(proposeTitle(*c), QStringLiteral("咨询记录：1000001"));
}

void TstRecordTools::numberFor_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("number");
    // The number is the date stamp followed by count + 1 padded to two digits, so 0 stored gives
    // 01 and 9 stored gives 10.
    QTest::newRow("first of the day") << qint64(0) << "2017081801";
    QTest::newRow("three stored") << qint64(3) << "2017081804";
    QTest::newRow("nine stored") << qint64(9) << "2017081810";
    QTest::newRow("ninety-eight stored") << qint64(98) << "2017081899";
    // At 99 stored the sequence 100 needs three digits, so the number grows to eleven characters
    // instead of wrapping.
    QTest::newRow("hundredth of the day") << qint64(99) << "20170818100";
    QTest::newRow("past a thousand") << qint64(1234) << "201708181235";
}

void TstRecordTools::numberFor()
{
    QFETCH(qint64, count);
    QTEST(recordtools::numberFor(QStringLiteral("20170818"), count), "number");
}

void TstRecordTools::numberProposal()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    const QDate day(2017, 8, 18);
    QCOMPARE(proposeNumber(*c, day, QStringLiteral("2017-08-18")), QStringLiteral("2017081801"));
    for (int i = 1; i <= 3; ++i)
        addRecord(*c, QStringLiteral("20170818%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("2017-08-18"));
    // A record of the next day must not count toward the 18th, so three records still give 04.
    addRecord(*c, QStringLiteral("2017081901"), QStringLiteral("2017-08-19"));
    QCOMPARE(proposeNumber(*c, day, QStringLiteral("2017-08-18")), QStringLiteral("2017081804"));
    for (int i = 4; i <= 9; ++i)
        addRecord(*c, QStringLiteral("20170818%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("2017-08-18"));
    QCOMPARE(proposeNumber(*c, day, QStringLiteral("2017-08-18")), QStringLiteral("2017081810"));
    // The count is taken by the date text, the stamp from the date itself.
    QCOMPARE(proposeNumber(*c, QDate(2017, 8, 19), QStringLiteral("2017-08-19")), QStringLiteral("2017081902"));
}

void TstRecordTools::numberProposalSkipsTakenNumbers()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    // Three records of the day once, the first deleted: the count says 3
    // while 03 is still in use.
    addRecord(*c, QStringLiteral("2017081802"), QStringLiteral("2017-08-18"));
    addRecord(*c, QStringLiteral("2017081803"), QStringLiteral("2017-08-18"));
    // Two stored records make count + 1 equal 03, which is already in use, so 04 is expected.
    QCOMPARE(proposeNumber(*c, QDate(2017, 8, 18), QStringLiteral("2017-08-18")), QStringLiteral("2017081804"));
    // A hundred a day: the proposal grows a digit instead of repeating the stamp.
    for (int i = 1; i <= 99; ++i)
        addRecord(*c, QStringLiteral("20200101%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("2020-01-01"));
    // With 99 stored on that day, count + 1 is 100, giving an eleven-character number that differs
    // from every ten-character one stored.
    QCOMPARE(proposeNumber(*c, QDate(2020, 1, 1), QStringLiteral("2020-01-01")), QStringLiteral("20200101100"));
}

// ---- Display lines ---------------------------------------------------------------

void TstRecordTools::lineCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    // Counting follows display lines: a final break adds no line, an empty line between others
    // does, and a lone break counts as one.
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("one line") << QStringLiteral("你好") << 1;
    QTest::newRow("trailing line break not counted") << QStringLiteral("你好\n") << 1;
    QTest::newRow("empty line in the middle counts") << QStringLiteral("a\n\nb") << 3;
    QTest::newRow("two trailing breaks") << QStringLiteral("a\n\n") << 2;
    QTest::newRow("lone line break") << QStringLiteral("\n") << 1;
    // 461 and 600 are the counts the capacity tests use, so short lines like these must count
    // exactly with no wrapping at size 12.
    QTest::newRow("461 lines") << lines(461) << 461;
    QTest::newRow("600 lines") << lines(600) << 600;
}

void TstRecordTools::lineCount()
{
    QFETCH(QString, text);
    QTextEdit box;
    // The count depends on the role and point size set here, not on the widget's current geometry.
    setupPaperBox(&box, paperlayout::BoxRole::Record, 12);
    setBoxText(&box, text);
    QTEST(displayLineCount(&box), "count");
    // The same count without a box, and whatever the box's own size is.
    QTEST(displayLineCount(text, paperBoxFont(12)), "count");
    // Shrinking the widget to 200 by 50 must leave the count unchanged, so wrapping does not
    // follow the box's own width.
    box.resize(200, 50);
    QTEST(displayLineCount(&box), "count");
}

void TstRecordTools::lineCountFollowsTheFontSize()
{
    QTextEdit box;
    setupPaperBox(&box, paperlayout::BoxRole::Record, 12);
    // One paragraph far wider than the box wraps; the same text at 18 points
    // needs more lines than at 12.
    setBoxText(&box, QString(300, QChar(0x4e2d)));
    const int at12 = displayLineCount(&box);
    QVERIFY(at12 > 1);
    // setBoxPointSize rewraps the same text, and the larger font fits fewer characters on each
    // line.
    setBoxPointSize(&box, 18);
    const int at18 = displayLineCount(&box);
    QVERIFY2(at18 > at12, qPrintable(QStringLiteral("%1 vs %2").arg(at18).arg(at12)));
    // A long Latin word breaks too, rather than running off the paper.
    setBoxText(&box, QString(400, QLatin1Char('x')));
    QVERIFY(displayLineCount(&box) > 1);
}

void TstRecordTools::lineStartOfAWrappedLine()
{
    QTextEdit box;
    setupPaperBox(&box, paperlayout::BoxRole::Record, 12);
    const QString para = QString(300, QChar(0x4e2d));
    // The first paragraph is two characters plus its break, so the second display line starts at
    // position 3.
    setBoxText(&box, QStringLiteral("首行\n") + para);
    QCOMPARE(lineStart(&box, 0), 0);
    QCOMPARE(lineStart(&box, 1), 3);
    const int third = lineStart(&box, 2);
    // The third display line lies inside the 300-character paragraph, after its first wrap.
    QVERIFY(third > 3 && third < 3 + 300);
    // Asking for the line one past the last returns -1.
    QCOMPARE(lineStart(&box, displayLineCount(&box)), -1);
}

// ---- Spacing and unification --------------------------------------------------------

void TstRecordTools::spacingAppliesToTheSelection()
{
    QTextEdit box;
    setupPaperBox(&box, paperlayout::BoxRole::Narrative, 18);
    setBoxText(&box, QStringLiteral("一\n二\n三"));
    // With the cursor in block 1 and no selection, the spacing change is limited to that block.
    QTextCursor c = box.textCursor();
    c.setPosition(box.document()->findBlockByNumber(1).position());
    box.setTextCursor(c);
    RichEditLineSpacing(&box, 0);
    // -1 marks a block with no spacing rule, so only block 1 carries rule 0.
    QCOMPARE(blockRule(&box, 0), -1);
    QCOMPARE(blockRule(&box, 1), 0);
    QCOMPARE(blockRule(&box, 2), -1);
    // At 18 points rule 0 gives a line height of 32, while rule 1 gives 48 at 18 points and 34 at
    // 13.
    QCOMPARE(box.document()->findBlockByNumber(1).blockFormat().lineHeight(), 32.0);

    applySpacingToWhole(&box, 1);
    for (int b = 0; b < 3; ++b)
        QCOMPARE(blockRule(&box, b), 1);
    QCOMPARE(box.document()->findBlockByNumber(2).blockFormat().lineHeight(), 48.0);
    // The whole text stays selected.
    QCOMPARE(box.textCursor().selectionStart(), 0);
    // characterCount includes the document's final paragraph separator, so the whole text ends one
    // position earlier.
    QCOMPARE(box.textCursor().selectionEnd(), box.document()->characterCount() - 1);
    // A null box is accepted and ignored.
    RichEditLineSpacing(nullptr, 1); // no box: nothing
}

void TstRecordTools::sizeChangeKeepsTheSpacingRule()
{
    QTextEdit box;
    setupPaperBox(&box, paperlayout::BoxRole::Record, 18);
    setBoxText(&box, lines(3));
    applySpacingToWhole(&box, 1);
    // Changing the size recomputes the line height from the kept rule instead of dropping it, and
    // leaves the text as it was.
    setBoxPointSize(&box, 13);
    QCOMPARE(boxPointSize(&box), 13);
    QCOMPARE(blockRule(&box, 2), 1);
    QCOMPARE(box.document()->findBlockByNumber(2).blockFormat().lineHeight(), 34.0);
    QCOMPARE(box.toPlainText(), lines(3));
}

void TstRecordTools::unificationDropsFormattingKeepsText()
{
    QTextEdit n, r, a;
    setupPaperBox(&n, paperlayout::BoxRole::Narrative, 18);
    setupPaperBox(&r, paperlayout::BoxRole::Record, 18);
    setupPaperBox(&a, paperlayout::BoxRole::Appendix, 16);
    // Leading and trailing spaces, both kinds of quote and an empty line check that unification
    // changes no character of the record text.
    const QString text = QStringLiteral("  前后有空格 \n\"引号\" 'single'\n\n末行  ");
    // Bold, colour and a 30-point size are set as rich text so the test can check that each one is
    // removed.
    n.setHtml(QStringLiteral("<b style='font-size:30pt;color:red'>粗体</b> 文字"));
    setBoxText(&r, text);
    setBoxText(&a, QStringLiteral("附录"));
    // Narrative and record take the chosen size 14, while the appendix ends at 12 with these
    // arguments.
    unifyFormat(&n, &r, &a, QStringLiteral("14"), QStringLiteral("减小"));
    QCOMPARE(boxText(&r), text);
    QCOMPARE(boxText(&n), QStringLiteral("粗体 文字"));
    QTextCursor first(n.document());
    // Position 1 lies inside the formerly bold text, so its char format shows what formatting is
    // left.
    first.setPosition(1);
    QCOMPARE(first.charFormat().fontWeight(), int(QFont::Normal));
    QVERIFY(!first.charFormat().hasProperty(QTextFormat::ForegroundBrush));
    QVERIFY(!first.charFormat().hasProperty(QTextFormat::FontPointSize));
    QCOMPARE(boxPointSize(&n), 14);
    QCOMPARE(boxPointSize(&r), 14);
    QCOMPARE(boxPointSize(&a), 12);
    // Unification gives the narrative and record blocks rule 0, including block 3, which is the
    // record's last.
    QCOMPARE(blockRule(&n, 0), 0);
    QCOMPARE(blockRule(&r, 3), 0);
    QCOMPARE(blockRule(&a, 0), -1); // the appendix is never given a rule
}

// ---- Capacity --------------------------------------------------------------------------

void TstRecordTools::capacityRules_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("offset");
    using Op = CheckOp;
    // Each row pairs a size text and an operation with the limit and offset capacityRule must
    // return; at 18 both vary by operation, while at 17 only the offset differs between new and
    // detail.
    QTest::newRow("12 new write") << "12" << int(Op::NewWrite) << 461 << 13880;
    QTest::newRow("13 detail check") << "13" << int(Op::DetailCheck) << 481 << 16380;
    QTest::newRow("14 new leave") << "14" << int(Op::NewLeave) << 514 << 19068;
    QTest::newRow("15 detail write") << "15" << int(Op::DetailWrite) << 539 << 21068;
    QTest::newRow("16 new check") << "16" << int(Op::NewCheck) << 553 << 22118;
    QTest::newRow("17 new") << "17" << int(Op::NewWrite) << 566 << 24368;
    QTest::newRow("17 detail") << "17" << int(Op::DetailWrite) << 566 << 24369;
    QTest::newRow("18 new write") << "18" << int(Op::NewWrite) << 594 << 28500;
    QTest::newRow("18 new leave") << "18" << int(Op::NewLeave) << 620 << 29800;
    QTest::newRow("18 new check") << "18" << int(Op::NewCheck) << 594 << 29500;
    QTest::newRow("18 detail write") << "18" << int(Op::DetailWrite) << 620 << 29800;
    QTest::newRow("18 detail check") << "18" << int(Op::DetailCheck) << 594 << 29800;
}

void TstRecordTools::capacityRules()
{
    QFETCH(QString, size);
    QFETCH(int, op);
    const auto r = capacityRule(size, CheckOp(op));
    // Every listed size must yield a rule.
    QVERIFY(r.has_value());
    QTEST(r->limit, "limit");
    QTEST(r->offset, "offset");
}

void TstRecordTools::capacityAtSize12()
{
    // A size outside the table and size text with a leading space both yield no rule, so the text
    // is matched exactly as given.
    QVERIFY(!capacityRule(QStringLiteral("19"), CheckOp::NewWrite));
    QVERIFY(!capacityRule(QStringLiteral(" 12"), CheckOp::NewWrite));

    QWidget page;
    auto *scroll = new QScrollArea(&page);
    auto *sheet = new QWidget;
    auto *narrative = new QTextEdit(sheet);
    auto *record = new QTextEdit(sheet);
    setupPaperBox(narrative, paperlayout::BoxRole::Narrative, 12);
    setupPaperBox(record, paperlayout::BoxRole::Record, 12);
    narrative->setGeometry(0, 0, 819, 310);
    // The record box and sheet are taller than the 600-pixel scroll area, so the overflow lies
    // outside the first view and the check has to scroll to reach it.
    record->setGeometry(0, 310, 819, 462 * 23 + 40);
    sheet->resize(900, 310 + 462 * 23 + 100);
    scroll->setWidget(sheet);
    scroll->resize(900, 600);
    page.resize(900, 600);

    // ScriptedResponder records the messages the check shows, and an empty list means none
    // appeared.
    ScriptedResponder answers;
    setBoxText(record, lines(461));
    // 461 lines is exactly the size-12 new-write limit and passes without a message.
    QVERIFY(capacityCheck(record, scroll, narrative, QStringLiteral("12"), CheckOp::NewWrite, &page));
    QVERIFY(answers.calls().isEmpty());

    const QString over = lines(462);
    setBoxText(record, over);
    // One line more fails with a warning.
    QVERIFY(!capacityCheck(record, scroll, narrative, QStringLiteral("12"), CheckOp::NewWrite, &page));
    QCOMPARE(answers.last(), kOverflowMessage);
    QCOMPARE(answers.calls().last().icon, velmo::MsgIcon::Warning);
    const QTextCursor sel = record->textCursor();
    // The selection runs from the start of the first line past the limit to the end of the text.
    QCOMPARE(sel.selectionStart(), int(over.indexOf(QStringLiteral("第462行"))));
    QCOMPARE(sel.selectionEnd(), int(over.size()));
    QCOMPARE(boxText(record), over); // the check never changes the text
    // The selected overflow is in view.
    const int y = record->mapTo(sheet, record->cursorRect(sel).topLeft()).y();
    QVERIFY(y >= scroll->verticalScrollBar()->value());
    QVERIFY(y <= scroll->verticalScrollBar()->value() + scroll->viewport()->height());

    // The same text ending in a line break counts the same; another size
    // choice text checks nothing.
    setBoxText(record, lines(461) + QLatin1Char('\n'));
    QVERIFY(capacityCheck(record, scroll, narrative, QStringLiteral("12"), CheckOp::NewWrite, &page));
    setBoxText(record, over);
    // The size text here is not one capacityRule knows, so the check passes even at 462 lines.
    QVERIFY(capacityCheck(record, scroll, narrative, QStringLiteral("大"), CheckOp::NewWrite, &page));
}

void TstRecordTools::capacityAt18ByOperation()
{
    QTextEdit narrative, record;
    setupPaperBox(&narrative, paperlayout::BoxRole::Narrative, 18);
    setupPaperBox(&record, paperlayout::BoxRole::Record, 18);
    setBoxText(&record, lines(600));
    ScriptedResponder answers;
    const QString size = QStringLiteral("18");
    // A null scroll area and parent are accepted; 600 lines exceed the 594 limit of new write, new
    // check and detail check but not the 620 of new leave and detail write.
    QVERIFY(!capacityCheck(&record, nullptr, &narrative, size, CheckOp::NewWrite, nullptr));
    QVERIFY(capacityCheck(&record, nullptr, &narrative, size, CheckOp::NewLeave, nullptr));
    QVERIFY(!capacityCheck(&record, nullptr, &narrative, size, CheckOp::NewCheck, nullptr));
    QVERIFY(capacityCheck(&record, nullptr, &narrative, size, CheckOp::DetailWrite, nullptr));
    QVERIFY(!capacityCheck(&record, nullptr, &narrative, size, CheckOp::DetailCheck, nullptr));
    // Only the three failing checks show a message.
    QCOMPARE(answers.calls().size(), 3);
    QCOMPARE(record.textCursor().selectionStart(), int(lines(600).indexOf(QStringLiteral("第595行"))));
}

// QTEST_MAIN creates the application object that QTextEdit needs and then runs each slot.
QTEST_MAIN(TstRecordTools)
#include "tst_recordtools.moc"
