#pragma once
// Table 005: the counselling records. The list is ordered by the record
// number I_BianBho as text (ties by ID), and ID orders records by age.
#include "shared/tables/RowWriter.h"

namespace velmo::RecordTable
{

// The column names, one constant each; ID is the key.
namespace col
{
inline const QString ID = QStringLiteral("ID");
inline const QString I_BianBho = QStringLiteral("I_BianBho");
inline const QString C_MingCheng = QStringLiteral("C_MingCheng");
inline const QString I_LeibieID = QStringLiteral("I_LeibieID");
inline const QString C_LieBie = QStringLiteral("C_LieBie");
inline const QString C_ZiXunShi = QStringLiteral("C_ZiXunShi");
inline const QString C_XingMing = QStringLiteral("C_XingMing");
inline const QString C_XingBie = QStringLiteral("C_XingBie");
inline const QString I_NianLing = QStringLiteral("I_NianLing");
inline const QString C_XueLi = QStringLiteral("C_XueLi");
inline const QString C_ZhiYe = QStringLiteral("C_ZhiYe");
inline const QString C_DianHua = QStringLiteral("C_DianHua");
inline const QString C_JianYaoXuShu = QStringLiteral("C_JianYaoXuShu");
inline const QString C_ZiXunJiLu1 = QStringLiteral("C_ZiXunJiLu1");
inline const QString C_ZiXunJiLu2 = QStringLiteral("C_ZiXunJiLu2");
inline const QString C_ZiXunJiLu3 = QStringLiteral("C_ZiXunJiLu3");
inline const QString C_ZiXunJiLu4 = QStringLiteral("C_ZiXunJiLu4");
inline const QString C_FuLu1 = QStringLiteral("C_FuLu1");
inline const QString D_RiQi = QStringLiteral("D_RiQi");
inline const QString T_ShiJian = QStringLiteral("T_ShiJian");
inline const QString T_XiuGaiShiJian = QStringLiteral("T_XiuGaiShiJian");
// The account number of the record's owner; empty: nobody owns it yet.
inline const QString I_SuoYouZhe = QStringLiteral("I_SuoYouZhe");
} // namespace col

// The longest record number the boxes take: far beyond the ten characters of
// a proposed number, and well within what both engines' index on it holds.
constexpr int NumberMaxLength = 50;

const QStringList &columns(); // every writable column (not ID)
QString pageColumn(int page); // 1..4 -> "C_ZiXunJiLu1".."C_ZiXunJiLu4"
// Column -> how the audit log names it when it changes.
const QList<QPair<QString, QString>> &columnLabels();

// The records a list shows: all of them, search conditions joined by AND,
// or one category id. Values are always bound as parameters.
class Filter
{
  public:
    static Filter all() { return Filter(); }
    static Filter category(const QString &categoryId);
    // Adds "column contains text": the pattern "%text%", wildcards typed by the user keep their meaning.
    // On the columns of the search index (RecordIndex) the candidates come
    // from the index and are confirmed by the same pattern, so the rows are
    // exactly the pattern's (SQLite needs no confirming where the index's
    // phrase is the text itself: Chinese characters, digits); a text the
    // index cannot serve scans as before.
    Filter &contains(const QString &column, const QString &text);
    // Adds "the summary, a page or the appendix contains keyword" (letters
    // compared without case, "%" and "_" meaning themselves), found through
    // the keyword index and confirmed against the texts (on SQLite, unless
    // the phrase of its bigrams is the keyword itself).
    Filter &keyword(const QString &keyword);
    // The keyword of the filter, empty when it has none.
    QString keywordText() const { return m_keyword; }
    // Adds "column equals text".
    Filter &equals(const QString &column, const QString &text);
    bool isEmpty() const { return m_clauses.isEmpty(); }
    // How the rows are sifted: by the candidates of the search indexes; by
    // walking the list order and keeping the rows the indexes hold (SQLite,
    // when matches are many); or by walking it and checking each row by the
    // exact conditions alone (when they are most of the records).
    enum class Sift { Candidates, WalkIndexed, WalkExact };
    // "" or " WHERE ...", and its parameters.
    QString where(const Connection &c, Sift sift = Sift::Candidates) const;
    Params params(const Connection &c, Sift sift = Sift::Candidates) const;
    // Whether a condition goes through a search index.
    bool usesIndex() const;
    // Whether the index alone answers the filter: one condition that the
    // index proves (SQLite: a phrase of its words that is exactly the text;
    // PostgreSQL: a gram or keyword bigram that is the text itself, or grams
    // whose places prove it). Then counting needs no record.
    bool answeredByIndex(Engine e) const;
    // Then the statement counting the matches in the index, else empty.
    QString indexCountSql(const Connection &c) const;
    // The same filter with the grams of each "contains" condition put rarest
    // first, as PostgreSQL's n-gram index counts them: the candidates are
    // those of the rarest grams. (SQLite's word index orders its own.)
    Filter rarestFirst(Connection &c) const;

  private:
    enum class Kind { Like, Equals, Grams, Keyword };
    struct Clause {
        QString column;
        Kind kind;
        QStringList grams;   // Grams: asked of the index; Keyword: the bigram query (PostgreSQL's tsquery), when there is one
        bool confirm = true; // Grams, Keyword: the pattern is checked as well
        Params values;       // the pattern(s) or the value compared
        // Grams: the offsets of each gram in the text, and whether their
        // places in the index prove the condition (SearchGrams::Query).
        QList<QList<int>> offsets;
        bool provable = false;
        // Grams, Keyword on SQLite: the query of the word index, and whether
        // what it finds needs no pattern to confirm it.
        QString match;
        bool matchExact = false;
        // Keyword on PostgreSQL: the phrase of its bigrams where it proves the
        // keyword (SearchGrams::keywordTsPhrase()); the records whose bigrams
        // lack their places are read again.
        QString phrase;
        // Grams: three characters or more, which PostgreSQL's trigram index
        // serves through the pattern itself.
        bool trigrams = false;
    };
    void build(Engine e, Sift sift, QString *where, Params *params) const;
    // The condition of an indexed clause on SQLite.
    static void buildMatch(const Clause &cl, const QString &idIn, const QString &confirm, QStringList *parts, Params *p);
    static QString likeOf(Engine e, const QString &column);
    static QString provenRows(const Clause &cl);
    static QString unplacedRows();
    static QString phraseRows(Engine e);
    QList<Clause> m_clauses;
    QString m_keyword;
};

qint64 countAll(Connection &c);
qint64 count(Connection &c, const Filter &f);
// The rows of ranks rankHigh down to max(1, rankHigh - pageSize + 1), where
// ranks count the matching records by record number ascending from 1;
// returned highest rank first. `total` is the number of matching records (as
// counted for the list). Only those rows are read, and of them only the
// columns the list shows: ID, I_BianBho, C_XingMing, C_LieBie, D_RiQi and
// C_ZiXunShi.
Rows page(Connection &c, const Filter &f, qint64 total, qint64 rankHigh, qint64 pageSize);

// A row whose rank under a filter is known, because a page holding it was
// read since the records were last counted.
struct RankKey {
    qint64 rank = 0;
    QString number; // I_BianBho
    qint64 id = 0;
    bool hasNumber = false; // false for a record without a number: not usable as a start
};
// The key of a row of a page result.
RankKey rankKeyOf(const Row &row, qint64 rank);
// As above, but the database may start from a known row instead of an end of
// the order, so that the pages next to one already read cost no more than
// the first page. Falls back to counting from the ends when the rows found
// do not fill the page (the data changed since the count).
Rows page(Connection &c, const Filter &f, qint64 total, qint64 rankHigh, qint64 pageSize, const QList<RankKey> &known);

// The first page of the list (its highest ranks) without knowing how many
// records match: the list shows it while they are counted. The same rows
// page() returns for the first page once the total is known.
Rows firstPage(Connection &c, const Filter &f, qint64 pageSize);

// The statement text and parameters count() and page() run first, for tools
// that time the same statement on the bare engine.
struct Statement {
    QString sql;
    Params params;
};
Statement countStatement(const Connection &c, const Filter &f);
Statement pageStatement(Connection &c, const Filter &f, qint64 total, qint64 rankHigh, qint64 pageSize,
                        const QList<RankKey> &known = {});

Row byId(Connection &c, qint64 id, bool *found);
Row byNumber(Connection &c, const QString &number, bool *found); // the first with that number
// Only ID and I_SuoYouZhe of the first record with that number: what an
// access check needs of it, without its texts.
Row ownerByNumber(Connection &c, const QString &number, bool *found);
// One page column (1..4) of the first record with that number.
QString pageText(Connection &c, const QString &number, int page, bool *found);
qint64 countByDate(Connection &c, const QString &dateText);
bool numberExists(Connection &c, const QString &number);
bool isEmpty(Connection &c);
qint64 maxId(Connection &c); // 0 when empty
// The ID of the first record filed under the category id, 0 when none.
qint64 firstIdByCategory(Connection &c, const QString &categoryId);

qint64 insert(Connection &c, const Fields &f); // returns the new ID

// Record numbers are unique among stored records, whatever several desks do
// at the same moment. These two write in a transaction of their own, check
// the number (I_BianBho of `f`) again inside it, and answer a refusal of the
// database's unique index the same way as a number found taken: nothing is
// stored. Other failures throw DbError.
enum class NumberedWrite { Stored, NumberTaken };
// Both also write their audit entries in that transaction: created; or
// renumbered and modified (which fields and pages changed, compared with
// the stored row inside the transaction).
// A new record whose `f` names an owner (I_SuoYouZhe, the account creating
// it) belongs instead to the counsellor its C_ZiXunShi names, when exactly
// one active counsellor's account has that name (decided in the transaction).
NumberedWrite insertNumbered(Connection &c, const Fields &f, qint64 *id);
// A record with a valid signature (SignatureTable.h) is neither changed nor
// deleted: updateNumbered, update, setOwner and remove refuse it inside their
// transaction with a DbError (isSignedRecord(), the message to show), and
// the refusal is written to the audit log (SignedWriteRefused) once the
// transaction is rolled back, unless it was the caller's own.
// Gives a record to another account (empty: to nobody), with its audit entry.
void setOwner(Connection &c, qint64 id, const QString &owner);
NumberedWrite updateNumbered(Connection &c, qint64 id, const Fields &f);
// Appends many records that all fill the same columns, several rows per
// statement (bulk loads: imports, benchmarks). Run it inside a transaction.
void insertMany(Connection &c, const QStringList &cols, const QList<Params> &rows);
void update(Connection &c, qint64 id, const Fields &f);
// Writes the audit entry of the deletion (number and client name) with it.
qint64 remove(Connection &c, qint64 id);

// For the records of `ids`, a short piece of text around the first place
// where the summary, a page or the appendix contains `keyword` (ID -> text;
// records without it left out).
QHash<qint64, QString> keywordExcerpts(Connection &c, const QList<qint64> &ids, const QString &keyword);

} // namespace velmo::RecordTable
