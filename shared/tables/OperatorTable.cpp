#include "shared/tables/OperatorTable.h"

#include "shared/Schema.h"
#include "shared/audit/AuditLog.h"
#include "shared/audit/Changes.h"

namespace velmo::OperatorTable
{

const QStringList &columns()
{
    static const QStringList c{col::I_YuanGongID, col::C_XingMing,      col::C_JianMa,       col::C_MiMa,
                               col::C_XingBie,    col::C_LianXiFangShi, col::C_ShenFenZheng, col::C_Dizhi,
                               col::C_WeiXin,     col::C_BeiZhu,        col::D_RiQi,         col::V_XiangPian};
    return c;
}

bool any(Connection &c)
{
    return !c.query(QStringLiteral("SELECT RowKey FROM %1 LIMIT 1").arg(tbl::Operator)).isEmpty();
}

Rows all(Connection &c)
{
    return c.query(QStringLiteral("SELECT * FROM %1 ORDER BY RowKey").arg(tbl::Operator));
}

Rows byName(Connection &c, const QString &name)
{
    return c.query(QStringLiteral("SELECT * FROM %1 WHERE LOWER(C_XingMing) = LOWER(?) ORDER BY RowKey").arg(tbl::Operator),
                   {name});
}

Row byNumber(Connection &c, const QString &number, bool *found)
{
    return c.first(QStringLiteral("SELECT * FROM %1 WHERE I_YuanGongID = ? ORDER BY RowKey LIMIT 1").arg(tbl::Operator), {number},
                   found);
}

const QList<QPair<QString, QString>> &columnLabels()
{
    static const QList<QPair<QString, QString>> l{
        {col::I_YuanGongID, QStringLiteral("用户编号")},
        {col::C_XingMing, QStringLiteral("用户名")},
        {col::C_JianMa, QStringLiteral("简码")},
        {col::C_MiMa, QStringLiteral("密码")},
        {col::C_WeiXin, QStringLiteral("找回信息")},
        {col::C_XingBie, QStringLiteral("性别")},
        {col::C_ShenFenZheng, QStringLiteral("身份证号")},
        {col::C_Dizhi, QStringLiteral("地址")},
        {col::C_LianXiFangShi, QStringLiteral("联系方式")},
        {col::C_BeiZhu, QStringLiteral("备注")},
        {col::D_RiQi, QStringLiteral("创建日期")},
        {col::V_XiangPian, QStringLiteral("相片")},
    };
    return l;
}

qint64 insert(Connection &c, const Fields &f)
{
    return withinTransaction(c, [&] {
        const qint64 key = insertFields(c, tbl::Operator, f, columns(), col::RowKey);
        audit::append(c, audit::Event::OperatorAdded, {}, f.value(col::C_XingMing).toString());
        return key;
    });
}

void update(Connection &c, qint64 rowKey, const Fields &f, Change why)
{
    withinTransaction(c, [&] {
        bool found = false;
        const Row stored = lockedRow(c, tbl::Operator, col::RowKey, rowKey, &found);
        const qint64 n = updateFields(c, tbl::Operator, f, columns(), col::RowKey, rowKey);
        if (n == 0 || !found)
            return n;
        const QString name = stored.text(col::C_XingMing);
        // Secrets are never described, only named: a new salted hash differs
        // from the old one whether or not the secret did.
        const QStringList secrets{col::C_MiMa, col::C_WeiXin};
        if (why == Change::Details)
            audit::append(
                c, audit::Event::OperatorChanged, {},
                QStringLiteral("%1：%2").arg(name, audit::changeText(audit::changedLabels(stored, f, columnLabels(), secrets))));
        else if (why == Change::PasswordReset)
            audit::append(c, audit::Event::PasswordResetByPhrase, {}, name);
        return n;
    });
}

} // namespace velmo::OperatorTable
