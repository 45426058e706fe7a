#pragma once
// The search conditions of the record list (table 005): how a search by
// name, number, counsellor, category, sex, age, date or keyword becomes the
// WHERE clause of the list's statements.
#include "shared/Db.h"

#include <QStringList>

namespace velmo::RecordTable
{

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
    // CandidatesSorted: the keyword's candidates read first and then put in
    // order, whatever the server would plan. PostgreSQL's planner walks the
    // order for a keyword it takes for common, checking each record's bigrams
    // by their row, which costs it far more than it reckons when they are rare.
    enum class Sift { Candidates, WalkIndexed, WalkExact, CandidatesSorted };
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
    static void buildGrams(Engine e, const Clause &cl, bool indexed, const QString &idIn, QStringList *parts, Params *p);
    static void buildKeyword(Engine e, Sift sift, const Clause &cl, bool indexed, const QString &idIn, QStringList *parts,
                             Params *p);
    // The condition of an indexed clause on SQLite.
    static void buildMatch(const Clause &cl, const QString &idIn, const QString &confirm, QStringList *parts, Params *p);
    static QString likeOf(Engine e, const QString &column);
    static QString provenRows(const Clause &cl);
    static QString unplacedRows();
    static QString phraseRows(Engine e);
    QList<Clause> m_clauses;
    QString m_keyword;
};

} // namespace velmo::RecordTable
