#include "shared/tables/RecordTable.h"

#include "shared/Schema.h"

namespace velmo::RecordTable {

const QStringList &columns()
{
    static const QStringList c{
        QStringLiteral("I_BianBho"),     QStringLiteral("C_MingCheng"),    QStringLiteral("I_LeibieID"),
        QStringLiteral("C_LieBie"),      QStringLiteral("C_ZiXunShi"),     QStringLiteral("C_XingMing"),
        QStringLiteral("C_XingBie"),     QStringLiteral("I_NianLing"),     QStringLiteral("C_XueLi"),
        QStringLiteral("C_ZhiYe"),       QStringLiteral("C_DianHua"),      QStringLiteral("C_JianYaoXuShu"),
        QStringLiteral("C_ZiXunJiLu1"),  QStringLiteral("C_ZiXunJiLu2"),   QStringLiteral("C_ZiXunJiLu3"),
        QStringLiteral("C_ZiXunJiLu4"),  QStringLiteral("C_FuLu1"),        QStringLiteral("D_RiQi"),
        QStringLiteral("T_ShiJian"),     QStringLiteral("T_XiuGaiShiJian")};
    return c;
}

QString pageColumn(int page)
{
    if (page < 1 || page > 4)
        throw DbError(QStringLiteral("页码超出范围：%1").arg(page));
    return QStringLiteral("C_ZiXunJiLu%1").arg(page);
}

Filter Filter::category(const QString &categoryId)
{
    Filter f;
    f.equals(QStringLiteral("I_LeibieID"), categoryId);
    return f;
}

Filter &Filter::contains(const QString &column, const QString &text)
{
    checkColumns({{column, QVariant()}}, columns());
    m_clauses.append({column, true});
    m_params << QString(QLatin1Char('%') + text + QLatin1Char('%'));
    return *this;
}

Filter &Filter::equals(const QString &column, const QString &text)
{
    checkColumns({{column, QVariant()}}, columns());
    m_clauses.append({column, false});
    m_params << text;
    return *this;
}

QString Filter::where(const Connection &c) const
{
    if (m_clauses.isEmpty())
        return QString();
    QStringList parts;
    for (const Clause &cl : m_clauses)
        parts << (cl.like ? QStringLiteral("%1 %2 ?").arg(cl.column, c.likeOp()) : QStringLiteral("%1 = ?").arg(cl.column));
    return QStringLiteral(" WHERE ") + parts.join(QLatin1String(" AND "));
}

qint64 countAll(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tbl::Record));
}

qint64 count(Connection &c, const Filter &f)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(tbl::Record, f.where(c)), f.params());
}

Rows page(Connection &c, const Filter &f, qint64 total, qint64 rankHigh, qint64 pageSize)
{
    if (rankHigh < 1 || pageSize < 1)
        return {};
    const qint64 rankLow = qMax<qint64>(1, rankHigh - pageSize + 1);
    const qint64 rows = rankHigh - rankLow + 1;
    // The index walks from whichever end of the order is nearer, so the first
    // and the last page cost the same; the inner part reads keys only.
    const qint64 fromTop = qMax<qint64>(0, total - rankHigh);  // rows above the page in descending order
    const qint64 fromBottom = rankLow - 1;    // rows below it in ascending order
    const bool descending = fromTop <= fromBottom;
    const QString dir = descending ? QStringLiteral("DESC") : QStringLiteral("ASC");
    const QString where = f.where(c);
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE ID IN (SELECT ID FROM %1%2 ORDER BY I_BianBho %3, ID %3 LIMIT ? OFFSET ?)"
                                       " ORDER BY I_BianBho DESC, ID DESC")
                            .arg(tbl::Record, where, dir);
    Params p = f.params();
    p << rows << qMax<qint64>(0, descending ? fromTop : fromBottom);
    return c.query(sql, p);
}

Row byId(Connection &c, qint64 id, bool *found)
{
    return c.first(QStringLiteral("SELECT * FROM %1 WHERE ID = ?").arg(tbl::Record), {id}, found);
}

Row byNumber(Connection &c, const QString &number, bool *found)
{
    return c.first(QStringLiteral("SELECT * FROM %1 WHERE I_BianBho = ? ORDER BY ID LIMIT 1").arg(tbl::Record), {number}, found);
}

QString pageText(Connection &c, const QString &number, int page, bool *found)
{
    const QString col = pageColumn(page);
    const Row r = c.first(QStringLiteral("SELECT %2 FROM %1 WHERE I_BianBho = ? ORDER BY ID LIMIT 1").arg(tbl::Record, col), {number}, found);
    return r.text(col);
}

qint64 countByDate(Connection &c, const QString &dateText)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE D_RiQi = ?").arg(tbl::Record), {dateText});
}

bool numberExists(Connection &c, const QString &number)
{
    return !c.query(QStringLiteral("SELECT ID FROM %1 WHERE I_BianBho = ? LIMIT 1").arg(tbl::Record), {number}).isEmpty();
}

bool isEmpty(Connection &c)
{
    return c.query(QStringLiteral("SELECT ID FROM %1 LIMIT 1").arg(tbl::Record)).isEmpty();
}

qint64 maxId(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT ID FROM %1 ORDER BY ID DESC LIMIT 1").arg(tbl::Record));
}

qint64 firstIdByCategory(Connection &c, const QString &categoryId)
{
    return c.scalar(QStringLiteral("SELECT ID FROM %1 WHERE I_LeibieID = ? ORDER BY ID LIMIT 1").arg(tbl::Record), {categoryId});
}

qint64 insert(Connection &c, const Fields &f)
{
    return insertFields(c, tbl::Record, f, columns(), QStringLiteral("ID"));
}

void update(Connection &c, qint64 id, const Fields &f)
{
    updateFields(c, tbl::Record, f, columns(), QStringLiteral("ID"), id);
}

qint64 remove(Connection &c, qint64 id)
{
    return c.exec(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(tbl::Record), {id});
}

} // namespace velmo::RecordTable
