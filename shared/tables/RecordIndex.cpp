#include "shared/tables/RecordIndex.h"

#include "shared/Schema.h"
#include "shared/tables/SearchGrams.h"

namespace velmo::RecordIndex
{

const QStringList &gramColumns()
{
    static const QStringList c{QStringLiteral("I_BianBho"), QStringLiteral("C_XingMing"), QStringLiteral("C_ZiXunShi"),
                               QStringLiteral("C_LieBie"), QStringLiteral("C_DianHua")};
    return c;
}

const QStringList &textColumns()
{
    static const QStringList c{QStringLiteral("C_JianYaoXuShu"), QStringLiteral("C_ZiXunJiLu1"), QStringLiteral("C_ZiXunJiLu2"),
                               QStringLiteral("C_ZiXunJiLu3"),   QStringLiteral("C_ZiXunJiLu4"), QStringLiteral("C_FuLu1")};
    return c;
}

bool hasGrams(const QString &column)
{
    return columnCode(column) > 0;
}

int columnCode(const QString &column)
{
    const QStringList &cols = gramColumns();
    for (qsizetype i = 0; i < cols.size(); ++i)
        if (cols.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return int(i) + 1;
    return 0;
}

QStringList createStatements(Engine e)
{
    // "IF NOT EXISTS" and the emptying below: a database that was created by
    // this version, then taken back by an older one, is indexed afresh.
    if (e == Engine::PostgreSQL)
        return {
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS %1 (Col SMALLINT NOT NULL, Gram TEXT COLLATE \"C\" NOT NULL, ID INTEGER NOT NULL,"
                " PRIMARY KEY (Col, Gram, ID))")
                .arg(tbl::RecordGram),
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (ID INTEGER PRIMARY KEY, Words TSVECTOR NOT NULL)")
                .arg(tbl::RecordText),
            QStringLiteral("CREATE INDEX IF NOT EXISTS IdxRecordTextWords ON %1 USING GIN (Words)").arg(tbl::RecordText),
            QStringLiteral("DELETE FROM %1").arg(tbl::RecordGram),
            QStringLiteral("DELETE FROM %1").arg(tbl::RecordText),
        };
    return {
        // Without a rowid the key is the table: a gram's records lie side by side.
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Col INTEGER NOT NULL, Gram TEXT NOT NULL, ID INTEGER NOT NULL,"
                       " PRIMARY KEY (Col, Gram, ID)) WITHOUT ROWID")
            .arg(tbl::RecordGram),
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts4(Words)").arg(tbl::RecordText),
        QStringLiteral("DELETE FROM %1").arg(tbl::RecordGram),
        QStringLiteral("DELETE FROM %1").arg(tbl::RecordText),
    };
}

Fields indexedValues(Connection &c, qint64 id)
{
    const QStringList cols = gramColumns() + textColumns();
    bool found = false;
    const Row r =
        c.first(QStringLiteral("SELECT %1 FROM %2 WHERE ID = ?").arg(cols.join(QLatin1String(", ")), tbl::Record), {id}, &found);
    Fields out;
    if (found)
        for (const QString &col : cols)
            out.insert(col, r.value(col));
    return out;
}

namespace
{

QVariant valueOf(const Fields &f, const QString &column)
{
    for (auto it = f.constBegin(); it != f.constEnd(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return it.value();
    return QVariant();
}

bool holds(const Fields &f, const QString &column)
{
    for (auto it = f.constBegin(); it != f.constEnd(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

struct GramRow {
    int col;
    QString gram;
    qint64 id;
};

// SQLite of this vintage binds at most 999 parameters per statement.
void insertGrams(Connection &c, const QList<GramRow> &rows)
{
    constexpr qsizetype perStatement = 333;
    const QString head = QStringLiteral("INSERT INTO %1 (Col, Gram, ID) VALUES ").arg(tbl::RecordGram);
    for (qsizetype from = 0; from < rows.size(); from += perStatement) {
        const qsizetype n = qMin(perStatement, rows.size() - from);
        Params p;
        p.reserve(n * 3);
        for (qsizetype i = 0; i < n; ++i) {
            const GramRow &r = rows.at(from + i);
            p << r.col << r.gram << r.id;
        }
        c.exec(head + QStringList(n, QStringLiteral("(?, ?, ?)")).join(QLatin1String(", ")), p);
    }
}

void deleteGrams(Connection &c, const QList<GramRow> &rows)
{
    for (const GramRow &r : rows)
        c.exec(QStringLiteral("DELETE FROM %1 WHERE Col = ? AND Gram = ? AND ID = ?").arg(tbl::RecordGram),
               {r.col, r.gram, r.id});
}

QString bigramsOf(const Fields &f)
{
    QStringList texts;
    for (const QString &col : textColumns())
        texts << valueOf(f, col).toString();
    return SearchGrams::textBigrams(texts);
}

void insertText(Connection &c, qint64 id, const QString &words)
{
    if (c.engine() == Engine::PostgreSQL)
        c.exec(QStringLiteral("INSERT INTO %1 (ID, Words) VALUES (?, to_tsvector('simple', ?))").arg(tbl::RecordText),
               {id, words});
    else
        c.exec(QStringLiteral("INSERT INTO %1 (docid, Words) VALUES (?, ?)").arg(tbl::RecordText), {id, words});
}

void deleteText(Connection &c, qint64 id)
{
    const QString key = c.engine() == Engine::PostgreSQL ? QStringLiteral("ID") : QStringLiteral("docid");
    c.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(tbl::RecordText, key), {id});
}

} // namespace

void apply(Connection &c, qint64 id, const Fields &before, const Fields &after, bool removed)
{
    QList<GramRow> gone, added;
    for (const QString &col : gramColumns()) {
        if (!removed && !holds(after, col))
            continue;
        const int code = columnCode(col);
        const QSet<QString> was = SearchGrams::fieldGrams(valueOf(before, col).toString());
        const QSet<QString> now = removed ? QSet<QString>() : SearchGrams::fieldGrams(valueOf(after, col).toString());
        for (const QString &g : was)
            if (!now.contains(g))
                gone << GramRow{code, g, id};
        for (const QString &g : now)
            if (!was.contains(g))
                added << GramRow{code, g, id};
    }
    deleteGrams(c, gone);
    insertGrams(c, added);

    bool textsTouched = removed || before.isEmpty();
    for (const QString &col : textColumns())
        textsTouched = textsTouched || holds(after, col);
    if (!textsTouched)
        return;
    if (!before.isEmpty())
        deleteText(c, id);
    if (removed)
        return;
    Fields texts;
    for (const QString &col : textColumns())
        texts.insert(col, holds(after, col) ? valueOf(after, col) : valueOf(before, col));
    insertText(c, id, bigramsOf(texts));
}

void build(Connection &c, qint64 fromId, const Progress &progress)
{
    const qint64 total = c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID > ?").arg(tbl::Record), {fromId});
    const QStringList cols = gramColumns() + textColumns();
    const QString sql = QStringLiteral("SELECT ID, %1 FROM %2 WHERE ID > ? ORDER BY ID LIMIT 2000")
                            .arg(cols.join(QLatin1String(", ")), tbl::Record);
    qint64 done = 0, last = fromId;
    if (progress)
        progress(0, total);
    for (;;) {
        const Rows rows = c.query(sql, {last});
        if (rows.isEmpty())
            break;
        QList<GramRow> grams;
        for (const Row &r : rows) {
            const qint64 id = r.integer(QStringLiteral("ID"));
            Fields f;
            for (const QString &col : cols)
                f.insert(col, r.value(col));
            for (const QString &col : gramColumns())
                for (const QString &g : SearchGrams::fieldGrams(f.value(col).toString()))
                    grams << GramRow{columnCode(col), g, id};
            insertText(c, id, bigramsOf(f));
            last = id;
        }
        insertGrams(c, grams);
        done += rows.size();
        if (progress)
            progress(done, total);
    }
}

} // namespace velmo::RecordIndex
