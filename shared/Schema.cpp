#include "shared/Schema.h"

#include "shared/TextFormat.h"
#include "shared/access/Access.h"
#include "shared/tables/AddendumTable.h"
#include "shared/tables/AuditTable.h"
#include "shared/tables/GenerationTable.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordIndex.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/SettingTable.h"
#include "shared/tables/SignatureTable.h"
#include "shared/tables/TempRecordTable.h"

#include <QStringList>

namespace velmo
{
namespace
{

QStringList createStatements(Engine e)
{
    const bool pg = e == Engine::PostgreSQL;
    const QString autoKey = pg ? QStringLiteral("SERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    const QString blob = pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    // Record numbers are ordered and compared as plain text, code point by
    // code point, whatever collation the server was set up with.
    const QString textC = pg ? QStringLiteral("TEXT COLLATE \"C\"") : QStringLiteral("TEXT");

    return {
        QStringLiteral("CREATE TABLE VelmoSchema (Version INTEGER NOT NULL)"),
        // The practice's own details; the programs use the first row only.
        QStringLiteral("CREATE TABLE %1 (RowKey %2, I_GongSiID TEXT, C_MingCheng TEXT, C_JianCheng TEXT, I_DianHua TEXT,"
                       " I_ChuanZhen TEXT, C_QQ TEXT, C_Email TEXT, C_DiZhi TEXT, C_JianJie TEXT)")
            .arg(tbl::Company, autoKey),
        QStringLiteral("CREATE TABLE %1 (RowKey %2, I_YuanGongID TEXT, C_XingMing TEXT, C_JianMa TEXT, C_MiMa TEXT,"
                       " C_XingBie TEXT, C_LianXiFangShi TEXT, C_ShenFenZheng TEXT, C_Dizhi TEXT, C_WeiXin TEXT,"
                       " C_BeiZhu TEXT, D_RiQi TEXT, V_XiangPian %3)")
            .arg(tbl::Operator, autoKey, blob),
        QStringLiteral("CREATE TABLE %1 (ID %2, I_BianBho %3, C_MingCheng TEXT, I_LeibieID TEXT, C_LieBie TEXT,"
                       " C_ZiXunShi TEXT, C_XingMing TEXT, C_XingBie TEXT, I_NianLing TEXT, C_XueLi TEXT, C_ZhiYe TEXT,"
                       " C_DianHua TEXT, C_JianYaoXuShu TEXT, C_ZiXunJiLu1 TEXT, C_ZiXunJiLu2 TEXT, C_ZiXunJiLu3 TEXT,"
                       " C_ZiXunJiLu4 TEXT, C_FuLu1 TEXT, D_RiQi TEXT, T_ShiJian TEXT, T_XiuGaiShiJian TEXT)")
            .arg(tbl::Record, autoKey, textC),
        QStringLiteral("CREATE TABLE %1 (RowKey %2, I_BianBho TEXT, C_MingCheng TEXT, C_LieBie TEXT, C_ZiXunShi TEXT,"
                       " C_XingMing TEXT, C_XingBie TEXT, I_NianLing TEXT, C_XueLi TEXT, C_ZhiYe TEXT, C_DianHua TEXT,"
                       " C_JianYaoXuShu TEXT, C_ZiXunJiLu1 TEXT, C_ZiXunJiLu2 TEXT, C_ZiXunJiLu3 TEXT, C_ZiXunJiLu4 TEXT,"
                       " C_FuLu1 TEXT, D_RiQi TEXT)")
            .arg(tbl::TempRecord, autoKey),
        QStringLiteral("CREATE TABLE Dir (ID INTEGER PRIMARY KEY, PID INTEGER NOT NULL DEFAULT 0, Caption TEXT)"),
        QStringLiteral("CREATE INDEX Idx005BianBho ON %1 (I_BianBho, ID)").arg(tbl::Record),
        QStringLiteral("CREATE INDEX Idx005RiQi ON %1 (D_RiQi)").arg(tbl::Record),
        // A category filter pages in record-number order too.
        QStringLiteral("CREATE INDEX Idx005Leibie ON %1 (I_LeibieID, I_BianBho, ID)").arg(tbl::Record),
        QStringLiteral("CREATE INDEX Idx003YuanGong ON %1 (I_YuanGongID)").arg(tbl::Operator),
        QStringLiteral("CREATE INDEX Idx008BianBho ON %1 (I_BianBho)").arg(tbl::TempRecord),
        QStringLiteral("CREATE INDEX IdxDirPID ON Dir (PID)"),
        // Every database starts at version 1 and is migrated from there.
        QStringLiteral("INSERT INTO VelmoSchema (Version) VALUES (1)"),
    };
}

bool hasVersionTable(Connection &c)
{
    if (c.engine() == Engine::PostgreSQL)
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema()"
                                       " AND lower(table_name) = 'velmoschema'")) > 0;
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'VelmoSchema'")) > 0;
}

// Version 2: each print or export job marks its rows of table 008 with its
// own key and the time they were written, so that desks sharing the table
// read and remove only their own rows.
QStringList migrationTo2()
{
    return {
        QStringLiteral("ALTER TABLE %1 ADD COLUMN I_RenWuID TEXT").arg(tbl::TempRecord),
        QStringLiteral("ALTER TABLE %1 ADD COLUMN T_ShiJian TEXT").arg(tbl::TempRecord),
        QStringLiteral("CREATE INDEX Idx008RenWu ON %1 (I_RenWuID)").arg(tbl::TempRecord),
    };
}

// Version 4: the search indexes in their present form (triples of Chinese
// characters among the short fields' grams; no sizes kept beside SQLite's
// word lists), built again for the records already there, unless this same
// migration built them a moment ago.
void migrationTo4(Connection &c, const SchemaProgress &progress, bool *indexesBuilt)
{
    if (*indexesBuilt)
        return;
    for (const QString &sql : RecordIndex::createStatements(c.engine()))
        c.exec(sql);
    RecordIndex::build(c, 0, progress);
    *indexesBuilt = true;
}

// Version 6: SQLite keeps the short fields' grams in its word index, each
// word at its place, in place of the table of grams; the records already
// there are indexed again (unless this same migration did so a moment ago).
// PostgreSQL's indexes stay as they are.
void migrationTo6(Connection &c, const SchemaProgress &progress, bool *indexesBuilt)
{
    if (c.engine() == Engine::SQLite)
        migrationTo4(c, progress, indexesBuilt);
}

// Version 8: many accounts. Each account gets a role, a disabled flag and
// "a new password at the next login"; "CZ001" (or, without it, the oldest
// account) runs the practice as its administrator, any other account found
// is a counsellor. Each record gets an owner: the one account whose name its
// counsellor field holds exactly; the rest belong to nobody until an
// administrator assigns them. The rows of table 008 name the account they
// were written for, the practice's settings get a table, and each entry of
// the audit log names its account's number (the entries already there have
// none: they keep their hashes).
void migrationTo8(Connection &c)
{
    namespace op = OperatorTable::col;
    for (const QString &column : {op::C_JueSe, op::I_TingYong, op::I_GengGaiMiMa})
        c.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(tbl::Operator, column));
    c.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(tbl::Record, RecordTable::col::I_SuoYouZhe));
    c.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(tbl::TempRecord, TempRecordTable::col::I_YuanGongID));
    c.exec(QStringLiteral("CREATE INDEX Idx005SuoYouZhe ON %1 (%2)").arg(tbl::Record, RecordTable::col::I_SuoYouZhe));
    for (const QString &sql : SettingTable::createStatements(c.engine()))
        c.exec(sql);
    for (const QString &sql : AuditTable::accountStatements(c))
        c.exec(sql);

    const QString admin = access::roleText(access::Role::Admin);
    c.exec(QStringLiteral("UPDATE %1 SET %2 = ?, %3 = '0', %4 = '0'")
               .arg(tbl::Operator, op::C_JueSe, op::I_TingYong, op::I_GengGaiMiMa),
           {access::roleText(access::Role::Counsellor)});
    const qint64 firstAdmin =
        c.scalar(QStringLiteral("SELECT RowKey FROM %1 WHERE I_YuanGongID = ? ORDER BY RowKey LIMIT 1").arg(tbl::Operator),
                 {OperatorTable::FirstNumber});
    if (firstAdmin > 0)
        c.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE RowKey = ?").arg(tbl::Operator, op::C_JueSe), {admin, firstAdmin});
    else
        c.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE RowKey = (SELECT MIN(RowKey) FROM %1)").arg(tbl::Operator, op::C_JueSe),
               {admin});

    c.exec(QStringLiteral("UPDATE %1 SET I_SuoYouZhe = (SELECT o.I_YuanGongID FROM %2 o WHERE o.C_XingMing = %1.C_ZiXunShi)"
                          " WHERE (SELECT COUNT(*) FROM %2 o WHERE o.C_XingMing = %1.C_ZiXunShi) = 1")
               .arg(tbl::Record, tbl::Operator));
}

// The server's trigram extension, which the search of the short fields
// needs. A server without it, or an account not allowed to create it, stops
// the start with what to do: the transaction takes back everything else.
void createTrigramExtension(Connection &c)
{
    try {
        c.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"));
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("数据库服务器缺少检索所需的 pg_trgm 扩展，或数据库用户无权创建它，数据库未作改动。\r"
                                     "请在数据库服务器上安装 PostgreSQL 的附加组件（contrib，如 postgresql-contrib 软件包），"
                                     "或请数据库管理员在本数据库中执行 CREATE EXTENSION pg_trgm; 后再启动本程序。\r"
                                     "服务器的答复：%1")
                          .arg(e.engineText()));
    }
}

// Version 10, PostgreSQL: "contains" of three characters and more on the
// short fields goes through the server's trigram indexes, so the table of
// grams keeps Chinese characters and their pairs only; the keyword index keeps
// every bigram at its places, so that a keyword of Chinese characters or
// digits is found as a phrase, with no text read again. Both are built again
// for the records already there (unless this same migration built them a
// moment ago). SQLite's indexes stay as they are. (Version 9 belongs to
// another change.)
void migrationTo10(Connection &c, const SchemaProgress &progress, bool *indexesBuilt)
{
    if (c.engine() != Engine::PostgreSQL)
        return;
    createTrigramExtension(c);
    for (const QString &sql : RecordIndex::trigramStatements())
        c.exec(sql);
    migrationTo4(c, progress, indexesBuilt);
}

void migrate(Connection &c, int to, const SchemaProgress &progress, bool *indexesBuilt)
{
    // Version 3: the search indexes, built for the records already there.
    if (to == 3) {
        for (const QString &sql : RecordIndex::createStatements(c.engine()))
            c.exec(sql);
        RecordIndex::build(c, 0, progress);
        *indexesBuilt = true;
    }
    if (to == 4)
        migrationTo4(c, progress, indexesBuilt);
    // Version 5: the audit trail, empty; it starts with what happens next.
    if (to == 5) {
        for (const QString &sql : AuditTable::createStatements(c.engine()))
            c.exec(sql);
    }
    if (to == 6)
        migrationTo6(c, progress, indexesBuilt);
    // Version 7: the generation that every restore renews.
    if (to == 7) {
        for (const QString &sql : GenerationTable::createStatements(c.engine()))
            c.exec(sql);
    }
    // Version 8: many accounts with roles, and the owner of each record.
    if (to == 8)
        migrationTo8(c);
    // Version 9: signed records and their addenda; no record is signed yet.
    if (to == 9) {
        for (const QString &sql : SignatureTable::createStatements(c.engine()) + AddendumTable::createStatements(c.engine()))
            c.exec(sql);
    }
    if (to == 10)
        migrationTo10(c, progress, indexesBuilt);
    if (to == 2) {
        for (const QString &sql : migrationTo2())
            c.exec(sql);
        // Rows left from before have no job any more: they age out with the others.
        c.exec(QStringLiteral("UPDATE %1 SET T_ShiJian = ?").arg(tbl::TempRecord), {formatDateTime(Clock::now())});
    }
    c.exec(QStringLiteral("UPDATE VelmoSchema SET Version = ?"), {to});
}

const QString kUniqueNumberIndex = QStringLiteral("Idx005BianBhoUnique");

bool hasUniqueNumberIndex(Connection &c)
{
    if (c.engine() == Engine::PostgreSQL)
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname = ?"),
                        {kUniqueNumberIndex.toLower()}) > 0;
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                    {kUniqueNumberIndex}) > 0;
}

// The database itself keeps record numbers unique (empty numbers aside).
// A database that already holds a number twice keeps every record: the index
// waits until the duplicates are gone, and the numbers are returned so that
// the user can renumber them.
QStringList ensureUniqueNumbers(Connection &c)
{
    if (hasUniqueNumberIndex(c))
        return {};
    // No desk may store a number between the look and the index.
    if (c.engine() == Engine::PostgreSQL)
        c.exec(QStringLiteral("LOCK TABLE %1 IN SHARE MODE").arg(tbl::Record));
    const QStringList duplicates = duplicateNumbers(c);
    if (duplicates.isEmpty())
        c.exec(QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (I_BianBho) WHERE I_BianBho IS NOT NULL AND I_BianBho <> ''")
                   .arg(kUniqueNumberIndex, tbl::Record));
    return duplicates;
}

} // namespace

QStringList duplicateNumbers(Connection &c)
{
    QStringList out;
    const Rows rows = c.query(QStringLiteral("SELECT I_BianBho FROM %1 WHERE I_BianBho IS NOT NULL AND I_BianBho <> ''"
                                             " GROUP BY I_BianBho HAVING COUNT(*) > 1 ORDER BY I_BianBho")
                                  .arg(tbl::Record));
    for (const Row &r : rows)
        out << r.text(RecordTable::col::I_BianBho);
    return out;
}

SchemaState ensureSchema(Connection &c, int targetVersion, const SchemaProgress &progress, const BeforeUpgrade &beforeUpgrade)
{
    SchemaState state;
    // One start at a time: on a new database the first creates the tables and
    // the others find them; on an older one the first migrates it.
    Transaction tx(c);
    if (c.engine() == Engine::PostgreSQL)
        c.query(QStringLiteral("SELECT pg_advisory_xact_lock(%1, 0)").arg(kSchemaLockClass));
    const bool created = !hasVersionTable(c);
    if (created) {
        for (const QString &sql : createStatements(c.engine()))
            c.exec(sql);
    }
    const qint64 version = c.scalar(QStringLiteral("SELECT MAX(Version) FROM VelmoSchema"));
    if (version > kSchemaVersion)
        throw DbError(QStringLiteral("数据库版本（%1）比本程序新，请升级程序").arg(version));
    // Nothing has changed yet: the copy holds the database as the older
    // programs knew it. The lock keeps every other desk from upgrading it
    // meanwhile; readers (the copy among them) still read.
    if (!created && version >= 1 && version < targetVersion && beforeUpgrade)
        beforeUpgrade(int(version));
    bool indexesBuilt = false;
    for (int v = int(version) + 1; v <= targetVersion; ++v)
        migrate(c, v, progress, &indexesBuilt);
    if (targetVersion >= 2)
        state.duplicateNumbers = ensureUniqueNumbers(c);
    tx.commit();
    return state;
}

} // namespace velmo
