/*
 * Builds and reopens the encrypted SQLite file that the benchmarks share, filled with generated
 * counselling records. PracticeFile reads --records, --db and --runs, and puts the file in its
 * temporary folder unless --db names one. open() first brings the schema only to version 2 and
 * counts the records. A file already holding exactly the wanted count is reused; an empty one is
 * filled in one transaction and checkpointed. Either way the schema is then raised to the
 * requested version, so its migration builds the search indexes over rows written in the older
 * layout. Fixed random seeds give the same content on every fill.
 */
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
// Picked for about one patient in 200: fillRecords takes a Latin name only when g.bounded(200)
// draws zero.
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
    // The index is uniform in [0, n), so n must be at least 1 and no larger than the list.
    return QString::fromUtf8(list[g.bounded(n)]);
}
// The count comes from sizeof, so this works only on a real array; on a pointer it would give a
// wrong length.
#define PICK(list, g) pick(list, int(sizeof(list) / sizeof(list[0])), g)

// Appends rows as an older version of the programs stored them, so that
// the search indexes are built afterwards by the migration, as on a
// practice's own database.
void insertRows(Connection &c, const QStringList &cols, const QList<Params> &rows)
{
    // Keeps each statement under 999 bound parameters. With the 19 columns of fillRecords that is
    // 52 rows and 988 parameters per INSERT, so a batch of 2000 rows takes 38 full statements and
    // one of 24.
    const qsizetype perStatement = 999 / cols.size();
    const QString oneRow = QLatin1Char('(') + QStringList(cols.size(), QStringLiteral("?")).join(',') + QLatin1Char(')');
    for (qsizetype from = 0; from < rows.size(); from += perStatement) {
        // Only the last chunk is short; an empty `rows` runs no statement at all.
        const qsizetype n = qMin(perStatement, rows.size() - from);
        Params p;
        for (qsizetype i = 0; i < n; ++i)
            p += rows.at(from + i);
        // Parameters are appended row after row, so each row's values must follow the order of
        // `cols`.
        c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(tbl::Record, cols.join(','), QStringList(n, oneRow).join(',')),
               p);
    }
}

} // namespace

QString counsellingPage(QRandomGenerator &g, int sentences)
{
    QString out;
    for (int i = 0; i < sentences; ++i)
        out += PICK(kSentences, g);
    // The crisis sentence appears on about one page in 400; a page of zero sentences stays empty
    // and draws nothing.
    if (sentences > 0 && g.bounded(400) == 0)
        out += QStringLiteral("来访者提及轻生念头，已启动危机干预流程。");
    return out;
}

QMap<QString, QVariant> fullRecord(QRandomGenerator &g, const QString &number)
{
    // Only the number comes from the caller; the other texts are fixed apart from the pages, which
    // take fresh random sentences on each call.
    return {{RecordTable::col::I_BianBho, number},
            {RecordTable::col::C_MingCheng, QStringLiteral("咨询记录：999999")},
            {RecordTable::col::C_XingMing, QStringLiteral("欧阳晓明")},
            {RecordTable::col::C_ZiXunShi, QStringLiteral("王文静")},
            {RecordTable::col::C_LieBie, QStringLiteral("情绪困扰")},
            {RecordTable::col::C_DianHua, QStringLiteral("13912345678")},
            {RecordTable::col::C_JianYaoXuShu, counsellingPage(g, 2)},
            {RecordTable::col::C_ZiXunJiLu1, counsellingPage(g, 12)},
            {RecordTable::col::C_ZiXunJiLu2, counsellingPage(g, 12)},
            {RecordTable::col::C_ZiXunJiLu3, counsellingPage(g, 12)},
            {RecordTable::col::C_ZiXunJiLu4, counsellingPage(g, 12)},
            {RecordTable::col::C_FuLu1, counsellingPage(g, 1)}};
}

void fillRecords(Connection &c, qint64 records)
{
    // Fixed seed: every fill of the same size writes the same records.
    QRandomGenerator g(20240611);
    Transaction tx(c);
    // The categories get IDs 1 to 8 under parent 0, which is what the records' I_LeibieID (cat +
    // 1) refers to.
    for (int i = 0; i < int(sizeof(kCategories) / sizeof(kCategories[0])); ++i)
        c.exec(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, 0, ?)")
                   .arg(tbl::Dir, DirTable::col::ID, DirTable::col::PID, DirTable::col::Caption),
               {i + 1, QString::fromUtf8(kCategories[i])});
    const QStringList cols{RecordTable::col::I_BianBho,    RecordTable::col::C_MingCheng,  RecordTable::col::I_LeibieID,
                           RecordTable::col::C_LieBie,     RecordTable::col::C_ZiXunShi,   RecordTable::col::C_XingMing,
                           RecordTable::col::C_XingBie,    RecordTable::col::I_NianLing,   RecordTable::col::C_XueLi,
                           RecordTable::col::C_ZhiYe,      RecordTable::col::C_DianHua,    RecordTable::col::C_JianYaoXuShu,
                           RecordTable::col::C_ZiXunJiLu1, RecordTable::col::C_ZiXunJiLu2, RecordTable::col::C_ZiXunJiLu3,
                           RecordTable::col::C_ZiXunJiLu4, RecordTable::col::C_FuLu1,      RecordTable::col::D_RiQi,
                           RecordTable::col::T_ShiJian};
    QList<Params> batch;
    QDate day(1980, 1, 1);
    // The first day holds 40 visits; each later day draws its own count.
    int seq = 0, perDay = 40;
    for (qint64 i = 1; i <= records; ++i) {
        // When a day is full the number starts again at 1 on the next day. With 40 on the first
        // day, record 41 becomes 1980-01-02, number "1980010201".
        if (++seq > perDay) {
            day = day.addDays(1);
            seq = 1;
            // At most 99 visits keep the sequence within the two digits of the record number.
            perDay = 20 + g.bounded(80); // 20 to 99 visits a day
        }
        const int cat = g.bounded(8);
        const QString date = day.toString(QStringLiteral("yyyy-MM-dd"));
        const QString summary = PICK(kSummaries, g);
        // Values in the order of `cols`. The time's minute is seq % 60, so visit 75 is saved at
        // "10:15:00".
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
            summary + counsellingPage(g, 4 + g.bounded(6)),
            counsellingPage(g, g.bounded(8)),
            g.bounded(2) ? counsellingPage(g, g.bounded(6)) : QString(),
            g.bounded(4) ? QString() : counsellingPage(g, g.bounded(4)),
            g.bounded(3) ? QString() : QStringLiteral("附：") + PICK(kSentences, g),
            date,
            date + QStringLiteral(" 10:%1:00").arg(seq % 60, 2, 10, QLatin1Char('0')),
        });
        // Rows go out in batches of 2000, so a million records never sit in memory at once.
        if (batch.size() == 2000) {
            insertRows(c, cols, batch);
            batch.clear();
        }
    }
    // The remainder; when `records` is a multiple of 2000 the batch is empty and nothing is
    // written.
    insertRows(c, cols, batch);
    tx.commit();
}

PracticeFile::PracticeFile(const QStringList &args, int defaultRuns) : runs(defaultRuns)
{
    QString path;
    // Arguments are read in pairs from index 1. An unknown flag is skipped together with the value
    // after it, and a flag with no value after it is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--records"))
            records = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--db"))
            path = args[i + 1];
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
    }
    dbSettings.engine = Engine::SQLite;
    dbSettings.sqlitePath = path.isEmpty() ? tmp.filePath(QStringLiteral("Data/Adata.db")) : path;
    dbSettings.password = InstallSettings().databasePassword;
}

std::unique_ptr<Connection> PracticeFile::open(int schemaVersion)
{
    auto c = openConnection(dbSettings);
    // Counting and filling happen at version 2 at most, so new rows take the layout that the later
    // migration expects to upgrade.
    ensureSchema(*c, qMin(schemaVersion, 2));
    const qint64 have = RecordTable::countAll(*c);
    // Only an exact count is reused; any other non-empty file is refused below rather than topped
    // up or cleared.
    if (have == records) {
        ensureSchema(*c, schemaVersion);
        return c;
    }
    if (have != 0)
        throw DbError(QStringLiteral("%1 holds %2 records, not %3").arg(dbSettings.sqlitePath).arg(have).arg(records));
    QElapsedTimer e;
    e.start();
    fillRecords(*c, records);
    std::printf("filled %lld records in %.1f s (one transaction, %s)\n", records, e.elapsed() / 1000.0,
                qPrintable(dbSettings.sqlitePath));
    // Moves the write-ahead log into the main file and empties it, so the file size that the
    // benchmarks print covers the records.
    c->query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    ensureSchema(*c, schemaVersion);
    return c;
}

} // namespace velmo::bench
