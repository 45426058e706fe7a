// Times the record list's statements on an encrypted SQLite file of a
// million records: counting, the first, a middle and the last page, the
// page next to one already shown, a search by name and a category. Each
// figure is printed beside the same statement run on the bare engine (the
// SQLCipher library, no data layer) in the same run.
//
//   list_bench [--records N] [--db FILE] [--runs R]
//
// Without --db the file lives in a temporary folder and is removed at the
// end; with --db an existing file holding N records is reused, so the fill
// (about half a minute) runs once.
#include "shared/Db.h"
#include "shared/InstallSettings.h"
#include "shared/Schema.h"
#include "shared/tables/DirTable.h"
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

QString pick(const char *const *list, int n, QRandomGenerator &g)
{
    return QString::fromUtf8(list[g.bounded(n)]);
}
#define PICK(list, g) pick(list, int(sizeof(list) / sizeof(list[0])), g)

void fill(Connection &c, qint64 records)
{
    QRandomGenerator g(20240611);
    Transaction tx(c);
    for (int i = 0; i < int(sizeof(kCategories) / sizeof(kCategories[0])); ++i)
        DirTable::insert(c, i + 1, 0, QString::fromUtf8(kCategories[i]));
    const QStringList cols{"I_BianBho",  "C_MingCheng",    "I_LeibieID",   "C_LieBie", "C_ZiXunShi",
                           "C_XingMing", "C_XingBie",      "I_NianLing",   "C_XueLi",  "C_ZhiYe",
                           "C_DianHua",  "C_JianYaoXuShu", "C_ZiXunJiLu1", "D_RiQi",   "T_ShiJian"};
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
            PICK(kSurnames, g) + PICK(kGiven, g),
            g.bounded(2) ? QStringLiteral("男") : QStringLiteral("女"),
            QString::number(6 + g.bounded(75)),
            PICK(kEducation, g),
            PICK(kJobs, g),
            QStringLiteral("13%1").arg(g.bounded(1000000000), 9, 10, QLatin1Char('0')),
            summary,
            summary + QStringLiteral("咨询师与来访者建立关系，了解基本情况，共同确定咨询目标，布置家庭作业。"),
            date,
            date + QStringLiteral(" 10:%1:00").arg(seq % 60, 2, 10, QLatin1Char('0')),
        });
        if (batch.size() == 2000) {
            RT::insertMany(c, cols, batch);
            batch.clear();
        }
    }
    RT::insertMany(c, cols, batch);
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
        ensureSchema(*c);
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
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
