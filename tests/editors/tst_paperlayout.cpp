// The growing paper's measures: panel heights by size, spacing and line
// counts, read from the two tables as a table of cases.
#include "records/editor/NewRecordEditor.h"
#include "records/editor/PaperLayout.h"
#include "records/editor/RecordDetailEditor.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QtTest>
#include <memory>

using namespace paperlayout;

// Checks the paperlayout height arithmetic directly, then checks that both live editors size their
// panels by the same numbers.
class TstPaperLayout : public QObject
{
    Q_OBJECT
  private slots:
    // Each row gives a spacing choice, a size, line counts for narrative, record and appendix, and
    // the four heights expected.
    void heights_data();
    void heights();
    void everyRowFollowsItsRule_data();
    void everyRowFollowsItsRule();
    void noLayoutOutsideTheChoices();
    void lineHeightsAreTheTableFactors();

    // Every control named by the records window's design, by its name.
    void namedControls();

    // The same measures on the editors' own paper.
    void paperGrowsWithItsText_data();
    void paperGrowsWithItsText();
    void sizeChangeShrinksThePaper();
    void boxesNeverScrollNorClip();
};

namespace
{

// The lines are numbered 第1行, 第2行 … and joined by line breaks with none at the end. A count of 0
// gives an empty string.
QString lines(int n)
{
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << QStringLiteral("第%1行").arg(i);
    return l.join(QLatin1Char('\n'));
}

// An editor with no records window around it: growth needs no database.
std::unique_ptr<QTabWidget> makeEditor(bool detail)
{
    if (detail)
        return std::make_unique<TRecordDetailEditor>(nullptr);
    return std::make_unique<TNewRecordEditor>(nullptr);
}

// The control names that differ between the two editors, so one test body can drive either. The
// three entries per array are narrative, record and appendix.
struct Names {
    const char *spacing, *size, *paper;
    const char *panels[3];
    const char *boxes[3];
};
const Names kNew{"ComboBox9", "SpinEdit1", "Panel4", {"Panel17", "Panel18", "Panel20"}, {"RichEdit1", "RichEdit2", "RichEdit3"}};
const Names kDetail{
    "ComboBox10", "SpinEdit3", "Panel10", {"Panel11", "Panel12", "Panel13"}, {"RichEdit4", "RichEdit5", "RichEdit6"}};

// A control that cannot be found stops the whole run through qFatal, so later lookups never
// dereference null.
template <class T> T *child(QWidget *root, const char *name)
{
    T *w = root->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

} // namespace

void TstPaperLayout::heights_data()
{
    QTest::addColumn<QString>("spacing");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("n1");
    QTest::addColumn<int>("n2");
    QTest::addColumn<int>("n3");
    QTest::addColumn<int>("narrative");
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("appendix");
    QTest::addColumn<int>("paper");

    // The minimums add up to the empty paper: 310 + 168 + 168 + 168 = 814. The last 168 is the
    // fixed addition the paper always gets.
    QTest::newRow("empty record, 18 标准") << "标准" << 18 << 0 << 0 << 0 << 310 << 168 << 168 << 814;
    // At 标准 18 the record threshold is 3 and its factor 48, so 3 lines give (3 + 2) × 48 = 240 and
    // the paper 310 + 240 + 168 + 168 = 886.
    QTest::newRow("record of 3 lines, 18 标准") << "标准" << 18 << 0 << 3 << 0 << 310 << 240 << 168 << 886;
    QTest::newRow("record of 2 lines keeps 168") << "标准" << 18 << 0 << 2 << 0 << 310 << 168 << 168 << 814;
    // At 减小 12 the narrative threshold is 14 and its factor 20. 13 lines keep 310, while 14 lines
    // give (14 + 2) × 20 = 320 and the paper 824.
    QTest::newRow("减小 12, narrative 13 lines") << "减小" << 12 << 13 << 0 << 0 << 310 << 168 << 168 << 814;
    QTest::newRow("减小 12, narrative 14 lines") << "减小" << 12 << 14 << 0 << 0 << 320 << 168 << 168 << 824;
    // The appendix has no spare lines: up to 7 lines it keeps 168, and from 8 lines it is lines ×
    // 23, so 8 lines give 184.
    QTest::newRow("appendix 7 lines keeps 168") << "标准" << 15 << 0 << 0 << 7 << 310 << 168 << 168 << 814;
    QTest::newRow("appendix 8 lines, no spare lines") << "减小" << 17 << 0 << 0 << 8 << 310 << 168 << 184 << 830;
    // At 标准 13 the narrative factor is 31 and the record factor 34. Ten lines of each give 12 × 31
    // and 12 × 34.
    QTest::newRow("标准 13, narrative and record differ")
        << "标准" << 13 << 10 << 10 << 0 << 12 * 31 << 12 * 34 << 168 << 12 * 31 + 12 * 34 + 168 + 168;
    QTest::newRow("减小 18, 600-line page") << "减小" << 18 << 20 << 600 << 30 << 22 * 32 << 602 * 32 << 30 * 23
                                            << 22 * 32 + 602 * 32 + 30 * 23 + 168;
    // Both rows use the same counts and differ only in size. 标准 18: 10 × 48 = 480 each, so 1296.
    // 标准 12: 10 × 30 = 300 each, so 936.
    QTest::newRow("shrinks from 18 to 12, same counts (18)") << "标准" << 18 << 8 << 8 << 0 << 480 << 480 << 168 << 1296;
    QTest::newRow("shrinks from 18 to 12, same counts (12)") << "标准" << 12 << 8 << 8 << 0 << 300 << 300 << 168 << 936;
}

void TstPaperLayout::heights()
{
    QFETCH(QString, spacing);
    QFETCH(int, size);
    QFETCH(int, n1);
    QFETCH(int, n2);
    QFETCH(int, n3);
    // An empty optional means no layout for that choice, so it is checked before the fields are
    // read.
    const auto h = panelHeights(spacing, size, n1, n2, n3);
    QVERIFY(h.has_value());
    QTEST(h->narrative, "narrative");
    QTEST(h->record, "record");
    QTEST(h->appendix, "appendix");
    QTEST(h->paper, "paper");
}

// Each row of both tables: below the threshold the minimum, at it the
// factor rule; the paper is always the three plus 168.
void TstPaperLayout::everyRowFollowsItsRule_data()
{
    QTest::addColumn<QString>("spacing");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("narrativeBelow");
    QTest::addColumn<int>("narrativeFactor");
    QTest::addColumn<int>("recordBelow");
    QTest::addColumn<int>("recordFactor");
    // The rows are sizes 12 to 18 (index = size − 12). The columns are narrative threshold,
    // narrative factor, record threshold and record factor.
    const int reduced[7][4] = {{14, 20, 6, 20}, {13, 21, 6, 23}, {13, 24, 6, 25}, {12, 25, 6, 26},
                               {11, 27, 6, 27}, {11, 29, 6, 29}, {11, 32, 6, 32}};
    const int standard[7][4] = {{6, 30, 3, 30}, {6, 31, 3, 34}, {6, 33, 3, 37}, {6, 35, 3, 39},
                                {6, 37, 3, 40}, {6, 39, 3, 43}, {6, 48, 3, 48}};
    for (int i = 0; i < 7; ++i) {
        const int size = 12 + i;
        QTest::addRow("减小 %d", size) << "减小" << size << reduced[i][0] << reduced[i][1] << reduced[i][2] << reduced[i][3];
        QTest::addRow("标准 %d", size) << "标准" << size << standard[i][0] << standard[i][1] << standard[i][2] << standard[i][3];
    }
}

void TstPaperLayout::everyRowFollowsItsRule()
{
    QFETCH(QString, spacing);
    QFETCH(int, size);
    QFETCH(int, narrativeBelow);
    QFETCH(int, narrativeFactor);
    QFETCH(int, recordBelow);
    QFETCH(int, recordFactor);
    // One line under each threshold, with a 7-line appendix, every box keeps its minimum.
    const auto below = panelHeights(spacing, size, narrativeBelow - 1, recordBelow - 1, 7);
    QCOMPARE(below->narrative, 310);
    QCOMPARE(below->record, 168);
    QCOMPARE(below->appendix, 168);
    QCOMPARE(below->paper, 310 + 168 + 168 + 168);
    // At the thresholds each box is (threshold + 2) × factor. At 标准 18 that is (6 + 2) × 48 = 384
    // for the narrative. The 8-line appendix is 8 × 23 = 184.
    const auto at = panelHeights(spacing, size, narrativeBelow, recordBelow, 8);
    QCOMPARE(at->narrative, (narrativeBelow + 2) * narrativeFactor);
    QCOMPARE(at->record, (recordBelow + 2) * recordFactor);
    QCOMPARE(at->appendix, 8 * 23);
    QCOMPARE(at->paper, at->narrative + at->record + at->appendix + 168);
}

void TstPaperLayout::noLayoutOutsideTheChoices()
{
    // Sizes outside 12 to 18, an empty spacing and any spacing other than 标准 or 减小 yield no
    // layout.
    QVERIFY(!panelHeights(QStringLiteral("标准"), 11, 0, 0, 0));
    QVERIFY(!panelHeights(QStringLiteral("标准"), 19, 0, 0, 0));
    QVERIFY(!panelHeights(QStringLiteral("减小"), 0, 0, 0, 0));
    QVERIFY(!panelHeights(QString(), 18, 0, 0, 0));
    QVERIFY(!panelHeights(QStringLiteral("加大"), 18, 0, 0, 0));
}

void TstPaperLayout::lineHeightsAreTheTableFactors()
{
    // lineHeight returns the table factor for the box and setting. It returns 0 where no factor
    // applies: the appendix, or size 20.
    QCOMPARE(lineHeight(BoxRole::Narrative, Reduced, 12), 20);
    QCOMPARE(lineHeight(BoxRole::Record, Reduced, 13), 23);
    QCOMPARE(lineHeight(BoxRole::Narrative, Standard, 18), 48);
    QCOMPARE(lineHeight(BoxRole::Record, Standard, 17), 43);
    QCOMPARE(lineHeight(BoxRole::Appendix, Standard, 18), 0);
    QCOMPARE(lineHeight(BoxRole::Record, Standard, 20), 0);
}

void TstPaperLayout::namedControls()
{
    // Both editors build their full set of named controls with no parent and no database.
    TNewRecordEditor ed(nullptr);
    TRecordDetailEditor detail(nullptr);
    QCOMPARE(ed.objectName(), QStringLiteral("PageControl3"));
    QCOMPARE(ed.tabText(0), QStringLiteral("新建档案"));
    QCOMPARE(detail.objectName(), QStringLiteral("PageControl1"));
    const QStringList newNames =
        QStringLiteral(
            "Edit4 Edit5 Edit6 Edit7 Edit8 ComboBox3 ComboBox4 ComboBox5 ComboBox6 ComboBox7 ComboBox8 RichEdit1 RichEdit2 "
            "RichEdit3 CalendarPicker2 SpeedButton2 Panel5 TreeView3 SpeedButton6 SpeedButton7 Panel4 Panel17 Panel18 Panel20 "
            "ScrollBox1 SpinEdit1 ComboBox9 ColorBox1 SpeedButton11 SpeedButton28 SpeedButton29 SpeedButton30 SpeedButton31 "
            "Label36 SpeedButton13 SpeedButton32 SpeedButton12 SpeedButton9 KuaiJie")
            .split(QLatin1Char(' '));
    const QStringList detailNames =
        QStringLiteral(
            "Edit9 Edit10 Edit11 Edit12 Edit13 Edit14 Edit15 Edit16 Edit17 ComboBox11 ComboBox12 RichEdit4 RichEdit5 RichEdit6 "
            "CalendarPicker3 SpeedButton5 Panel14 TreeView4 SpeedButton8 SpeedButton10 Panel10 Panel11 Panel12 Panel13 "
            "ScrollBox2 SpinEdit3 ComboBox10 ColorBox3 SpeedButton20 SpeedButton33 SpeedButton34 SpeedButton35 SpeedButton36 "
            "Label38 SpeedButton4 SpeedButton14 SpeedButton3 KuaiJie")
            .split(QLatin1Char(' '));
    for (const QString &n : newNames)
        QVERIFY2(ed.findChild<QObject *>(n), qPrintable(n));
    for (const QString &n : detailNames)
        QVERIFY2(detail.findChild<QObject *>(n), qPrintable(n));
    // Kinds a caller relies on.
    QVERIFY(ed.findChild<QTextEdit *>(QStringLiteral("RichEdit2")));
    QVERIFY(!ed.findChild<QTextEdit *>(QStringLiteral("RichEdit2"))->acceptRichText());
    QVERIFY(ed.findChild<QComboBox *>(QStringLiteral("ComboBox3")));
    QVERIFY(detail.findChild<QLineEdit *>(QStringLiteral("Edit14")));
    QVERIFY(ed.findChild<QDateEdit *>(QStringLiteral("CalendarPicker2")));
    QVERIFY(ed.findChild<QAbstractButton *>(QStringLiteral("SpeedButton32")));
    QCOMPARE(ed.findChild<QAbstractButton *>(QStringLiteral("SpeedButton32"))->text(), QStringLiteral("增页"));
    // Add page exists only in the new-record editor.
    QVERIFY(!detail.findChild<QObject *>(QStringLiteral("SpeedButton32")));
    QStringList items;
    auto *education = ed.findChild<QComboBox *>(QStringLiteral("ComboBox6"));
    for (int i = 0; i < education->count(); ++i)
        items << education->itemText(i);
    // The order matters to callers that pick by index: index 5 is 本科.
    QCOMPARE(items.join(QLatin1Char(' ')), QStringLiteral("学前 小学 初中 高中 专科 本科 硕士 博士"));
    auto *caption = ed.findChild<TVerticalCaption *>();
    QVERIFY(caption);
    QCOMPARE(caption->text(), QStringLiteral("来\n访\n者\n情\n况\n简\n要\n叙\n述"));
}

void TstPaperLayout::paperGrowsWithItsText_data()
{
    QTest::addColumn<bool>("detail");
    QTest::addColumn<QString>("spacing");
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("n1");
    QTest::addColumn<int>("n2");
    QTest::addColumn<int>("narrative");
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("paper");
    // The same rows run on both editors. Sizes are passed as text because the size control is a
    // QComboBox.
    for (const bool detail : {false, true}) {
        const char *e = detail ? "detail" : "new";
        QTest::addRow("%s: empty at 18 标准", e) << detail << "标准"
                                                 << "18" << 0 << 0 << 310 << 168 << 814;
        QTest::addRow("%s: record of 3 lines", e) << detail << "标准"
                                                  << "18" << 0 << 3 << 310 << 240 << 886;
        QTest::addRow("%s: record of 2 lines", e) << detail << "标准"
                                                  << "18" << 0 << 2 << 310 << 168 << 814;
        QTest::addRow("%s: 减小 12, 13 narrative lines", e) << detail << "减小"
                                                            << "12" << 13 << 0 << 310 << 168 << 814;
        QTest::addRow("%s: 减小 12, 14 narrative lines", e) << detail << "减小"
                                                            << "12" << 14 << 0 << 320 << 168 << 824;
        QTest::addRow("%s: 标准 15, long page", e) << detail << "标准"
                                                   << "15" << 9 << 120 << 11 * 35 << 122 * 39 << 11 * 35 + 122 * 39 + 168 + 168;
    }
}

void TstPaperLayout::paperGrowsWithItsText()
{
    QFETCH(bool, detail);
    QFETCH(QString, spacing);
    QFETCH(QString, size);
    QFETCH(int, n1);
    QFETCH(int, n2);
    auto ed = makeEditor(detail);
    const Names &nm = detail ? kDetail : kNew;
    child<QComboBox>(ed.get(), nm.size)->setCurrentText(size);
    child<QComboBox>(ed.get(), nm.spacing)->setCurrentText(spacing);
    // Every change of a box lays the paper out again, as typing does.
    child<QTextEdit>(ed.get(), nm.boxes[0])->setPlainText(lines(n1));
    child<QTextEdit>(ed.get(), nm.boxes[1])->setPlainText(lines(n2));
    // The spacing selector is set again after both boxes are filled, so the heights checked
    // reflect the final text under the chosen spacing.
    child<QComboBox>(ed.get(), nm.spacing)->setCurrentIndex(spacing == QStringLiteral("减小") ? 1 : 0);
    child<QComboBox>(ed.get(), nm.spacing)->setCurrentText(spacing); // the rule on the text just typed
    QTEST(child<QWidget>(ed.get(), nm.panels[0])->height(), "narrative");
    QTEST(child<QWidget>(ed.get(), nm.panels[1])->height(), "record");
    QCOMPARE(child<QWidget>(ed.get(), nm.panels[2])->height(), 168);
    QTEST(child<QWidget>(ed.get(), nm.paper)->height(), "paper");
    // The appendix keeps to the paper's foot in both editors.
    QWidget *appendix = child<QWidget>(ed.get(), nm.panels[2]);
    // QRect::bottom() is top + height − 1, so this places the appendix panel flush with the foot
    // of the paper.
    QCOMPARE(appendix->geometry().bottom(), child<QWidget>(ed.get(), nm.paper)->height() - 1);
}

void TstPaperLayout::sizeChangeShrinksThePaper()
{
    auto ed = makeEditor(false);
    auto *size = child<QComboBox>(ed.get(), "SpinEdit1");
    auto *narrative = child<QTextEdit>(ed.get(), "RichEdit1");
    auto *appendix = child<QTextEdit>(ed.get(), "RichEdit3");
    // Four hundred copies of one character form a single paragraph that must wrap over many lines,
    // so the shrink also tests wrapped height.
    narrative->setPlainText(QString(400, QChar(0x8BB0)));
    // Twenty record lines at 减小 12 (threshold 6, factor 20) give (20 + 2) × 20 = 440 once the size
    // drops.
    child<QTextEdit>(ed.get(), "RichEdit2")->setPlainText(lines(20));
    child<QComboBox>(ed.get(), "ComboBox9")->setCurrentText(QStringLiteral("减小"));
    const int at18 = child<QWidget>(ed.get(), "Panel4")->height();
    const int appendixFont = appendix->font().pointSize();
    size->setCurrentText(QStringLiteral("12"));
    const int at12 = child<QWidget>(ed.get(), "Panel4")->height();
    QVERIFY2(at12 < at18, qPrintable(QStringLiteral("%1 -> %2").arg(at18).arg(at12)));
    QCOMPARE(narrative->font().pointSize(), 12);
    // Only the narrative and record boxes follow the size control; the appendix keeps its font
    // size.
    QCOMPARE(appendix->font().pointSize(), appendixFont);
    // 12 减小, 22 record lines: (22 + 2) x 20.
    QCOMPARE(child<QWidget>(ed.get(), "Panel18")->height(), 22 * 20);
}

void TstPaperLayout::boxesNeverScrollNorClip()
{
    for (const bool detail : {false, true}) {
        auto ed = makeEditor(detail);
        // The editors are shown at a fixed size so the text is laid out at real widths before
        // heights are compared.
        ed->resize(1000, 700);
        ed->show();
        const Names &nm = detail ? kDetail : kNew;
        for (const char *spacing : {"减小", "标准"}) {
            child<QComboBox>(ed.get(), nm.spacing)->setCurrentText(QString::fromUtf8(spacing));
            for (int size = 12; size <= 18; ++size) {
                child<QComboBox>(ed.get(), nm.size)->setCurrentText(QString::number(size));
                for (int b = 0; b < 3; ++b) {
                    auto *box = child<QTextEdit>(ed.get(), nm.boxes[b]);
                    // Forty short lines plus one long wrapping paragraph test both line counts and
                    // wrapping in every box.
                    box->setPlainText(lines(40) + QLatin1Char('\n') + QString(300, QChar(0x5199)));
                    // Moving the spacing index away and back ensures a change signal fires and the
                    // paper is laid out again for this text.
                    child<QComboBox>(ed.get(), nm.spacing)->setCurrentIndex(0);
                    child<QComboBox>(ed.get(), nm.spacing)->setCurrentText(QString::fromUtf8(spacing));
                    // The document layout's own height is the space the text needs, and the box
                    // must be at least that tall.
                    const qreal need = box->document()->documentLayout()->documentSize().height();
                    QVERIFY2(box->height() >= need, qPrintable(QStringLiteral("%1 %2 %3: %4 < %5")
                                                                   .arg(QLatin1String(nm.boxes[b]), QString::fromUtf8(spacing))
                                                                   .arg(size)
                                                                   .arg(box->height())
                                                                   .arg(need)));
                    // Posted events are flushed so any queued relayout or scroll-range update has
                    // run before the scroll bar is read.
                    QCoreApplication::sendPostedEvents();
                    QCOMPARE(box->verticalScrollBar()->maximum(), 0);
                }
            }
        }
    }
}

QTEST_MAIN(TstPaperLayout)
#include "tst_paperlayout.moc"
