// The growing paper's measures: panel heights by size, spacing and line
// counts, read from the two tables as a table of cases.
#include "records/editor/PaperLayout.h"

#include <QtTest>

using namespace paperlayout;

class TstPaperLayout : public QObject
{
    Q_OBJECT
  private slots:
    void heights_data();
    void heights();
    void everyRowFollowsItsRule_data();
    void everyRowFollowsItsRule();
    void noLayoutOutsideTheChoices();
    void lineHeightsAreTheTableFactors();
};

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

    QTest::newRow("empty record, 18 标准") << "标准" << 18 << 0 << 0 << 0 << 310 << 168 << 168 << 814;
    QTest::newRow("record of 3 lines, 18 标准") << "标准" << 18 << 0 << 3 << 0 << 310 << 240 << 168 << 886;
    QTest::newRow("record of 2 lines keeps 168") << "标准" << 18 << 0 << 2 << 0 << 310 << 168 << 168 << 814;
    QTest::newRow("减小 12, narrative 13 lines") << "减小" << 12 << 13 << 0 << 0 << 310 << 168 << 168 << 814;
    QTest::newRow("减小 12, narrative 14 lines") << "减小" << 12 << 14 << 0 << 0 << 320 << 168 << 168 << 824;
    QTest::newRow("appendix 7 lines keeps 168") << "标准" << 15 << 0 << 0 << 7 << 310 << 168 << 168 << 814;
    QTest::newRow("appendix 8 lines, no spare lines") << "减小" << 17 << 0 << 0 << 8 << 310 << 168 << 184 << 830;
    QTest::newRow("标准 13, narrative and record differ")
        << "标准" << 13 << 10 << 10 << 0 << 12 * 31 << 12 * 34 << 168 << 12 * 31 + 12 * 34 + 168 + 168;
    QTest::newRow("减小 18, 600-line page") << "减小" << 18 << 20 << 600 << 30 << 22 * 32 << 602 * 32 << 30 * 23
                                            << 22 * 32 + 602 * 32 + 30 * 23 + 168;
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
    const auto below = panelHeights(spacing, size, narrativeBelow - 1, recordBelow - 1, 7);
    QCOMPARE(below->narrative, 310);
    QCOMPARE(below->record, 168);
    QCOMPARE(below->appendix, 168);
    QCOMPARE(below->paper, 310 + 168 + 168 + 168);
    const auto at = panelHeights(spacing, size, narrativeBelow, recordBelow, 8);
    QCOMPARE(at->narrative, (narrativeBelow + 2) * narrativeFactor);
    QCOMPARE(at->record, (recordBelow + 2) * recordFactor);
    QCOMPARE(at->appendix, 8 * 23);
    QCOMPARE(at->paper, at->narrative + at->record + at->appendix + 168);
}

void TstPaperLayout::noLayoutOutsideTheChoices()
{
    QVERIFY(!panelHeights(QStringLiteral("标准"), 11, 0, 0, 0));
    QVERIFY(!panelHeights(QStringLiteral("标准"), 19, 0, 0, 0));
    QVERIFY(!panelHeights(QStringLiteral("减小"), 0, 0, 0, 0));
    QVERIFY(!panelHeights(QString(), 18, 0, 0, 0));
    QVERIFY(!panelHeights(QStringLiteral("加大"), 18, 0, 0, 0));
}

void TstPaperLayout::lineHeightsAreTheTableFactors()
{
    QCOMPARE(lineHeight(BoxRole::Narrative, Reduced, 12), 20);
    QCOMPARE(lineHeight(BoxRole::Record, Reduced, 13), 23);
    QCOMPARE(lineHeight(BoxRole::Narrative, Standard, 18), 48);
    QCOMPARE(lineHeight(BoxRole::Record, Standard, 17), 43);
    QCOMPARE(lineHeight(BoxRole::Appendix, Standard, 18), 0);
    QCOMPARE(lineHeight(BoxRole::Record, Standard, 20), 0);
}

QTEST_MAIN(TstPaperLayout)
#include "tst_paperlayout.moc"
