// The record list's rules that need no window: page arithmetic, the header
// sort's text order, the search conditions and the navigation table.
#include "records/list/NavigationRules.h"
#include "records/list/PageMath.h"
#include "records/list/SearchConditions.h"
#include "records/list/TextOrder.h"

#include <QtTest>

using namespace recordlist;

Q_DECLARE_METATYPE(recordlist::SearchFields)

class TstRecordsListRules : public QObject
{
    Q_OBJECT
  private slots:
    void pageMath_data();
    void pageMath();
    void textOrder_data();
    void textOrder();
    void searchConditions_data();
    void searchConditions();
    void navigation_data();
    void navigation();
    void statusTexts();
};

// Each row gives a record count n and page size r, then the expected page count, money value, and
// the high and low rank of every page. In every row money equals n - (pages - 1) * r. For example,
// 65 at 30 gives 65 - 2 * 30 = 5, and 60 at 30 gives 30.
void TstRecordsListRules::pageMath_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<qint64>("r");
    QTest::addColumn<qint64>("pages");
    QTest::addColumn<qint64>("money");
    // PageCount and lowest rank of every page, in page order
    QTest::addColumn<QList<qint64>>("highs");
    QTest::addColumn<QList<qint64>>("lows");
    // Page 1 holds the highest ranks: 65 down to 36, then 35 down to 6, then 5 down to 1. Each low
    // is max(1, high - r + 1).
    QTest::newRow("65 at 30") << 65LL << 30LL << 3LL << 5LL << QList<qint64>{65, 35, 5} << QList<qint64>{36, 6, 1};
    QTest::newRow("60 at 30") << 60LL << 30LL << 2LL << 30LL << QList<qint64>{60, 30} << QList<qint64>{31, 1};
    QTest::newRow("fewer than a page") << 7LL << 30LL << 1LL << 7LL << QList<qint64>{7} << QList<qint64>{1};
    QTest::newRow("exactly a page") << 30LL << 30LL << 1LL << 30LL << QList<qint64>{30} << QList<qint64>{1};
    // A page size of 1 makes each page's high and low the same rank.
    QTest::newRow("one per page") << 3LL << 1LL << 3LL << 1LL << QList<qint64>{3, 2, 1} << QList<qint64>{3, 2, 1};
    QTest::newRow("one record") << 1LL << 20LL << 1LL << 1LL << QList<qint64>{1} << QList<qint64>{1};
}

// Checks pages 1 through the expected page count against the data table. It also checks each page
// against the closed form below, so a wrong row in the table fails too.
void TstRecordsListRules::pageMath()
{
    QFETCH(qint64, n);
    QFETCH(qint64, r);
    QFETCH(qint64, pages);
    QFETCH(qint64, money);
    QFETCH(QList<qint64>, highs);
    QFETCH(QList<qint64>, lows);
    const PageMath m = PageMath::of(n, r);
    QCOMPARE(m.maxPageCount, pages);
    QCOMPARE(m.money, money);
    for (qint64 p = 1; p <= pages; ++p) {
        QCOMPARE(m.pageCountOf(p), highs.at(p - 1));
        // Page p starts r * (p - 1) ranks below n. For 65 at 30, page 3 gives 65 - 60 = 5.
        QCOMPARE(m.pageCountOf(p), n - (p - 1) * r);
        QCOMPARE(m.lowestRankOf(p), lows.at(p - 1));
    }
}

// Each row holds a pair and the sign that compareListText(a, b) must have.
void TstRecordsListRules::textOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    // Digits compare as text, not as numbers: "10" comes before "9" because '1' < '9'.
    QTest::newRow("numbers as text") << "10"
                                     << "9" << -1;
    QTest::newRow("prefix first") << "2017"
                                  << "201701" << -1;
    QTest::newRow("equal") << "abc"
                           << "abc" << 0;
    QTest::newRow("letters ignore case") << "abc"
                                         << "ABC" << 0;
    QTest::newRow("lower before upper later letter") << "a"
                                                     << "B" << -1;
    QTest::newRow("upper before lower later letter") << "A"
                                                     << "b" << -1;
    // Letters compare as capitals, so '_' (after 'Z') follows every letter.
    QTest::newRow("underscore after letters") << "z"
                                              << "_" << -1;
    QTest::newRow("digits before letters") << "9"
                                           << "a" << -1;
    // The expected sign is taken from the two UTF-16 code units, so the row states no order of its
    // own for these characters.
    QTest::newRow("other scripts by code") << "张"
                                           << "李" << (u'张' < u'李' ? -1 : 1);
    QTest::newRow("latin before han") << "Z"
                                      << "一" << -1;
    // Full-width and accented letters are not folded. 'ａ' (U+FF41) follows 'Ａ' (U+FF21), and 'é'
    // (U+00E9) follows 'É' (U+00C9).
    QTest::newRow("full-width letters keep their code") << "ａ"
                                                        << "Ａ" << 1;
    QTest::newRow("accented letters keep their code") << "é"
                                                      << "É" << 1;
    QTest::newRow("empty first") << ""
                                 << "0" << -1;
}

void TstRecordsListRules::textOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    // Reduces any result to -1, 0 or 1, so only the sign of compareListText is checked.
    const auto sgn = [](int v) { return (v > 0) - (v < 0); };
    QCOMPARE(sgn(compareListText(a, b)), sign);
    // Swapping the arguments must flip the sign. For equal texts that sign stays 0.
    QCOMPARE(sgn(compareListText(b, a)), -sign);
}

// Each row is a SearchFields, the expected WHERE text with its leading space, and the bound
// parameters as strings in placeholder order.
void TstRecordsListRules::searchConditions_data()
{
    QTest::addColumn<SearchFields>("fields");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("params");

    // No fields set gives an empty WHERE and no parameters.
    QTest::newRow("nothing") << SearchFields{} << QString() << QStringList{};
    SearchFields all;
    // The spaces around name, age and keyword are dropped from the parameters: " 张 " binds "gb张"
    // and " 3 " binds "3".
    all.name = QStringLiteral(" 张 ");
    all.number = QStringLiteral("2017");
    all.counsellor = QStringLiteral("王");
    all.sex = QStringLiteral("女");
    all.age = QStringLiteral(" 3 ");
    all.category = QStringLiteral("学业");
    all.date = QStringLiteral("2017-08");
    all.keyword = QStringLiteral(" 危机干预 ");
    // Name, number, category and counsellor go through the word index, and
    // so does the keyword: each a phrase of words that is exactly the text
    // (Chinese characters one by one, digits as trigrams, the keyword's
    // bigrams), so no pattern confirms them.
    const QString match = QStringLiteral("ID IN (SELECT docid FROM RecordText WHERE Words MATCH ?)");
    // The conditions come in a fixed order, whatever order the fields were set in: name, number,
    // category, sex, age, date, counsellor, keyword. The parameters follow that same order.
    QTest::newRow("all eight in their order")
        << all
        << QStringLiteral(" WHERE %1 AND %1 AND %1 AND C_XingBie LIKE ? AND I_NianLing = ? AND D_RiQi LIKE ? AND %1 AND %1")
               .arg(match)
        << QStringList{"\"gb张\"", "\"ga201 ga017\"", "\"gd学 gd业\"", "%女%",
                       "3",        "%2017-08%",       "\"gc王\"",      "\"危机 机干 干预\""};
    // "Ann" adds a LIKE after its match. The keyword "SCL-90" adds six escaped LIKE conditions
    // over the text columns, each bound to "%SCL-90%".
    SearchFields some;
    some.name = QStringLiteral("Ann");
    some.keyword = QStringLiteral("SCL-90");
    const QString texts =
        QStringLiteral("(C_JianYaoXuShu LIKE ? ESCAPE '\\' OR C_ZiXunJiLu1 LIKE ? ESCAPE '\\' OR C_ZiXunJiLu2 LIKE ? ESCAPE"
                       " '\\' OR C_ZiXunJiLu3 LIKE ? ESCAPE '\\' OR C_ZiXunJiLu4 LIKE ? ESCAPE '\\' OR"
                       " C_FuLu1 LIKE ? ESCAPE '\\')");
    // Letters are folded in the index: the pattern confirms what it finds.
    QTest::newRow("letters confirmed") << some
                                       << QStringLiteral(" WHERE %1 AND C_XingMing LIKE ? AND %1 AND %2").arg(match, texts)
                                       << (QStringList{"\"gbann\"", "%Ann%", "\"sc cl\" \"90\""} +
                                           QStringList(6, QStringLiteral("%SCL-90%")));
    // Sex and age made only of spaces still add their conditions. Trimmed empty, sex binds "%%"
    // and age binds "".
    SearchFields blanks;
    blanks.sex = QStringLiteral("   ");
    blanks.age = QStringLiteral("  ");
    QTest::newRow("blanks still count") << blanks << " WHERE C_XingBie LIKE ? AND I_NianLing = ?" << QStringList{"%%", ""};
    SearchFields wild;
    // The quote, '%' and '_' are bound inside the surrounding '%' as typed. No index match is
    // added for this name.
    wild.name = QStringLiteral("O'B%_");
    QTest::newRow("quotes and wildcards pass as typed") << wild << " WHERE C_XingMing LIKE ?" << QStringList{"%O'B%_%"};
}

void TstRecordsListRules::searchConditions()
{
    QFETCH(SearchFields, fields);
    QFETCH(QString, where);
    QFETCH(QStringList, params);
    // The SQLite spelling of LIKE; the engine's own is the data layer's business.
    struct Sqlite : velmo::Connection {
        velmo::Engine engine() const override { return velmo::Engine::SQLite; }
        velmo::Rows query(const QString &, const velmo::Params &) override { return {}; }
        qint64 exec(const QString &, const velmo::Params &) override { return 0; }
        qint64 insertReturningId(const QString &, const velmo::Params &, const QString &) override { return 0; }
        void begin() override {}
        void commit() override {}
        void rollback() override {}
        bool inTransaction() const override { return false; }
    } conn;
    const velmo::RecordTable::Filter f = searchFilter(fields);
    QCOMPARE(f.where(conn), where);
    QStringList got;
    // Parameters arrive as QVariant and are compared as text, so the age "3" and the empty age
    // match the data's strings.
    for (const QVariant &v : f.params(conn))
        got << v.toString();
    QCOMPARE(got, params);
}

// Steps are the names of the set flags joined by spaces, in the order that navigation() reads
// them: open, refuse, rebuild, draft, list, refresh. The left column holds the LeftLayout value as
// int.
void TstRecordsListRules::navigation_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<bool>("editorShown");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("left");
    using L = LeftLayout;
    QTest::newRow("new, list shown") << kNodeNew << false << "open" << int(L::Unchanged);
    // With the editor already shown, the new node refuses instead of opening a second editor.
    QTest::newRow("new, editor shown") << kNodeNew << true << "refuse" << int(L::Unchanged);
    // The query node with the list shown sets no flag, so the expected steps are empty.
    QTest::newRow("query, list shown") << kNodeQuery << false << "" << int(L::Unchanged);
    QTest::newRow("query, editor shown") << kNodeQuery << true << "draft list" << int(L::Unchanged);
    QTest::newRow("search, list shown") << kNodeSearch << false << "list" << int(L::Search);
    QTest::newRow("search, editor shown") << kNodeSearch << true << "draft list" << int(L::Search);
    QTest::newRow("category, list shown") << kNodeCategory << false << "rebuild list" << int(L::Category);
    QTest::newRow("category, editor shown") << kNodeCategory << true << "rebuild draft list" << int(L::Category);
    QTest::newRow("all, list shown") << kNodeAll << false << "list refresh" << int(L::NavOnly);
    // The all node is the only one whose layout depends on the editor: NavOnly with the list
    // shown, Category with the editor shown.
    QTest::newRow("all, editor shown") << kNodeAll << true << "draft list refresh" << int(L::Category);
}

void TstRecordsListRules::navigation()
{
    QFETCH(QString, node);
    QFETCH(bool, editorShown);
    QFETCH(QString, steps);
    QFETCH(int, left);
    const NavigationStep s = navigationStep(node, editorShown);
    QStringList got;
    // Flags are appended in a fixed order, so a data row that names the right flags in another
    // order still fails.
    if (s.openEditor)
        got << "open";
    if (s.refuseEditing)
        got << "refuse";
    if (s.rebuildCategories)
        got << "rebuild";
    if (s.askDraft)
        got << "draft";
    if (s.showList)
        got << "list";
    if (s.refresh)
        got << "refresh";
    QVERIFY(s.known);
    QCOMPARE(got.join(' '), steps);
    QCOMPARE(int(s.left), left);
    // A node text outside the known constants is reported unknown. Every row checks this for its
    // own editor state.
    QVERIFY(!navigationStep(QStringLiteral("其他"), editorShown).known);
}

void TstRecordsListRules::statusTexts()
{
    // The total and the page count are written as plain numbers with a space on each side,
    // followed by the page size.
    QCOMPARE(countStatus(65, 3, 30), QStringLiteral("系统提示：当前系统共有咨询档案 65 条，合计：3 页，每页 30 条咨询档案。"));
    // The empty list reports 0 records and 0 pages but keeps the page size.
    QCOMPARE(emptyStatus(30), QStringLiteral("系统提示：当前系统共有咨询档案 0 条，合计：0 页，每页 30 条咨询档案。"));
    QCOMPARE(selectedStatus(2), QStringLiteral("系统提示：当前共选择 2 条档案。"));
}

// Runs on a QCoreApplication, since none of these rules needs a window.
QTEST_GUILESS_MAIN(TstRecordsListRules)
#include "tst_records_listrules.moc"
