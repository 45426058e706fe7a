#include "shared/Schema.h"

#include <QStringList>

namespace velmo {
namespace {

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
        QStringLiteral("INSERT INTO VelmoSchema (Version) VALUES (%1)").arg(kSchemaVersion),
    };
}

bool hasVersionTable(Connection &c)
{
    if (c.engine() == Engine::PostgreSQL)
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema()"
                                       " AND lower(table_name) = 'velmoschema'"))
            > 0;
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'VelmoSchema'")) > 0;
}

} // namespace

void ensureSchema(Connection &c)
{
    if (hasVersionTable(c)) {
        const qint64 version = c.scalar(QStringLiteral("SELECT MAX(Version) FROM VelmoSchema"));
        if (version > kSchemaVersion)
            throw DbError(QStringLiteral("数据库版本（%1）比本程序新，请升级程序").arg(version));
        // Migrations from older versions go here, each in its own transaction.
        return;
    }
    Transaction tx(c);
    for (const QString &sql : createStatements(c.engine()))
        c.exec(sql);
    tx.commit();
}

} // namespace velmo
