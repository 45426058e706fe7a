#pragma once
// The pieces of text the search indexes hold. Short fields (number, name,
// counsellor, category, phone) are cut into n-grams: every Chinese character
// alone, every pair and every triple of neighbours, and runs of Latin letters and digits
// into trigrams, case-folded. Record texts are cut into character bigrams
// (a one-character word is kept whole). Everything else (blanks,
// punctuation, emoji, other scripts) only separates runs.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace velmo::SearchGrams
{

// Where grams stand in a short field: bit i of a gram's mask says that it
// starts at code point i. Fields longer than the mask has bits get no masks.
constexpr int kMaskBits = 62;
constexpr qint64 kNoMask = -1;
// The distinct grams of a stored short field and their masks (kNoMask: not known).
QHash<QString, qint64> fieldGrams(const QString &value);

// What a "contains" search for `text` (the text between the two "%") may ask
// the index. `grams` are all present in every value that contains `text` as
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

// The record texts as the keyword index stores them: bigrams joined by blanks.
QString textBigrams(const QStringList &texts);
// The bigrams a keyword must find, each in double quotes, joined by blanks;
// empty when the keyword has no run of two or more characters.
QString keywordQuery(const QString &keyword);

// Whether the keyword is two Chinese characters and nothing else: then the
// records holding its one bigram are exactly the records containing it.
bool keywordIsGram(const QString &keyword);

// A short piece of `text` around the first place it contains `keyword`
// (letters compared without case), "…" marking cut ends; empty when absent.
QString excerpt(const QString &text, const QString &keyword, int around = 20);

} // namespace velmo::SearchGrams
