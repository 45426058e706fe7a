#include "shared/tables/RecordIndex.h"

#include "shared/Schema.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/SearchGrams.h"

#include <algorithm>
#include <tuple>

namespace velmo::RecordIndex
{

const QStringList &gramColumns()
{
    static const QStringList c{RecordTable::col::I_BianBho, RecordTable::col::C_XingMing, RecordTable::col::C_ZiXunShi,
                               RecordTable::col::C_LieBie, RecordTable::col::C_DianHua};
    return c;
}

const QStringList &textColumns()
{
    static const QStringList c{RecordTable::col::C_JianYaoXuShu, RecordTable::col::C_ZiXunJiLu1, RecordTable::col::C_ZiXunJiLu2,
                               RecordTable::col::C_ZiXunJiLu3,   RecordTable::col::C_ZiXunJiLu4, RecordTable::col::C_FuLu1};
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
    // Made afresh: a database that was created by this version, then taken
    // back by an older one, is indexed anew.
    if (e == Engine::PostgreSQL)
        return {
            QStringLiteral("DROP TABLE IF EXISTS %1").arg(tbl::RecordGram),
            QStringLiteral("CREATE TABLE %1 (Col SMALLINT NOT NULL, Gram TEXT COLLATE \"C\" NOT NULL, ID INTEGER NOT NULL,"
                           " Pos BIGINT, PRIMARY KEY (Col, Gram, ID))")
                .arg(tbl::RecordGram),
            QStringLiteral("DROP TABLE IF EXISTS %1").arg(tbl::RecordText),
            // Placed: Words holds every bigram at its places (SearchGrams::textVector()).
            QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY, Words TSVECTOR NOT NULL, Placed BOOLEAN NOT NULL)")
                .arg(tbl::RecordText),
            QStringLiteral("CREATE INDEX IdxRecordTextWords ON %1 USING GIN (Words)").arg(tbl::RecordText),
        };
    const QStringList cols = gramColumns() + textColumns();
    return {
        QStringLiteral("DROP TABLE IF EXISTS %1").arg(tbl::RecordGram),
        QStringLiteral("DROP TABLE IF EXISTS %1").arg(tbl::RecordText),
        QStringLiteral("DROP VIEW IF EXISTS %1Source").arg(tbl::RecordText),
        // The word lists only: the words are worked out from the record
        // whenever the index needs them (velmo_words of the connection).
        QStringLiteral("CREATE VIEW %1Source AS SELECT ID AS rowid, velmo_words(%2, %3) AS Words FROM %4")
            .arg(tbl::RecordText)
            .arg(gramColumns().size())
            .arg(cols.join(QLatin1String(", ")), tbl::Record),
        // matchinfo=fts3: no table of document sizes, which only ranking would read.
        QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts4(content=\"%1Source\", matchinfo=fts3, Words)").arg(tbl::RecordText),
    };
}

QStringList trigramStatements()
{
    QStringList out;
    for (const QString &col : gramColumns())
        out << QStringLiteral("CREATE INDEX IF NOT EXISTS IdxTrgm%1 ON %2 USING GIN (%1 gin_trgm_ops)").arg(col, tbl::Record);
    return out;
}

Fields indexedValues(Connection &c, qint64 id)
{
    const QStringList cols = gramColumns() + textColumns();
    bool found = false;
    const Row r =
        c.first(QStringLiteral("SELECT %1 FROM %2 WHERE ID = ?").arg(cols.join(QLatin1String(", ")), tbl::Record), {id}, &found);
    return found ? indexedValues(r) : Fields();
}

Fields indexedValues(const Row &stored)
{
    Fields out;
    if (stored.size() > 0)
        for (const QString &col : gramColumns() + textColumns())
            out.insert(col, stored.value(col));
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
    qint64 mask; // SearchGrams::kNoMask: stored as NULL
};

QVariant maskValue(qint64 mask)
{
    return mask == SearchGrams::kNoMask ? QVariant(QMetaType::fromType<qint64>()) : QVariant(mask);
}

// SQLite of this vintage binds at most 999 parameters per statement.
void insertGrams(Connection &c, const QList<GramRow> &rows)
{
    constexpr qsizetype perStatement = 249;
    const QString head = QStringLiteral("INSERT INTO %1 (Col, Gram, ID, Pos) VALUES ").arg(tbl::RecordGram);
    for (qsizetype from = 0; from < rows.size(); from += perStatement) {
        const qsizetype n = qMin(perStatement, rows.size() - from);
        Params p;
        p.reserve(n * 4);
        for (qsizetype i = 0; i < n; ++i) {
            const GramRow &r = rows.at(from + i);
            p << r.col << r.gram << r.id << maskValue(r.mask);
        }
        c.exec(head + QStringList(n, QStringLiteral("(?, ?, ?, ?)")).join(QLatin1String(", ")), p);
    }
}

void deleteGrams(Connection &c, const QList<GramRow> &rows)
{
    for (const GramRow &r : rows)
        c.exec(QStringLiteral("DELETE FROM %1 WHERE Col = ? AND Gram = ? AND ID = ?").arg(tbl::RecordGram),
               {r.col, r.gram, r.id});
}

SearchGrams::TextVector bigramsOf(const Fields &f)
{
    QStringList texts;
    for (const QString &col : textColumns())
        texts << valueOf(f, col).toString();
    return SearchGrams::textVector(texts);
}

// Record ID -> its texts as bigrams (PostgreSQL only).
using TextRows = QList<QPair<qint64, SearchGrams::TextVector>>;

void insertTexts(Connection &c, const TextRows &rows)
{
    // The vector in its text form, read as it is: no parser of the server
    // splits a bigram or moves a place.
    const QString head = QStringLiteral("INSERT INTO %1 (ID, Words, Placed) VALUES ").arg(tbl::RecordText);
    const QString one = QStringLiteral("(?, CAST(? AS TSVECTOR), ?)");
    constexpr qsizetype perStatement = 100;
    for (qsizetype from = 0; from < rows.size(); from += perStatement) {
        const qsizetype n = qMin(perStatement, rows.size() - from);
        Params p;
        for (qsizetype i = 0; i < n; ++i)
            p << rows.at(from + i).first << rows.at(from + i).second.text << rows.at(from + i).second.placed;
        c.exec(head + QStringList(n, one).join(QLatin1String(", ")), p);
    }
}

// SQLite: the records above fromId up to toId, read through the view.
void insertTextRange(Connection &c, qint64 fromId, qint64 toId)
{
    c.exec(QStringLiteral("INSERT INTO %1 (docid, Words) SELECT rowid, Words FROM %1Source WHERE rowid > ? AND rowid <= ?")
               .arg(tbl::RecordText),
           {fromId, toId});
}

void deleteText(Connection &c, qint64 id)
{
    const QString key = c.engine() == Engine::PostgreSQL ? QStringLiteral("ID") : QStringLiteral("docid");
    c.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(tbl::RecordText, key), {id});
}

} // namespace

namespace
{

// Whether the write gives one of the columns another text (a missing value
// and an empty one give the same words).
bool changesAny(const Fields &before, const Fields &after, const QStringList &columns)
{
    for (const QString &col : columns)
        if (holds(after, col) && valueOf(after, col).toString() != valueOf(before, col).toString())
            return true;
    return false;
}

// Whether the write changes what the word lists hold: the texts (and, on
// SQLite, where one list holds the whole record, the short fields too). The
// editors save every field: a save that changes none of these leaves the
// index alone.
bool wordsTouched(const Connection &c, const Fields &before, const Fields &after, bool removed)
{
    return removed || before.isEmpty() || changesAny(before, after, textColumns()) ||
           (c.engine() == Engine::SQLite && changesAny(before, after, gramColumns()));
}

} // namespace

void beforeWrite(Connection &c, qint64 id, const Fields &before, const Fields &after, bool removed)
{
    // SQLite's word lists are taken off with the record still in the row.
    if (!before.isEmpty() && wordsTouched(c, before, after, removed))
        deleteText(c, id);
}

void apply(Connection &c, qint64 id, const Fields &before, const Fields &after, bool removed)
{
    if (c.engine() == Engine::SQLite) {
        if (!removed && wordsTouched(c, before, after, removed))
            insertTextRange(c, id - 1, id);
        return;
    }
    QList<GramRow> gone, added;
    for (const QString &col : gramColumns()) {
        if (!removed && !holds(after, col))
            continue;
        const int code = columnCode(col);
        using Grams = QHash<QString, qint64>;
        const Grams was = SearchGrams::fieldGrams(valueOf(before, col).toString());
        const Grams now = removed ? Grams() : SearchGrams::fieldGrams(valueOf(after, col).toString());
        // A gram that moved is taken off and stored again at its new places.
        for (auto it = was.constBegin(); it != was.constEnd(); ++it)
            if (now.value(it.key(), 0) != it.value())
                gone << GramRow{code, it.key(), id, it.value()};
        for (auto it = now.constBegin(); it != now.constEnd(); ++it)
            if (was.value(it.key(), 0) != it.value())
                added << GramRow{code, it.key(), id, it.value()};
    }
    deleteGrams(c, gone);
    insertGrams(c, added);

    if (removed || !wordsTouched(c, before, after, removed))
        return;
    Fields texts;
    for (const QString &col : textColumns())
        texts.insert(col, holds(after, col) ? valueOf(after, col) : valueOf(before, col));
    insertTexts(c, {{id, bigramsOf(texts)}});
}

namespace
{

constexpr int kBuiltLevel = 8;

// SQLite: the word lists of every record, read through the view, in batches
// of consecutive IDs.
void buildWords(Connection &c, qint64 fromId, const Progress &progress)
{
    const qint64 total = c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID > ?").arg(tbl::Record), {fromId});
    const QString batchEnd =
        QStringLiteral("SELECT MAX(ID) FROM (SELECT ID FROM %1 WHERE ID > ? ORDER BY ID LIMIT 20000) AS b").arg(tbl::Record);
    const QString batchSize = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID > ? AND ID <= ?").arg(tbl::Record);
    qint64 done = 0, last = fromId;
    if (progress)
        progress(0, total);
    for (;;) {
        const qint64 end = c.scalar(batchEnd, {last});
        if (end <= last)
            break;
        insertTextRange(c, last, end);
        done += c.scalar(batchSize, {last, end});
        last = end;
        if (progress)
            progress(done, total);
    }
    // FTS4 merges the sixteen runs of word lists on one level into one run
    // of the next level up, within the write that adds the sixteenth. A build
    // leaves its large runs on the lowest levels, so a few hundred saves
    // later one of them would merge the whole index (seconds at 100,000
    // records, a minute at a million). Moved up by kBuiltLevel in their order
    // (a higher level is older), they stay where no single save's run can
    // reach (16^kBuiltLevel saves). Only while no build's runs are up there.
    const QString segments = tbl::RecordText + QStringLiteral("_segdir");
    if (c.scalar(QStringLiteral("SELECT COALESCE(MAX(level), 0) FROM %1").arg(segments)) < kBuiltLevel) {
        // By way of negative levels, so that no two runs ever share a place.
        c.exec(QStringLiteral("UPDATE %1 SET level = -1 - level").arg(segments));
        c.exec(QStringLiteral("UPDATE %1 SET level = ? - 1 - level").arg(segments), {kBuiltLevel});
    }
}

} // namespace

void build(Connection &c, qint64 fromId, const Progress &progress)
{
    if (c.engine() == Engine::SQLite) {
        buildWords(c, fromId, progress);
        return;
    }
    // The grams arrive in no order of the gram table's key: large batches, each sorted.
    const qint64 total = c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID > ?").arg(tbl::Record), {fromId});
    const QStringList cols = gramColumns() + textColumns();
    const QString sql = QStringLiteral("SELECT ID, %1 FROM %2 WHERE ID > ? ORDER BY ID LIMIT 20000")
                            .arg(cols.join(QLatin1String(", ")), tbl::Record);
    qint64 done = 0, last = fromId;
    if (progress)
        progress(0, total);
    for (;;) {
        const Rows rows = c.query(sql, {last});
        if (rows.isEmpty())
            break;
        QList<GramRow> grams;
        TextRows texts;
        for (const Row &r : rows) {
            const qint64 id = r.integer(RecordTable::col::ID);
            Fields f;
            for (const QString &col : cols)
                f.insert(col, r.value(col));
            for (const QString &col : gramColumns()) {
                const QHash<QString, qint64> gs = SearchGrams::fieldGrams(f.value(col).toString());
                for (auto it = gs.constBegin(); it != gs.constEnd(); ++it)
                    grams << GramRow{columnCode(col), it.key(), id, it.value()};
            }
            texts << qMakePair(id, bigramsOf(f));
            last = id;
        }
        std::sort(grams.begin(), grams.end(), [](const GramRow &a, const GramRow &b) {
            return std::tie(a.col, a.gram, a.id) < std::tie(b.col, b.gram, b.id);
        });
        insertGrams(c, grams);
        insertTexts(c, texts);
        done += rows.size();
        if (progress)
            progress(done, total);
    }
}

namespace
{

// The highest record at or below `id` that the index holds (0: none),
// found from the top down. SQLite's external-content word index keeps its
// record numbers only inside its word lists: a record is held when the
// first of its own words finds it. A record without words is passed over.
qint64 highestIndexed(Connection &c, qint64 top)
{
    if (c.engine() == Engine::PostgreSQL)
        return c.scalar(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM %1 WHERE ID <= ?").arg(tbl::RecordText), {top});
    const QString next =
        QStringLiteral("SELECT rowid, Words FROM %1Source WHERE rowid <= ? ORDER BY rowid DESC LIMIT 1").arg(tbl::RecordText);
    const QString held = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %1 MATCH ? AND docid = ?").arg(tbl::RecordText);
    for (qint64 at = top;;) {
        const Rows rows = c.query(next, {at});
        if (rows.isEmpty())
            return 0;
        const qint64 id = rows.first().at(0).toLongLong();
        QString word = rows.first().at(1).toString().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        word.remove(QLatin1Char('"'));
        if (!word.isEmpty() && c.scalar(held, {QStringLiteral("\"%1\"").arg(word), id}) > 0)
            return id;
        at = id - 1;
    }
}

} // namespace

qint64 catchUp(Connection &c, const Progress &progress)
{
    const QString topSql = QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM %1").arg(tbl::Record);
    const QString countSql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID > ?").arg(tbl::Record);
    // A look first, without holding anything: nearly always all is there.
    const qint64 top = c.scalar(topSql);
    if (top == 0 || highestIndexed(c, top) == top)
        return 0;
    Transaction tx(c);
    // Again inside the writing transaction: another desk may have caught up
    // meanwhile, and no save can slip in between the look and the build.
    if (c.engine() == Engine::PostgreSQL)
        c.exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(tbl::RecordText));
    const qint64 held = highestIndexed(c, c.scalar(topSql));
    const qint64 missing = c.scalar(countSql, {held});
    if (missing > 0)
        build(c, held, progress);
    tx.commit();
    return missing;
}

} // namespace velmo::RecordIndex
