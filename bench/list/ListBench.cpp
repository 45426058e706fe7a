// Times the record list's statements on an encrypted SQLite file of a
// million records: counting, the first, a middle and the last page, the
// page next to one already shown, a search by name and a category. Each
// figure is printed beside the same statement run on the bare engine (the
// SQLCipher library, no data layer) in the same run.
// Then the searches of the search panel through the search indexes, each
// beside the plain scan of the same condition, the size of the indexes
// beside the record texts, the migration that builds them, and a record
// save with and without keeping the indexes.
//
//   list_bench [--records N] [--db FILE] [--runs R]
//
// Without --db the file lives in a temporary folder and is removed at the
// end; with --db an existing file holding N records is reused, so the fill
// runs once.
#include "shared/Db.h"
#include "shared/InstallSettings.h"
#include "shared/Schema.h"
#include "shared/tables/DirTable.h"
#include "shared/tables/RecordIndex.h"
#include "shared/tables/RecordTable.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlcipher/sqlite3.h>

using namespace velmo;
namespace RT = RecordTable;

namespace
{

const char *const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙",   "马",
                                 "朱", "胡", "郭", "何", "高", "林", "罗", "郑", "梁", "谢", "宋", "唐",   "许",
                                 "韩", "冯", "邓", "曹", "彭", "曾", "肖", "田", "董", "袁", "潘", "于",   "蒋",
                                 "蔡", "余", "杜", "叶", "程", "苏", "魏", "吕", "丁", "任", "沈", "欧阳", "司马"};
const char *const kGiven[] = {"伟",   "芳",   "娜",   "秀英", "敏",   "静",   "丽",   "强",   "磊",   "军",
                              "洋",   "勇",   "艳",   "杰",   "娟",   "涛",   "明",   "超",   "秀兰", "霞",
                              "平",   "刚",   "桂英", "建国", "建华", "志强", "晓明", "婷婷", "子涵", "浩然",
                              "欣怡", "宇轩", "梓萱", "雨桐", "思远", "嘉怡", "俊杰", "文博", "佳琪", "晨曦",
                              "一鸣", "梦洁", "海燕", "春梅", "国庆", "红梅", "玉兰", "德华", "立新"};
const char *const kLatinNames[] = {"Anna Li", "Joanne Wu", "Hannah Xu", "Tom Chen", "Kevin Zhao", "Emma Lin"};
const char *const kCounsellors[] = {"王文静", "李思远", "张慧敏", "刘建军", "陈晓燕", "杨柳",
                                    "黄海涛", "赵雅琴", "吴志明", "周欣然", "徐立群", "孙静怡"};
const char *const kCategories[] = {"学业压力", "情绪困扰",   "人际关系",     "婚恋家庭",
                                   "职业发展", "青少年成长", "心理危机干预", "睡眠问题"};
const char *const kEducation[] = {"学前", "小学", "初中", "高中", "专科", "本科", "硕士", "博士"};
const char *const kJobs[] = {"学生", "教师", "工程师", "医生", "护士", "会计", "销售", "公务员", "自由职业", "退休"};
const char *const kSummaries[] = {
    "近两个月情绪低落，兴趣减退，睡眠早醒，自述工作效率明显下降，家人陪同前来。",
    "因考试临近感到紧张焦虑，注意力难以集中，伴有心慌、出汗等躯体反应。",
    "与同事关系紧张，常因小事发生争执，事后后悔，希望学习沟通方法。",
    "婚姻中沟通不畅，近期争吵频繁，双方均有分开的想法，希望理清自己的感受。",
    "对未来职业方向感到迷茫，反复更换工作，自我评价偏低。",
    "青春期亲子冲突明显，沉迷网络游戏，拒绝与父母交流，由母亲带来咨询。",
};

// Sentences of the kind counsellors write, put together into pages.
const char *const kSentences[] = {
    "来访者自述近期入睡困难，夜间易醒，白天精神不振。",
    "咨询师运用倾听与共情技术，帮助来访者表达内心感受。",
    "本次会谈回顾了上周的家庭作业完成情况，来访者完成较好。",
    "来访者提到与父母沟通时容易发生冲突，感到不被理解。",
    "引导来访者识别自动化思维，并尝试寻找替代性想法。",
    "施测SCL-90，总分偏高，抑郁与焦虑因子分明显。",
    "评估自伤风险：来访者否认有自伤念头，未发现危险行为。",
    "布置作业：每天记录情绪日记，标注引发情绪的事件。",
    "来访者情绪较上次平稳，能够主动谈及工作中的压力。",
    "讨论了放松训练的方法，现场练习腹式呼吸约十分钟。",
    "来访者对考试结果过度担忧，存在灾难化的想法。",
    "约定下次会谈时间，继续围绕人际关系主题展开。",
    "来访者表示在学校被同学孤立，情绪低落，不愿上学。",
    "使用空椅子技术，帮助来访者处理未完成的情结。",
    "结束阶段：总结咨询收获，讨论复发预防计划。",
    "来访者的睡眠改善，每晚可睡六小时以上。",
    "SDS抑郁自评量表标准分为58分，提示轻度抑郁。",
    "家庭治疗中，母亲与孩子轮流表达各自的期待。",
    "来访者谈到婚姻中的失望，多次落泪，咨询师给予支持。",
    "建议来访者必要时到精神科就诊，评估是否需要药物治疗。",
};

QString pick(const char *const *list, int n, QRandomGenerator &g)
{
    return QString::fromUtf8(list[g.bounded(n)]);
}
#define PICK(list, g) pick(list, int(sizeof(list) / sizeof(list[0])), g)

QString page(QRandomGenerator &g, int sentences)
{
    QString out;
    for (int i = 0; i < sentences; ++i)
        out += PICK(kSentences, g);
    if (sentences > 0 && g.bounded(400) == 0)
        out += QStringLiteral("来访者提及轻生念头，已启动危机干预流程。");
    return out;
}

// Appends rows as an older version of the programs stored them, so that
// the search indexes are built afterwards by the migration, as on a
// practice's own database.
void insertRows(Connection &c, const QStringList &cols, const QList<Params> &rows)
{
    const qsizetype perStatement = 999 / cols.size();
    const QString oneRow = QLatin1Char('(') + QStringList(cols.size(), QStringLiteral("?")).join(',') + QLatin1Char(')');
    for (qsizetype from = 0; from < rows.size(); from += perStatement) {
        const qsizetype n = qMin(perStatement, rows.size() - from);
        Params p;
        for (qsizetype i = 0; i < n; ++i)
            p += rows.at(from + i);
        c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(tbl::Record, cols.join(','), QStringList(n, oneRow).join(',')),
               p);
    }
}

void fill(Connection &c, qint64 records)
{
    QRandomGenerator g(20240611);
    Transaction tx(c);
    for (int i = 0; i < int(sizeof(kCategories) / sizeof(kCategories[0])); ++i)
        DirTable::insert(c, i + 1, 0, QString::fromUtf8(kCategories[i]));
    const QStringList cols{"I_BianBho",    "C_MingCheng",    "I_LeibieID",   "C_LieBie",     "C_ZiXunShi",
                           "C_XingMing",   "C_XingBie",      "I_NianLing",   "C_XueLi",      "C_ZhiYe",
                           "C_DianHua",    "C_JianYaoXuShu", "C_ZiXunJiLu1", "C_ZiXunJiLu2", "C_ZiXunJiLu3",
                           "C_ZiXunJiLu4", "C_FuLu1",        "D_RiQi",       "T_ShiJian"};
    QList<Params> batch;
    QDate day(1980, 1, 1);
    int seq = 0, perDay = 40;
    for (qint64 i = 1; i <= records; ++i) {
        if (++seq > perDay) {
            day = day.addDays(1);
            seq = 1;
            perDay = 20 + g.bounded(80); // 20 to 99 visits a day
        }
        const int cat = g.bounded(8);
        const QString date = day.toString(QStringLiteral("yyyy-MM-dd"));
        const QString summary = PICK(kSummaries, g);
        batch.append(Params{
            day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("%1").arg(seq, 2, 10, QLatin1Char('0')),
            QStringLiteral("咨询记录：%1").arg(i, 6, 10, QLatin1Char('0')),
            QString::number(cat + 1),
            QString::fromUtf8(kCategories[cat]),
            PICK(kCounsellors, g),
            g.bounded(200) ? PICK(kSurnames, g) + PICK(kGiven, g) : PICK(kLatinNames, g),
            g.bounded(2) ? QStringLiteral("男") : QStringLiteral("女"),
            QString::number(6 + g.bounded(75)),
            PICK(kEducation, g),
            PICK(kJobs, g),
            QStringLiteral("13%1").arg(g.bounded(1000000000), 9, 10, QLatin1Char('0')),
            summary,
            summary + page(g, 4 + g.bounded(6)),
            page(g, g.bounded(8)),
            g.bounded(2) ? page(g, g.bounded(6)) : QString(),
            g.bounded(4) ? QString() : page(g, g.bounded(4)),
            g.bounded(3) ? QString() : QStringLiteral("附：") + PICK(kSentences, g),
            date,
            date + QStringLiteral(" 10:%1:00").arg(seq % 60, 2, 10, QLatin1Char('0')),
        });
        if (batch.size() == 2000) {
            insertRows(c, cols, batch);
            batch.clear();
        }
    }
    insertRows(c, cols, batch);
    tx.commit();
}

// The bare engine: the SQLCipher library itself, one statement at a time,
// every column of every row read as text.
class Bare
{
  public:
    Bare(const QString &path, const QString &key)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        const QByteArray k = key.toUtf8();
        sqlite3_key(m_db, k.constData(), int(k.size()));
        // The data layer's page size, without which the file cannot be read.
        sqlite3_exec(m_db, "PRAGMA cipher_page_size = 4096;", nullptr, nullptr, nullptr);
    }
    ~Bare() { sqlite3_close_v2(m_db); }
    qint64 run(const RT::Statement &st)
    {
        const QByteArray sql = st.sql.toUtf8();
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &s, nullptr) != SQLITE_OK)
            qFatal("%s", sqlite3_errmsg(m_db));
        for (int i = 0; i < st.params.size(); ++i) {
            const QVariant &v = st.params.at(i);
            if (v.typeId() == QMetaType::QString) {
                const QByteArray t = v.toString().toUtf8();
                sqlite3_bind_text(s, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(s, i + 1, v.toLongLong());
            }
        }
        qint64 rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++rows;
            for (int i = 0, n = sqlite3_column_count(s); i < n; ++i)
                sqlite3_column_text(s, i);
        }
        sqlite3_finalize(s);
        return rows;
    }

  private:
    sqlite3 *m_db = nullptr;
};

double msSince(const QElapsedTimer &e)
{
    return e.nsecsElapsed() / 1e6;
}

// Medians of `runs` timed runs of a and of b, after one run of each to warm
// the caches. The two take turns, so that other work on the machine weighs
// on both alike.
std::pair<double, double> timedPair(int runs, const std::function<void()> &a, const std::function<void()> &b)
{
    a();
    b();
    QList<double> ta, tb;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer e;
        e.start();
        a();
        ta << msSince(e);
        e.start();
        b();
        tb << msSince(e);
    }
    std::sort(ta.begin(), ta.end());
    std::sort(tb.begin(), tb.end());
    return {ta.at(ta.size() / 2), tb.at(tb.size() / 2)};
}

// The plain scan of a filter's conditions, as the list ran them before the
// search indexes: the same count and page statements over LIKE alone.
RT::Statement scanCount(const QString &where, const Params &p)
{
    return {QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(tbl::Record, where), p};
}

RT::Statement scanPage(const QString &where, Params p)
{
    p << 30 << 0;
    return {QStringLiteral("SELECT ID, I_BianBho, C_XingMing, C_LieBie, D_RiQi, C_ZiXunShi FROM %1 WHERE ID IN"
                           " (SELECT ID FROM %1 WHERE %2 ORDER BY I_BianBho DESC, ID DESC LIMIT ? OFFSET ?)"
                           " ORDER BY I_BianBho DESC, ID DESC")
                .arg(tbl::Record, where),
            p};
}

void searches(Connection &c, int runs)
{
    struct Search {
        const char *label;
        QString column; // empty: the content keyword
        QString text;
    };
    const QList<Search> list{
        {"name contains 建国 (2 chars)", QStringLiteral("C_XingMing"), QStringLiteral("建国")},
        {"name contains 张 (1 char)", QStringLiteral("C_XingMing"), QStringLiteral("张")},
        {"name contains 晓明 (2 chars)", QStringLiteral("C_XingMing"), QStringLiteral("晓明")},
        {"name contains ann (3 Latin)", QStringLiteral("C_XingMing"), QStringLiteral("ann")},
        {"counsellor contains 文静", QStringLiteral("C_ZiXunShi"), QStringLiteral("文静")},
        {"counsellor contains 王文静", QStringLiteral("C_ZiXunShi"), QStringLiteral("王文静")},
        {"phone contains 8888", QStringLiteral("C_DianHua"), QStringLiteral("8888")},
        {"number contains 19950612", QStringLiteral("I_BianBho"), QStringLiteral("19950612")},
        {"keyword 轻生 (rare)", QString(), QStringLiteral("轻生")},
        {"keyword 抑郁自评 (common)", QString(), QStringLiteral("抑郁自评")},
    };
    std::printf("\n%-44s %10s %10s %10s %10s\n", "search: matches", "count idx", "scan", "page1 idx", "scan");
    for (const Search &s : list) {
        RT::Filter f;
        QString where;
        Params p;
        if (s.column.isEmpty()) {
            f.keyword(s.text);
            QStringList texts;
            for (const QString &col : RecordIndex::textColumns()) {
                texts << col + QStringLiteral(" LIKE ?");
                p << QString(QLatin1Char('%') + s.text + QLatin1Char('%'));
            }
            where = QLatin1Char('(') + texts.join(QLatin1String(" OR ")) + QLatin1Char(')');
        } else {
            f.contains(s.column, s.text);
            where = s.column + QStringLiteral(" LIKE ?");
            p << QString(QLatin1Char('%') + s.text + QLatin1Char('%'));
        }
        const qint64 n = RT::count(c, f);
        if (qEnvironmentVariableIsSet("LIST_BENCH_PLANS")) {
            for (const RT::Statement &st : {RT::countStatement(c, f), RT::pageStatement(c, f, n, n, 30)})
                for (const Row &r : c.query(QStringLiteral("EXPLAIN QUERY PLAN ") + st.sql, st.params))
                    std::printf("    %s\n", qPrintable(r.text(QStringLiteral("detail"))));
        }
        const RT::Statement countScan = scanCount(where, p), pageScan = scanPage(where, p);
        const qint64 scanned = c.scalar(countScan.sql, countScan.params);
        if (scanned != n)
            qFatal("%s: the index finds %lld, the scan %lld", s.label, n, scanned);
        // The scans take seconds each: fewer runs of them.
        const int r = qMax(1, runs / 3);
        const auto [ci, cs] = timedPair(
            r, [&] { RT::count(c, f); }, [&] { c.scalar(countScan.sql, countScan.params); });
        const auto [pi, ps] = timedPair(
            r, [&] { RT::page(c, f, n, n, 30); }, [&] { c.query(pageScan.sql, pageScan.params); });
        const QByteArray label = QStringLiteral("%1: %2").arg(QString::fromUtf8(s.label)).arg(n).toUtf8();
        std::printf("%-44s %10.3f %10.3f %10.3f %10.3f\n", label.constData(), ci, cs, pi, ps);
        std::fflush(stdout);
    }
}

// A record save as the editors make it, with the indexes kept and, for the
// comparison, the same checked write of the row alone.
void saves(Connection &c, int runs)
{
    QRandomGenerator g(7);
    QList<qint64> made;
    QList<double> withIndex, without, updIndex, updWithout;
    const auto record = [&](int i, const char *mark) {
        return Fields{
            {QStringLiteral("I_BianBho"), QStringLiteral("2099%1%2").arg(QLatin1String(mark)).arg(i, 6, 10, QLatin1Char('0'))},
            {QStringLiteral("C_MingCheng"), QStringLiteral("咨询记录：999999")},
            {QStringLiteral("C_XingMing"), QStringLiteral("欧阳晓明")},
            {QStringLiteral("C_ZiXunShi"), QStringLiteral("王文静")},
            {QStringLiteral("C_LieBie"), QStringLiteral("情绪困扰")},
            {QStringLiteral("C_DianHua"), QStringLiteral("13912345678")},
            {QStringLiteral("C_JianYaoXuShu"), page(g, 2)},
            {QStringLiteral("C_ZiXunJiLu1"), page(g, 12)},
            {QStringLiteral("C_ZiXunJiLu2"), page(g, 12)},
            {QStringLiteral("C_ZiXunJiLu3"), page(g, 12)},
            {QStringLiteral("C_ZiXunJiLu4"), page(g, 12)},
            {QStringLiteral("C_FuLu1"), page(g, 1)}};
    };
    const auto bareWrite = [&](const Fields &f, qint64 id) {
        Transaction tx(c);
        c.query(QStringLiteral("SELECT ID FROM %1 WHERE I_BianBho = ? AND ID <> ? LIMIT 1").arg(tbl::Record),
                {f.value(QStringLiteral("I_BianBho")), id});
        if (id == 0)
            made << insertFields(c, tbl::Record, f, RT::columns(), QStringLiteral("ID"));
        else
            updateFields(c, tbl::Record, f, RT::columns(), QStringLiteral("ID"), id);
        tx.commit();
    };
    for (int i = 0; i < qMax(runs, 9); ++i) {
        QElapsedTimer e;
        e.start();
        qint64 id = 0;
        RT::insertNumbered(c, record(i, "1"), &id);
        withIndex << msSince(e);
        made << id;
        e.start();
        bareWrite(record(i, "2"), 0);
        without << msSince(e);
        const qint64 bareId = made.last();
        Fields changed = record(i, "1");
        changed.insert(QStringLiteral("C_ZiXunJiLu2"), page(g, 12));
        e.start();
        RT::updateNumbered(c, id, changed);
        updIndex << msSince(e);
        changed.insert(QStringLiteral("I_BianBho"), record(i, "2").value(QStringLiteral("I_BianBho")));
        e.start();
        bareWrite(changed, bareId);
        updWithout << msSince(e);
    }
    for (qint64 id : made)
        RT::remove(c, id);
    for (QList<double> *l : {&withIndex, &without, &updIndex, &updWithout})
        std::sort(l->begin(), l->end());
    const auto med = [](const QList<double> &l) { return l.at(l.size() / 2); };
    std::printf(
        "\nsave of a full record (median ms): new %.3f with the indexes, %.3f without (%.2fx); modified %.3f / %.3f (%.2fx)\n",
        med(withIndex), med(without), med(withIndex) / med(without), med(updIndex), med(updWithout),
        med(updIndex) / med(updWithout));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 records = 1000000;
    int runs = 7;
    QString dbPath;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--records"))
            records = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--db"))
            dbPath = args[i + 1];
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
    }
    QTemporaryDir tmp;
    if (dbPath.isEmpty())
        dbPath = tmp.filePath(QStringLiteral("Data/Adata.db"));

    ConnectionSpec dbSpec;
    dbSpec.engine = Engine::SQLite;
    dbSpec.sqlitePath = dbPath;
    dbSpec.password = InstallSettings().databasePassword;
    try {
        auto c = openConnection(dbSpec);
        // Filled as an older version of the programs would have; the
        // migration below then builds the search indexes.
        ensureSchema(*c, 2);
        const qint64 have = RT::countAll(*c);
        if (have != records) {
            if (have != 0) {
                std::fprintf(stderr, "%s holds %lld records, not %lld\n", qPrintable(dbPath), have, records);
                return 1;
            }
            QElapsedTimer e;
            e.start();
            fill(*c, records);
            std::printf("filled %lld records in %.1f s (one transaction, %s)\n", records, e.elapsed() / 1000.0,
                        qPrintable(dbPath));
            c->query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        {
            const qint64 pagesBefore = c->scalar(QStringLiteral("PRAGMA page_count"));
            QElapsedTimer e;
            e.start();
            qint64 lastTenth = -1;
            ensureSchema(*c, kSchemaVersion, [&](qint64 done, qint64 total) {
                if (total > 0 && done * 10 / total != lastTenth) {
                    lastTenth = done * 10 / total;
                    std::printf("  indexing %lld of %lld records, %.1f s\n", done, total, e.elapsed() / 1000.0);
                    std::fflush(stdout);
                }
            });
            const qint64 pagesAfter = c->scalar(QStringLiteral("PRAGMA page_count"));
            QStringList lengths;
            for (const QString &col : RecordIndex::textColumns())
                lengths << QStringLiteral("COALESCE(SUM(LENGTH(CAST(%1 AS BLOB))), 0)").arg(col);
            const qint64 textBytes =
                c->scalar(QStringLiteral("SELECT %1 FROM %2").arg(lengths.join(QLatin1String(" + ")), tbl::Record));
            std::printf("migration to version %d: %.1f s; indexes %.0f MB, record texts %.0f MB (UTF-8)\n", kSchemaVersion,
                        e.elapsed() / 1000.0, (pagesAfter - pagesBefore) * 4096.0 / 1048576.0, textBytes / 1048576.0);
            const qint64 lists =
                c->scalar(QStringLiteral("SELECT COALESCE(SUM(LENGTH(block)), 0) FROM %1_segments").arg(tbl::RecordText)) +
                c->scalar(QStringLiteral("SELECT COALESCE(SUM(LENGTH(root)), 0) FROM %1_segdir").arg(tbl::RecordText));
            std::printf("  of which keyword word lists %.0f MB; n-gram rows: %lld\n", lists / 1048576.0,
                        c->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tbl::RecordGram)));
            c->query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        std::printf("file %.0f MB, %d runs per figure, median in ms\n\n", QFileInfo(dbPath).size() / 1048576.0, runs);

        Bare bare(dbPath, dbSpec.password);
        const qint64 R = 30;
        const RT::Filter all = RT::Filter::all();
        const qint64 n = RT::count(*c, all);
        const qint64 pages = (n + R - 1) / R;
        const qint64 mid = (pages + 1) / 2;
        const auto high = [&](qint64 total, qint64 p) { return total - (p - 1) * R; };

        std::printf("%-40s %10s %10s %7s\n", "figure", "data layer", "bare", "ratio");
        QList<double> pageTimes;
        const auto row = [&](const char *what, const std::function<void()> &layer, const RT::Statement &st) {
            const auto [a, b] = timedPair(runs, layer, [&] { bare.run(st); });
            std::printf("%-40s %10.3f %10.3f %7.2f\n", what, a, b, a / b);
            return a;
        };

        row(
            "count, all records", [&] { RT::count(*c, all); }, RT::countStatement(*c, all));
        pageTimes << row(
            "page 1", [&] { RT::page(*c, all, n, high(n, 1), R); }, RT::pageStatement(*c, all, n, high(n, 1), R));
        const QByteArray midLabel = QStringLiteral("middle page %1, jumped to").arg(mid).toUtf8();
        pageTimes << row(
            midLabel.constData(), [&] { RT::page(*c, all, n, high(n, mid), R); }, RT::pageStatement(*c, all, n, high(n, mid), R));
        // "下一页" from the page before: the window passes that page's rows on.
        const Rows before = RT::page(*c, all, n, high(n, mid - 1), R);
        const QList<RT::RankKey> known{RT::rankKeyOf(before.first(), high(n, mid - 1)),
                                       RT::rankKeyOf(before.last(), high(n, mid - 1) - before.size() + 1)};
        const QByteArray stepLabel = QStringLiteral("middle page %1, next from %2").arg(mid).arg(mid - 1).toUtf8();
        pageTimes << row(
            stepLabel.constData(), [&] { RT::page(*c, all, n, high(n, mid), R, known); },
            RT::pageStatement(*c, all, n, high(n, mid), R, known));
        const QByteArray lastLabel = QStringLiteral("last page %1").arg(pages).toUtf8();
        pageTimes << row(
            lastLabel.constData(), [&] { RT::page(*c, all, n, high(n, pages), R); },
            RT::pageStatement(*c, all, n, high(n, pages), R));

        RT::Filter byName;
        byName.contains(QStringLiteral("C_XingMing"), QStringLiteral("建国"));
        const qint64 nn = RT::count(*c, byName);
        const QByteArray nameLabel = QStringLiteral("name contains 建国: count (%1)").arg(nn).toUtf8();
        row(
            nameLabel.constData(), [&] { RT::count(*c, byName); }, RT::countStatement(*c, byName));
        row(
            "name contains 建国: page 1", [&] { RT::page(*c, byName, nn, nn, R); }, RT::pageStatement(*c, byName, nn, nn, R));

        const RT::Filter cat = RT::Filter::category(QStringLiteral("3"));
        const qint64 nc = RT::count(*c, cat);
        const QByteArray catLabel = QStringLiteral("category 3: count (%1)").arg(nc).toUtf8();
        row(
            catLabel.constData(), [&] { RT::count(*c, cat); }, RT::countStatement(*c, cat));
        row(
            "category 3: page 1", [&] { RT::page(*c, cat, nc, nc, R); }, RT::pageStatement(*c, cat, nc, nc, R));

        std::printf("\npage 1 / middle (jumped) / middle (next) / last: %.3f / %.3f / %.3f / %.3f ms\n", pageTimes[0],
                    pageTimes[1], pageTimes[2], pageTimes[3]);

        searches(*c, runs);
        saves(*c, runs);
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
