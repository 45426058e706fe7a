#include "shared/tables/TempRecordTable.h"

#include "shared/Schema.h"

#include <QRandomGenerator>

namespace velmo::TempRecordTable
{
namespace
{

const QString kJobColumn = QStringLiteral("I_RenWuID");
const QString kTimeColumn = QStringLiteral("T_ShiJian");

// The condition naming a job's rows, and its parameters.
QString ofJob(const QString &jobKey, Params &p)
{
    if (jobKey.isEmpty())
        return kJobColumn + QStringLiteral(" IS NULL");
    p << jobKey;
    return kJobColumn + QStringLiteral(" = ?");
}

// Row times come from the database's clock, not the desk's: a desk whose
// clock is wrong must not make another desk's fresh rows look abandoned.
QString nowText(const Connection &c)
{
    return c.engine() == Engine::PostgreSQL ? QStringLiteral("to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS')")
                                            : QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')");
}

QString dayAgoText(const Connection &c)
{
    return c.engine() == Engine::PostgreSQL
               ? QStringLiteral("to_char(localtimestamp - interval '1 day', 'YYYY-MM-DD HH24:MI:SS')")
               : QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime', '-1 day')");
}

} // namespace

const QStringList &columns()
{
    static const QStringList c{QStringLiteral("I_BianBho"),    QStringLiteral("C_MingCheng"),    QStringLiteral("C_LieBie"),
                               QStringLiteral("C_ZiXunShi"),   QStringLiteral("C_XingMing"),     QStringLiteral("C_XingBie"),
                               QStringLiteral("I_NianLing"),   QStringLiteral("C_XueLi"),        QStringLiteral("C_ZhiYe"),
                               QStringLiteral("C_DianHua"),    QStringLiteral("C_JianYaoXuShu"), QStringLiteral("C_ZiXunJiLu1"),
                               QStringLiteral("C_ZiXunJiLu2"), QStringLiteral("C_ZiXunJiLu3"),   QStringLiteral("C_ZiXunJiLu4"),
                               QStringLiteral("C_FuLu1"),      QStringLiteral("D_RiQi")};
    return c;
}

QString newJobKey()
{
    QRandomGenerator *g = QRandomGenerator::system();
    return QStringLiteral("%1%2").arg(g->generate64(), 16, 16, QLatin1Char('0')).arg(g->generate64(), 16, 16, QLatin1Char('0'));
}

void clear(Connection &c)
{
    c.exec(QStringLiteral("DELETE FROM %1").arg(tbl::TempRecord));
}

void append(Connection &c, const Fields &f, const QString &jobKey)
{
    checkColumns(f, columns());
    Fields row = f;
    row.insert(kJobColumn, jobKey.isEmpty() ? QVariant() : QVariant(jobKey));
    insertFields(c, tbl::TempRecord, row, QStringList(columns()) << kJobColumn, QStringLiteral("RowKey"),
                 {{kTimeColumn, nowText(c)}});
}

Rows all(Connection &c)
{
    return c.query(QStringLiteral("SELECT * FROM %1 ORDER BY RowKey").arg(tbl::TempRecord));
}

QStringList numbers(Connection &c, const QString &jobKey)
{
    // Plain texts: a batch list may hold thousands of numbers.
    Params p;
    const QString where = ofJob(jobKey, p);
    QStringList list;
    const Rows rows = c.query(QStringLiteral("SELECT I_BianBho FROM %1 WHERE %2 ORDER BY RowKey").arg(tbl::TempRecord, where), p);
    list.reserve(rows.size());
    for (const Row &r : rows)
        list << r.text(QStringLiteral("I_BianBho"));
    return list;
}

Row first(Connection &c, const QString &jobKey, bool *found)
{
    Params p;
    const QString where = ofJob(jobKey, p);
    return c.first(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY RowKey LIMIT 1").arg(tbl::TempRecord, where), p, found);
}

Row byNumber(Connection &c, const QString &jobKey, const QString &number, bool *found)
{
    Params p;
    const QString where = ofJob(jobKey, p);
    p << number;
    return c.first(
        QStringLiteral("SELECT * FROM %1 WHERE %2 AND I_BianBho = ? ORDER BY RowKey LIMIT 1").arg(tbl::TempRecord, where), p,
        found);
}

qint64 removeJob(Connection &c, const QString &jobKey)
{
    if (jobKey.isEmpty())
        return 0;
    return c.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(tbl::TempRecord, kJobColumn), {jobKey});
}

qint64 removeAbandoned(Connection &c)
{
    // The time texts sort as they read: "yyyy-mm-dd hh:nn:ss".
    return c.exec(QStringLiteral("DELETE FROM %1 WHERE %2 < %3").arg(tbl::TempRecord, kTimeColumn, dayAgoText(c)));
}

} // namespace velmo::TempRecordTable
