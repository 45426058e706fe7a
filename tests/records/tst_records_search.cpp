// The search indexes on both engines: a "contains" condition answered
// through the n-gram index gives exactly the rows, count and pages of the
// plain pattern scan, whatever writes came before; the keyword search finds
// exactly the records whose texts hold the keyword; an older database is
// indexed in full when it is opened.
#include "common/TestSupport.h"
#include "shared/DataModule.h"
#include "shared/Schema.h"
#include "shared/tables/RecordIndex.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/SearchGrams.h"

#include <QtTest>

using namespace velmo;
namespace RT = RecordTable;
using velmo::test::idsOf;
using velmo::test::TestDb;

class TstRecordsSearch : public QObject
{
    Q_OBJECT
  private slots:
    void gramsOfQueries_data();
    void gramsOfQueries();
    void phrasesOfQueries_data();
    void phrasesOfQueries();
    void indexedContainsEqualsScan();
    void keywordFindsTheTexts();
    void keywordPhraseEqualsScan();
    void trigramsServeLongerSearches();
    void serverWithoutTrigramsIsNamed();
    void migrationIndexesAnOlderDatabase_data();
    void migrationIndexesAnOlderDatabase();
    void openingCatchesUpOnRowsOfAnotherProgram();
};

namespace
{

// What the search panel may be asked: one and two Chinese characters, a
// name, digits, Latin letters in both cases, typed wildcards, blanks, a
// quote, an emoji, and texts that appear nowhere.
const QStringList kSearches{
    QStringLiteral("张"),    QStringLiteral("明"),       QStringLiteral("晓明"),   QStringLiteral("张晓明"),
    QStringLiteral("欧阳"),  QStringLiteral("2017"),     QStringLiteral("0818"),   QStringLiteral("01"),
    QStringLiteral("139"),   QStringLiteral("abc"),      QStringLiteral("ABC"),    QStringLiteral("aBcD"),
    QStringLiteral("ab"),    QStringLiteral("张%明"),    QStringLiteral("张_"),    QStringLiteral("%"),
    QStringLiteral("_"),     QStringLiteral(" "),        QStringLiteral("李 四"),  QStringLiteral("O'Neil"),
    QStringLiteral("neil"),  QStringLiteral("😀"),        QStringLiteral("😀张"),    QStringLiteral("情绪"),
    QStringLiteral("困扰"),  QStringLiteral("学业压力"), QStringLiteral("无此人"), QStringLiteral("x1y2"),
    QStringLiteral("Ǆ"),     QStringLiteral("\\"),       QStringLiteral("王文静"), QStringLiteral("8888"),
    QStringLiteral("12345"), QStringLiteral("欧阳晓明"), QStringLiteral("00018")};

struct Person {
    const char *number, *name, *counsellor, *category, *phone;
};
const Person kPeople[] = {
    {"2017081801", "张晓明", "王文静", "情绪困扰", "13912345678"},
    {"2017081802", "张明", "李思远", "学业压力", "139-0000-1111"},
    {"2017081803", "欧阳晓明", "王文静", "人际关系", "010 8888 7777"},
    {"2017081804", "ABCdef", "Abc", "学业压力", ""},
    {"2017081805", "abc", "ab", "情绪困扰/学业压力", "x1y2z3"},
    {"2017081806", "O'Neil", "张 晓明", "", "(0)139"},
    {"2017081807", "李 四", "😀张三", "情绪困扰", "😀"},
    {"2017081808", "张%明", "张_明", "100%", "a_b"},
    {"2018010101", "  ", "Ǆemal", "ǆ", "\\"},
    {"2018010102", "晓", "明", "张", "01"},
    {"", "无编号", "王文静", "情绪困扰", "13800000000"},
    // Every pair and the digits of a longer text, but never the text itself.
    {"2018010103", "文静王文", "文静 王文", "学业 压力", "88 888 12 345"},
    // Too long for the index to keep the places of its grams.
    {"2018010104",
     "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十欧"
     "阳晓明",
     "王文", "学业压", "0000000000000000000000000000000000000000000000000000000000000000000000018888 13912345678"},
};

Fields fieldsOf(const Person &p)
{
    Fields f;
    const auto put = [&f](const char *col, const char *v) {
        if (*v)
            f.insert(QString::fromLatin1(col), QString::fromUtf8(v));
    };
    put("I_BianBho", p.number);
    put("C_XingMing", p.name);
    put("C_ZiXunShi", p.counsellor);
    put("C_LieBie", p.category);
    put("C_DianHua", p.phone);
    return f;
}

// The plain scan, written out here: every record whose column matches the pattern, in list order.
QList<qint64> scan(Connection &c, const QString &column, const QString &text)
{
    const QString esc = c.engine() == Engine::PostgreSQL ? QStringLiteral(" ESCAPE ''") : QString();
    return idsOf(c.query(QStringLiteral("SELECT ID FROM %1 WHERE %2 %3 ?%4 ORDER BY I_BianBho DESC, ID DESC")
                             .arg(tbl::Record, column, c.likeOp(), esc),
                         {QString(QLatin1Char('%') + text + QLatin1Char('%'))}));
}

// Every search of the table on every indexed column, through count and page
// (pages of 3 or more, so that ranks and paging are compared too), against the scan.
void compareAll(Connection &c, const char *stage)
{
    // SQLite checks its word lists against the texts themselves.
    if (c.engine() == Engine::SQLite)
        c.exec(QStringLiteral("INSERT INTO %1 (%1) VALUES ('integrity-check')").arg(tbl::RecordText));
    for (const QString &column : RecordIndex::gramColumns()) {
        for (const QString &text : kSearches) {
            const QList<qint64> want = scan(c, column, text);
            RT::Filter f;
            f.contains(column, text);
            const QByteArray where = QStringLiteral("%1: %2 contains \"%3\"").arg(QLatin1String(stage), column, text).toUtf8();
            const qint64 n = RT::count(c, f);
            QVERIFY2(n == want.size(), where.constData());
            QList<qint64> got;
            const qint64 size = qMax<qint64>(3, n / 5 + 1);
            for (qint64 high = n; high >= 1; high -= size)
                got += idsOf(RT::page(c, f, n, high, size));
            QVERIFY2(got == want, where.constData());
            // Each way of sifting the rows, whichever the pages above chose.
            const RT::Filter ranked = f.rarestFirst(c);
            for (const RT::Filter::Sift sift : {RT::Filter::Sift::Candidates, RT::Filter::Sift::WalkIndexed,
                                                RT::Filter::Sift::WalkExact, RT::Filter::Sift::CandidatesSorted}) {
                const QList<qint64> sifted = idsOf(c.query(QStringLiteral("SELECT ID FROM %1%2 ORDER BY I_BianBho DESC, ID DESC")
                                                               .arg(tbl::Record, ranked.where(c, sift)),
                                                           ranked.params(c, sift)));
                QVERIFY2(sifted == want, where.constData());
            }
        }
    }
}

} // namespace

void TstRecordsSearch::gramsOfQueries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("servable");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("provable");
    QTest::addColumn<QStringList>("grams");
    QTest::newRow("one Chinese character") << "张" << true << true << false << QStringList{"张"};
    QTest::newRow("two") << "晓明" << true << true << false << QStringList{"晓明"};
    QTest::newRow("three") << "张晓明" << true << true << false << QStringList{"张晓明"};
    QTest::newRow("four") << "欧阳晓明" << true << false << true << QStringList{"欧阳晓", "阳晓明"};
    QTest::newRow("Latin folded") << "aBcD" << true << false << false << QStringList{"abc", "bcd"};
    QTest::newRow("Latin too short") << "ab" << false << false << false << QStringList{};
    QTest::newRow("typed wildcard") << "张%明" << false << false << false << QStringList{};
    QTest::newRow("typed underscore") << "abc_" << false << false << false << QStringList{};
    QTest::newRow("blank") << " " << false << false << false << QStringList{};
    QTest::newRow("emoji beside a character") << "😀张" << true << false << false << QStringList{"张"};
    QTest::newRow("three digits") << "139" << true << true << false << QStringList{"139"};
    QTest::newRow("digits, one gram twice") << "8888" << true << false << true << QStringList{"888"};
    QTest::newRow("digits and a letter") << "8888a" << true << false << false << QStringList{"888", "88a"};
    QTest::newRow("mixed runs") << "张a12" << true << false << false << QStringList{"张", "a12"};
}

void TstRecordsSearch::gramsOfQueries()
{
    QFETCH(QString, text);
    QFETCH(bool, servable);
    QFETCH(bool, exact);
    QFETCH(bool, provable);
    QFETCH(QStringList, grams);
    const SearchGrams::Query q = SearchGrams::containsQuery(text);
    QCOMPARE(q.servable, servable);
    QCOMPARE(q.exact, exact);
    QCOMPARE(q.provable, provable);
    QCOMPARE(q.grams, grams);
    // Whatever holds the text holds its grams, where PostgreSQL asks its table
    // of grams: searches of one or two characters (longer ones go to the
    // trigram index).
    if (text.toUcs4().size() <= 2)
        for (const QString &g : grams)
            QVERIFY(SearchGrams::fieldGrams(QStringLiteral("前") + text.toUpper() + QStringLiteral("后")).contains(g));
}

void TstRecordsSearch::phrasesOfQueries_data()
{
    QTest::addColumn<bool>("keyword");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("match");
    // Name is the second short field: its words are led by "gb".
    QTest::newRow("name, one character") << false << "张" << true << "\"gb张\"";
    QTest::newRow("name, characters one by one") << false << "欧阳晓明" << true << "\"gb欧 gb阳 gb晓 gb明\"";
    QTest::newRow("name, digits as trigrams") << false << "8888" << true << "\"gb888 gb888\"";
    QTest::newRow("name, Latin folded") << false << "aBcD" << false << "\"gbabc gbbcd\"";
    QTest::newRow("name, runs apart") << false << "张 a12" << false << "\"gb张\" \"gba12\"";
    QTest::newRow("name, Latin too short") << false << "ab" << false << "";
    QTest::newRow("name, typed wildcard") << false << "张%" << false << "";
    QTest::newRow("keyword, bigrams") << true << "抑郁自评" << true << "\"抑郁 郁自 自评\"";
    QTest::newRow("keyword, one character") << true << "虑" << false << "";
    QTest::newRow("keyword, letters") << true << "SCL-90" << false << "\"sc cl\" \"90\"";
    QTest::newRow("keyword, typed percent") << true << "100%" << false << "\"10 00\"";
}

void TstRecordsSearch::phrasesOfQueries()
{
    QFETCH(bool, keyword);
    QFETCH(QString, text);
    QFETCH(bool, exact);
    QFETCH(QString, match);
    const SearchGrams::Phrase p = keyword ? SearchGrams::keywordPhrase(text) : SearchGrams::containsPhrase(2, text);
    QCOMPARE(p.servable, !match.isEmpty());
    QCOMPARE(p.exact, exact);
    QCOMPARE(p.match, match);
    // The record's words hold the phrase where the record holds the text, and not across runs.
    const QString words = SearchGrams::recordWords({QString(), QStringLiteral("张三 ABc12 文静")},
                                                   {QStringLiteral("抑郁，郁自评"), QStringLiteral("虑 SCL-90")});
    QCOMPARE(words,
             QStringLiteral("gb张 gb三 zzz gbabc gbbc1 gbc12 zzz gb文 gb静 zzz 抑郁 zzz 郁自 自评 zzz 虑 zzz sc cl zzz 90"));
}

void TstRecordsSearch::indexedContainsEqualsScan()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    QList<qint64> stored;
    for (const Person &p : kPeople)
        stored << RT::insert(*c, fieldsOf(p));
    compareAll(*c, "after inserts");

    // Modifications through both editors' checked write and a plain one.
    QCOMPARE(RT::updateNumbered(*c, stored[0],
                                {{QStringLiteral("I_BianBho"), QStringLiteral("2019010101")},
                                 {QStringLiteral("C_XingMing"), QStringLiteral("李晓")},
                                 {QStringLiteral("C_DianHua"), QStringLiteral("13712345678")}}),
             RT::NumberedWrite::Stored);
    RT::update(*c, stored[3],
               {{QStringLiteral("C_XingMing"), QVariant()}, {QStringLiteral("C_LieBie"), QStringLiteral("ABC压力")}});
    RT::update(*c, stored[6], {{QStringLiteral("C_ZiXunShi"), QStringLiteral("张晓明")}});
    // A save of every field that changes none of the indexed ones, as the editors make it.
    Fields same = fieldsOf(kPeople[4]);
    same.insert(QStringLiteral("I_NianLing"), QStringLiteral("30"));
    QCOMPARE(RT::updateNumbered(*c, stored[4], same), RT::NumberedWrite::Stored);
    // The same grams at other places.
    RT::update(*c, stored[2], {{QStringLiteral("C_DianHua"), QStringLiteral("0 010 8888 7777")}});
    compareAll(*c, "after modifications");

    // Renumbering, as the detail editor does it, and a refused write leaving the index alone.
    RT::update(*c, stored[1], {{QStringLiteral("I_BianBho"), QStringLiteral("2016120101")}});
    QCOMPARE(RT::updateNumbered(*c, stored[2],
                                {{QStringLiteral("I_BianBho"), QStringLiteral("2016120101")},
                                 {QStringLiteral("C_XingMing"), QStringLiteral("不该存")}}),
             RT::NumberedWrite::NumberTaken);
    compareAll(*c, "after renumbering");

    RT::remove(*c, stored[0]);
    RT::remove(*c, stored[7]);
    qint64 id = 0;
    QCOMPARE(RT::insertNumbered(*c, fieldsOf(kPeople[0]), &id), RT::NumberedWrite::Stored);
    compareAll(*c, "after deletes");

    // A failed transaction takes its index entries with it.
    {
        Transaction tx(*c);
        RT::insert(*c, {{QStringLiteral("C_XingMing"), QStringLiteral("回滚张")}});
    }
    RT::Filter f;
    f.contains(QStringLiteral("C_XingMing"), QStringLiteral("回滚"));
    QCOMPARE(RT::count(*c, f), 0);
    if (c->engine() == Engine::PostgreSQL)
        QCOMPARE(
            c->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Gram = ?").arg(tbl::RecordGram), {QStringLiteral("回滚")}),
            0);
    else
        QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Words MATCH ?").arg(tbl::RecordText),
                           {QStringLiteral("\"gb回 gb滚\"")}),
                 0);
}

void TstRecordsSearch::keywordFindsTheTexts()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    const qint64 a = RT::insert(*c, {{QStringLiteral("I_BianBho"), QStringLiteral("01")},
                                     {QStringLiteral("C_JianYaoXuShu"), QStringLiteral("近两个月情绪低落，有自伤念头。")},
                                     {QStringLiteral("C_ZiXunJiLu3"), QStringLiteral("施测SCL-90，总分偏高。")}});
    const qint64 b = RT::insert(*c, {{QStringLiteral("I_BianBho"), QStringLiteral("02")},
                                     {QStringLiteral("C_XingMing"), QStringLiteral("张三")},
                                     {QStringLiteral("C_FuLu1"), QStringLiteral("附：scl-90 复测 100% 完成；自 伤")}});
    const qint64 d = RT::insert(
        *c, {{QStringLiteral("I_BianBho"), QStringLiteral("03")}, {QStringLiteral("C_ZiXunJiLu1"), QStringLiteral("焦虑")}});
    // Every bigram of "抑郁自评" side by side, but across a comma and from one text into the next.
    RT::insert(*c, {{QStringLiteral("I_BianBho"), QStringLiteral("04")},
                    {QStringLiteral("C_JianYaoXuShu"), QStringLiteral("抑郁，郁自评")},
                    {QStringLiteral("C_ZiXunJiLu1"), QStringLiteral("抑郁")},
                    {QStringLiteral("C_ZiXunJiLu2"), QStringLiteral("郁自评")}});
    const auto found = [&](const QString &keyword, const QString &name = QString()) {
        RT::Filter f;
        if (!name.isEmpty())
            f.contains(QStringLiteral("C_XingMing"), name);
        f.keyword(keyword);
        const qint64 n = RT::count(*c, f);
        QList<qint64> got = idsOf(RT::page(*c, f, n, n, 30));
        std::sort(got.begin(), got.end());
        // Each way of sifting the rows finds the same.
        for (const RT::Filter::Sift sift : {RT::Filter::Sift::Candidates, RT::Filter::Sift::WalkIndexed,
                                            RT::Filter::Sift::WalkExact, RT::Filter::Sift::CandidatesSorted}) {
            QList<qint64> sifted =
                idsOf(c->query(QStringLiteral("SELECT ID FROM %1%2").arg(tbl::Record, f.where(*c, sift)), f.params(*c, sift)));
            std::sort(sifted.begin(), sifted.end());
            if (sifted != got)
                return QList<qint64>{-1};
        }
        return got;
    };
    QCOMPARE(found(QStringLiteral("自伤")), QList<qint64>{a});
    QCOMPARE(found(QStringLiteral("SCL-90")), (QList<qint64>{a, b}));
    QCOMPARE(found(QStringLiteral("scl")), (QList<qint64>{a, b}));
    QCOMPARE(found(QStringLiteral("100%")), QList<qint64>{b});
    QCOMPARE(found(QStringLiteral("1_0")), QList<qint64>{});
    QCOMPARE(found(QStringLiteral("虑")), QList<qint64>{d}); // one character: read from the texts
    QCOMPARE(found(QStringLiteral("自伤"), QStringLiteral("张")), QList<qint64>{});
    QCOMPARE(found(QStringLiteral("复测"), QStringLiteral("张")), QList<qint64>{b});
    QCOMPARE(found(QStringLiteral("低落有")), QList<qint64>{}); // the bigrams are there, the text is not
    QCOMPARE(found(QStringLiteral("抑郁自评")), QList<qint64>{});

    // Writes keep the index: a changed page, a deleted record.
    RT::update(*c, a, {{QStringLiteral("C_ZiXunJiLu3"), QStringLiteral("改为抑郁自评量表")}});
    QCOMPARE(found(QStringLiteral("SCL")), QList<qint64>{b});
    QCOMPARE(found(QStringLiteral("自评量表")), QList<qint64>{a});
    QCOMPARE(found(QStringLiteral("抑郁自评")), QList<qint64>{a});
    RT::update(*c, a, {{QStringLiteral("C_XingMing"), QStringLiteral("改名")}});
    QCOMPARE(found(QStringLiteral("自伤")), QList<qint64>{a});
    RT::remove(*c, b);
    QCOMPARE(found(QStringLiteral("复测")), QList<qint64>{});
    compareAll(*c, "after keyword writes");

    const QHash<qint64, QString> pieces = RT::keywordExcerpts(*c, {a, d}, QStringLiteral("自评"));
    QCOMPARE(pieces.size(), 1);
    QCOMPARE(pieces.value(a), QStringLiteral("改为抑郁自评量表"));
}

void TstRecordsSearch::keywordPhraseEqualsScan()
{
    // PostgreSQL answers a keyword of Chinese characters or digits by the
    // places of its bigrams, reading no text again (but those of records too
    // long for the places). Whatever the way, the records found are those
    // whose texts contain the keyword, as the plain scan finds them.
    QCOMPARE(SearchGrams::keywordTsPhrase(QStringLiteral("抑郁自评")), QStringLiteral("'抑郁' <-> '郁自' <-> '自评'"));
    QCOMPARE(SearchGrams::keywordTsPhrase(QStringLiteral("1111")), QStringLiteral("'11' <-> '11' <-> '11'"));
    for (const char *none : {"郁", "SCL-90", "抑郁2", "抑郁 自评", "12%"})
        QVERIFY2(SearchGrams::keywordTsPhrase(QString::fromUtf8(none)).isEmpty(), none);

    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    const QString longRun = QString(17000, QChar(u'的'));
    const QStringList textCols = RecordIndex::textColumns();
    // Texts in the order of the index: summary, four pages, appendix.
    const QList<QStringList> records{
        {QStringLiteral("抑郁自评量表得分偏高")},
        // Every bigram, from one text into the next, and across a comma.
        {QStringLiteral("近来抑郁"), QStringLiteral("自评量表"), QString(), QString(), QString(), QStringLiteral("抑郁，自评")},
        {QString(), QString(), QString(), QString(), QStringLiteral("哈哈哈哈")},
        {QStringLiteral("哈哈，哈哈"), QString(), QString(), QString(), QString(), QStringLiteral("哈")},
        {QStringLiteral("电话1111222，生日19950612")},
        {QStringLiteral("1111"), QStringLiteral("2222")},
        {QString(), QStringLiteral("第299次会谈"), QStringLiteral("第29次"), QStringLiteral("99")},
        {QStringLiteral("SCL90分；郁闷")},
        // Too long to keep places: found by their bigrams and read again.
        {longRun + QStringLiteral("抑郁自评") + longRun},
        {longRun + QStringLiteral("抑郁，郁自，自评")},
        {QString(300, QChar(u'哈')) + QStringLiteral("1995 0612")},
        {QString(), QString(), QString(), QString(), QString(), QStringLiteral("附：自评抑郁")},
    };
    int n = 0;
    for (const QStringList &texts : records) {
        Fields f{{QStringLiteral("I_BianBho"), QStringLiteral("2020%1").arg(++n, 4, 10, QLatin1Char('0'))}};
        for (qsizetype i = 0; i < texts.size(); ++i)
            if (!texts.at(i).isEmpty())
                f.insert(textCols.at(i), texts.at(i));
        RT::insert(*c, f);
    }
    if (c->engine() == Engine::PostgreSQL)
        QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NOT Placed").arg(tbl::RecordText)), 3);

    QStringList likes;
    for (const QString &col : textCols)
        likes << QStringLiteral("%1 %2 ? ESCAPE '\\'").arg(col, c->likeOp());
    const QString scanSql = QStringLiteral("SELECT ID FROM %1 WHERE %2 ORDER BY I_BianBho DESC, ID DESC")
                                .arg(tbl::Record, likes.join(QLatin1String(" OR ")));
    // One, two and five characters; overlapping and repeated bigrams; digits;
    // bigrams present but apart; a keyword only across two texts.
    const QStringList keywords{QStringLiteral("郁"),         QStringLiteral("自评"),         QStringLiteral("12"),
                               QStringLiteral("哈哈哈"),     QStringLiteral("哈哈哈哈哈"),   QStringLiteral("抑郁自评"),
                               QStringLiteral("抑郁自评量"), QStringLiteral("11112"),        QStringLiteral("1112"),
                               QStringLiteral("1111"),       QStringLiteral("19950612"),     QStringLiteral("299"),
                               QStringLiteral("2999"),       QStringLiteral("近来抑郁自评"), QStringLiteral("评抑"),
                               QStringLiteral("的的的"),     QStringLiteral("90"),           QStringLiteral("无此词")};
    for (const QString &kw : keywords) {
        const QByteArray where = kw.toUtf8();
        const QList<qint64> want =
            idsOf(c->query(scanSql, Params(textCols.size(), QStringLiteral("%") + kw + QStringLiteral("%"))));
        RT::Filter f;
        f.keyword(kw);
        // The phrase answers the count by itself.
        if (c->engine() == Engine::PostgreSQL && kw.size() > 2)
            QVERIFY2(!f.indexCountSql(*c).isEmpty(), where.constData());
        const qint64 count = RT::count(*c, f);
        QVERIFY2(count == want.size(), where.constData());
        QList<qint64> got;
        for (qint64 high = count; high >= 1; high -= 2)
            got += idsOf(RT::page(*c, f, count, high, 2));
        QVERIFY2(got == want, where.constData());
        for (const RT::Filter::Sift sift : {RT::Filter::Sift::Candidates, RT::Filter::Sift::WalkIndexed,
                                            RT::Filter::Sift::WalkExact, RT::Filter::Sift::CandidatesSorted}) {
            const QList<qint64> sifted = idsOf(c->query(
                QStringLiteral("SELECT ID FROM %1%2 ORDER BY I_BianBho DESC, ID DESC").arg(tbl::Record, f.where(*c, sift)),
                f.params(*c, sift)));
            QVERIFY2(sifted == want, where.constData());
        }
    }
}

void TstRecordsSearch::trigramsServeLongerSearches()
{
    // PostgreSQL: three characters and more go to the trigram indexes, which
    // the server uses for the pattern; the table of grams keeps Chinese
    // characters and their pairs only. (compareAll() proves the rows.)
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    if (c->engine() != Engine::PostgreSQL)
        QSKIP("SQLite's word index serves every search");
    for (const Person &p : kPeople)
        RT::insert(*c, fieldsOf(p));
    QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_extension WHERE extname = 'pg_trgm'")), 1);
    QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema()"
                                      " AND indexdef LIKE '%gin_trgm_ops%'")),
             RecordIndex::gramColumns().size());
    QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE char_length(Gram) > 2").arg(tbl::RecordGram)), 0);
    QVERIFY(c->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE char_length(Gram) = 2").arg(tbl::RecordGram)) > 0);
    // The plan of a name search of three characters, with no other way left open.
    c->exec(QStringLiteral("SET enable_seqscan = off"));
    RT::Filter f;
    f.contains(QStringLiteral("C_XingMing"), QStringLiteral("欧阳晓明"));
    QString plan;
    for (const Row &r : c->query(QStringLiteral("EXPLAIN SELECT COUNT(*) FROM %1%2").arg(tbl::Record, f.where(*c)), f.params(*c)))
        plan += r.at(0).toString() + QLatin1Char('\n');
    QVERIFY2(plan.contains(QStringLiteral("idxtrgmc_xingming"), Qt::CaseInsensitive), qPrintable(plan));
    QVERIFY2(!plan.contains(QStringLiteral("recordgram"), Qt::CaseInsensitive), qPrintable(plan));
    c->exec(QStringLiteral("RESET enable_seqscan"));
    compareAll(*c, "trigrams");
}

void TstRecordsSearch::serverWithoutTrigramsIsNamed()
{
    // An account that may not create the extension: the start stops with what
    // to install or whom to ask, and the database stays at its version.
    TestDb db(QString(), false);
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    if (c->engine() != Engine::PostgreSQL)
        QSKIP("only a PostgreSQL server has extensions");
    constexpr int beforeTrigrams = 9; // the step that creates the extension is version 10
    ensureSchema(*c, beforeTrigrams);
    const QString role = QStringLiteral("velmo_notrgm_%1").arg(QCoreApplication::applicationPid());
    c->exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    c->exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(role));
    c->exec(QStringLiteral("GRANT ALL ON VelmoSchema TO %1").arg(role));
    c->exec(QStringLiteral("SET ROLE %1").arg(role));
    QString message;
    try {
        ensureSchema(*c);
    } catch (const DbError &e) {
        message = e.message();
    }
    c->exec(QStringLiteral("RESET ROLE"));
    c->exec(QStringLiteral("REVOKE ALL ON VelmoSchema FROM %1").arg(role));
    c->exec(QStringLiteral("DROP ROLE %1").arg(role));
    QVERIFY2(message.contains(QStringLiteral("pg_trgm")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("postgresql-contrib")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("管理员")), qPrintable(message));
    QCOMPARE(c->scalar(QStringLiteral("SELECT MAX(Version) FROM VelmoSchema")), beforeTrigrams);
    QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_extension WHERE extname = 'pg_trgm'")), 0);
    // The account that may: the same start goes through.
    ensureSchema(*c);
    QCOMPARE(c->scalar(QStringLiteral("SELECT MAX(Version) FROM VelmoSchema")), kSchemaVersion);
}

void TstRecordsSearch::migrationIndexesAnOlderDatabase_data()
{
    QTest::addColumn<int>("from");
    QTest::newRow("no index yet") << 2;
    QTest::newRow("indexes of the first form") << 3;
    QTest::newRow("SQLite's table of grams") << 5;
}

void TstRecordsSearch::migrationIndexesAnOlderDatabase()
{
    QFETCH(int, from);
    TestDb db(QString(), false);
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    if (from == 5 && c->engine() == Engine::PostgreSQL)
        QSKIP("PostgreSQL keeps the indexes of version 5");
    ensureSchema(*c, from);
    // The table of grams SQLite kept up to version 5, which the word index replaces.
    if (from == 5)
        c->exec(QStringLiteral("CREATE TABLE %1 (Col INTEGER, Gram TEXT, ID INTEGER, Pos INTEGER)").arg(tbl::RecordGram));
    // Rows as a version 2 program stored them: no index yet.
    Transaction tx(*c);
    for (const Person &p : kPeople) {
        const Fields f = fieldsOf(p);
        for (int copy = 0; copy < 300; ++copy) {
            Fields g = f;
            if (g.contains(QStringLiteral("I_BianBho")))
                g[QStringLiteral("I_BianBho")] = g.value(QStringLiteral("I_BianBho")).toString() + QString::number(copy);
            g.insert(QStringLiteral("C_ZiXunJiLu2"), QStringLiteral("第%1次会谈，情绪平稳。").arg(copy));
            insertFields(*c, tbl::Record, g, RT::columns(), QStringLiteral("ID")); // the row alone, as before
        }
    }
    // The first form held no triples: none of these records is in the index as it must be.
    if (from == 3 && c->engine() == Engine::PostgreSQL)
        c->exec(QStringLiteral("DELETE FROM %1").arg(tbl::RecordGram));
    tx.commit();
    QList<QPair<qint64, qint64>> steps;
    ensureSchema(*c, kSchemaVersion, [&](qint64 done, qint64 total) { steps << qMakePair(done, total); });
    QVERIFY(steps.size() >= 2);
    QCOMPARE(steps.first(), qMakePair(qint64(0), qint64(3900)));
    QCOMPARE(steps.last(), qMakePair(qint64(3900), qint64(3900)));
    compareAll(*c, "after migration");
    if (c->engine() == Engine::SQLite)
        QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = ?"), {tbl::RecordGram}), 0);
    RT::Filter f;
    f.keyword(QStringLiteral("第299次"));
    QCOMPARE(RT::count(*c, f), 13);
}

QTEST_GUILESS_MAIN(TstRecordsSearch)
#include "tst_records_search.moc"

void TstRecordsSearch::openingCatchesUpOnRowsOfAnotherProgram()
{
    // Another program (a migration, a repair by hand) adds records through
    // its own connection, past the index. The next desk to open the
    // database indexes them, so that a name search finds them; a second
    // opening finds nothing left to do.
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    for (const Person &p : kPeople)
        RT::insert(*c, fieldsOf(p));
    const qint64 top = c->scalar(QStringLiteral("SELECT MAX(ID) FROM %1").arg(tbl::Record));
    {
        auto other = db.connect();
        Transaction tx(*other);
        const QString sql = QStringLiteral("INSERT INTO %1 (ID, I_BianBho, C_XingMing, C_ZiXunShi, C_ZiXunJiLu1) "
                                           "VALUES (?, ?, ?, ?, ?)")
                                .arg(tbl::Record);
        other->exec(sql, {top + 1, QStringLiteral("2019010101"), QStringLiteral("欧阳晓明"), QStringLiteral("王文静"),
                          QStringLiteral("外部写入的记录")});
        other->exec(sql, {top + 2, QStringLiteral("2019010102"), QStringLiteral("无名"), QString(), QString()});
        other->exec(sql, {top + 3, QStringLiteral("2019010103"), QStringLiteral("张晓明"), QString(), QString()});
        tx.commit();
    }
    const auto byName = [&](const QString &name) {
        RT::Filter f;
        f.contains(QStringLiteral("C_XingMing"), name);
        return RT::count(*c, f);
    };
    QCOMPARE(byName(QStringLiteral("无名")), 0); // the fault: written past the index
    db.installDataModule();
    QVERIFY2(TData->openError().isEmpty(), qPrintable(TData->openError()));
    QCOMPARE(byName(QStringLiteral("无名")), 1);
    compareAll(*c, "caught up");
    RT::Filter kw;
    kw.keyword(QStringLiteral("外部写入"));
    QCOMPARE(RT::count(*c, kw), 1);
    QCOMPARE(RecordIndex::catchUp(*c), 0);
    TData->close();
}
