#pragma once
// The pieces of text the search indexes hold. On PostgreSQL the short fields
// (number, name, counsellor, category, phone) are cut into n-grams for
// searches of one or two characters: every Chinese character alone and every
// pair of neighbours (longer searches go through the server's trigram
// index). SQLite's word lists hold the short fields' Chinese characters one
// by one and their runs of Latin letters and digits as trigrams, case-folded.
// Record texts are cut into character bigrams (a one-character word is kept
// whole). Everything else (blanks, punctuation, emoji, other scripts) only
// separates runs.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::SearchGrams
{

// Where grams stand in a short field: bit i of a gram's mask says that it
// starts at code point i. Fields longer than the mask has bits get no masks.
constexpr int kMaskBits = 62;
constexpr qint64 kNoMask = -1;
// The distinct grams of a stored short field and their masks (kNoMask: not
// known): its Chinese characters and their pairs.
QHash<QString, qint64> fieldGrams(const QString &value);

// What a "contains" search for `text` (the text between the two "%") may ask
// the index (PostgreSQL asks it for one or two characters only). `grams` are all present in every value that contains `text` as
// the LIKE/ILIKE comparison reads it; `exact` says that holding them is the
// same as containing `text`, so no value needs reading again. Not
// `servable` when the index cannot narrow the search down: typed wildcards,
// or no run long enough to give a gram.
// `provable`: the text is a run of Chinese characters or of digits, so that
// a field holding each gram at its offsets (plus one place) contains it.
struct Query {
    bool servable = false;
    bool exact = false;
    bool provable = false;
    QStringList grams;
    QList<QList<int>> offsets; // of each gram in the text
};
Query containsQuery(const QString &text);

// PostgreSQL's keyword index: the record texts' bigrams as a tsvector, in its
// text form, each bigram at its places (a one-character word whole), one
// place left empty after every run, so that neighbouring places are
// neighbouring characters of one text. `placed`: every place is kept. The
// server keeps places up to 16383, and 256 of one word: a record beyond that
// gets its bigrams without places, and a phrase must be read again from its texts.
struct TextVector {
    QString text;
    bool placed = true;
};
TextVector textVector(const QStringList &texts);
// The bigrams a keyword must find, as a tsquery's text form joined by "&";
// empty when the keyword has no run of two or more characters.
QString keywordTsQuery(const QString &keyword);
// When the keyword is a run of Chinese characters or of ASCII digits, two or
// more, as typed: its bigrams in order joined by "<->", a tsquery's text form
// that finds exactly the placed records whose texts contain it. Else empty.
QString keywordTsPhrase(const QString &keyword);

// Whether the keyword is two Chinese characters and nothing else: then the
// records holding its one bigram are exactly the records containing it.
bool keywordIsGram(const QString &keyword);

// SQLite's word index holds every record as one list of words, each at
// its place, so that a phrase of neighbouring words is a run of neighbouring
// characters: the short fields' Chinese characters one by one and their runs
// of Latin letters and digits as trigrams (each word led by its field's two
// letters, "ga".."ge" in the order of the fields given), then the texts as
// bigrams (one-character words whole). A word no search asks for stands
// between runs, so that no phrase reaches from one run into the next.
QString recordWords(const QStringList &fields, const QStringList &texts);
// The same from UTF-8 to UTF-8, without a QString on the way: SQLite works
// the words out of a record on every write of it, twice for a change.
std::string recordWordsUtf8(const std::vector<std::string_view> &fields, const std::vector<std::string_view> &texts);

// A full-text query of that index. `servable`: the index narrows the search
// down; `exact`: the records it finds are exactly the records that contain
// the text (a run of Chinese characters or of ASCII digits, read as typed).
struct Phrase {
    bool servable = false;
    bool exact = false;
    QString match;
};
// "Contains" on the short field of code `field` (1.. in the order given to recordWords()).
Phrase containsPhrase(int field, const QString &text);
// The keyword in the texts.
Phrase keywordPhrase(const QString &keyword);

// A short piece of `text` around the first place it contains `keyword`
// (letters compared without case), "…" marking cut ends; empty when absent.
QString excerpt(const QString &text, const QString &keyword, int around = 20);

} // namespace velmo::SearchGrams
