#include "common/FillRecords.h"

#include "shared/InstallSettings.h"
#include "shared/Schema.h"
#include "shared/tables/DirTable.h"
#include "shared/tables/RecordTable.h"

#include <QDate>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <cstdio>

namespace velmo::bench
{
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

} // namespace

void fillRecords(Connection &c, qint64 records)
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
            RecordTable::insertMany(c, cols, batch);
            batch.clear();
        }
    }
    RecordTable::insertMany(c, cols, batch);
    tx.commit();
}

PracticeFile::PracticeFile(const QStringList &args, int defaultRuns) : runs(defaultRuns)
{
    QString path;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--records"))
            records = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--db"))
            path = args[i + 1];
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
    }
    dbSpec.engine = Engine::SQLite;
    dbSpec.sqlitePath = path.isEmpty() ? tmp.filePath(QStringLiteral("Data/Adata.db")) : path;
    dbSpec.password = InstallSettings().databasePassword;
}

std::unique_ptr<Connection> PracticeFile::open()
{
    auto c = openConnection(dbSpec);
    ensureSchema(*c);
    const qint64 have = RecordTable::countAll(*c);
    if (have == records)
        return c;
    if (have != 0)
        throw DbError(QStringLiteral("%1 holds %2 records, not %3").arg(dbSpec.sqlitePath).arg(have).arg(records));
    QElapsedTimer e;
    e.start();
    fillRecords(*c, records);
    std::printf("filled %lld records in %.1f s (one transaction, %s)\n", records, e.elapsed() / 1000.0,
                qPrintable(dbSpec.sqlitePath));
    c->query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return c;
}

} // namespace velmo::bench
