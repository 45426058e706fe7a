/*
 * Stores and reads the rows a client leaves for the generator, each tagged with a job key, an
 * optional account and a write time taken from the server's clock. Every read and every removal of
 * one job narrows its rows through ofJob() and orders them by RowKey, so rows come back in the
 * order they were appended. clear() and removeAbandoned() work across all jobs; removeAbandoned()
 * deletes any row written more than a day before the database's own time.
 */
#include "shared/tables/TempRecordTable.h"

#include "shared/Schema.h"

#include <QRandomGenerator>

namespace velmo::TempRecordTable
{
namespace
{

const QString kJobColumn = col::I_RenWuID;
const QString kTimeColumn = col::T_ShiJian;

// The condition naming a job's rows, and its parameters.
QString ofJob(const QString &jobKey, Params &p)
{
    // Rows appended without a key store NULL, and NULL never equals "?", so the empty key has to
    // match with IS NULL.
    if (jobKey.isEmpty())
        return kJobColumn + QStringLiteral(" IS NULL");
    // The key is added to p before any other parameter, so callers append theirs afterwards, as
    // byNumber() does.
    p << jobKey;
    return kJobColumn + QStringLiteral(" = ?");
}

// Row times come from the database's clock, not the desk's: a desk whose
// clock is wrong must not make another desk's fresh rows look abandoned.
QString nowText(const Connection &c)
{
    // Returns an SQL expression rather than a value; the server evaluates it when the row is
    // inserted.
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
    static const QStringList c{col::I_BianBho,      col::C_MingCheng,  col::C_LieBie,     col::C_ZiXunShi,   col::C_XingMing,
                               col::C_XingBie,      col::I_NianLing,   col::C_XueLi,      col::C_ZhiYe,      col::C_DianHua,
                               col::C_JianYaoXuShu, col::C_ZiXunJiLu1, col::C_ZiXunJiLu2, col::C_ZiXunJiLu3, col::C_ZiXunJiLu4,
                               col::C_FuLu1,        col::D_RiQi};
    return c;
}

QString newJobKey()
{
    QRandomGenerator *g = QRandomGenerator::system();
    // Each 64-bit value is padded to 16 hex digits, so 0xab becomes "00000000000000ab". Together
    // the two values always make 32 characters.
    return QStringLiteral("%1%2").arg(g->generate64(), 16, 16, QLatin1Char('0')).arg(g->generate64(), 16, 16, QLatin1Char('0'));
}

void clear(Connection &c)
{
    c.exec(QStringLiteral("DELETE FROM %1").arg(tbl::TempRecord));
}

void append(Connection &c, const Fields &f, const QString &jobKey, const QString &account)
{
    checkColumns(f, columns());
    Fields row = f;
    // An empty key is stored as NULL, which is the value ofJob() looks for.
    row.insert(kJobColumn, jobKey.isEmpty() ? QVariant() : QVariant(jobKey));
    if (!account.isEmpty())
        row.insert(col::I_YuanGongID, account);
    // The allowed columns are the copy columns plus the job and the account. The time column is
    // filled from the server-side expression rather than from a bound value.
    insertFields(c, tbl::TempRecord, row, QStringList(columns()) << kJobColumn << col::I_YuanGongID, col::RowKey,
                 {{kTimeColumn, nowText(c)}});
}

Rows all(Connection &c)
{
    // Returns the rows of every job, including those written without a key.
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
        list << r.text(col::I_BianBho);
    return list;
}

QList<Entry> entries(Connection &c, const QString &jobKey)
{
    Params p;
    const QString where = ofJob(jobKey, p);
    QList<Entry> list;
    const Rows rows = c.query(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 ORDER BY RowKey")
                                  .arg(col::I_BianBho, col::I_YuanGongID, tbl::TempRecord, where),
                              p);
    list.reserve(rows.size());
    for (const Row &r : rows)
        list.append({r.text(col::I_BianBho), r.text(col::I_YuanGongID)});
    return list;
}

Row first(Connection &c, const QString &jobKey, bool *found)
{
    Params p;
    const QString where = ofJob(jobKey, p);
    return c.first(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY RowKey LIMIT 1").arg(tbl::TempRecord, where), p, found);
}

QString accountOfJob(Connection *c, const QString &jobKey) noexcept
{
    // The function must not throw: a null connection and any exception both give an empty account,
    // and only a std::exception gets a warning logged.
    if (!c)
        return {};
    try {
        bool found = false;
        const Row r = first(*c, jobKey, &found);
        // Blanks around the stored account are trimmed, so an account made only of blanks reads as
        // none.
        return found ? r.text(col::I_YuanGongID).trimmed() : QString();
    } catch (const std::exception &e) {
        qWarning("The account of job %s cannot be read: %s", qPrintable(jobKey), e.what());
    } catch (...) {
    }
    return {};
}

Row byNumber(Connection &c, const QString &jobKey, const QString &number, bool *found)
{
    Params p;
    const QString where = ofJob(jobKey, p);
    // The number's parameter follows the job key's parameter, matching their order in the WHERE
    // clause.
    p << number;
    return c.first(
        QStringLiteral("SELECT * FROM %1 WHERE %2 AND I_BianBho = ? ORDER BY RowKey LIMIT 1").arg(tbl::TempRecord, where), p,
        found);
}

qint64 removeJob(Connection &c, const QString &jobKey)
{
    // With an empty key nothing is deleted and 0 is returned, so rows without a key are left in
    // place.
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
