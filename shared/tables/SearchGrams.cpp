#include "shared/tables/SearchGrams.h"

#include <QChar>

namespace velmo::SearchGrams
{
namespace
{

enum class Kind { Other, Han, Latin, Letter };

// One character of a text, folded the way the engines' case-insensitive
// comparisons fold it (a letter whose lower case is a Latin letter counts as
// that letter, as PostgreSQL's ILIKE reads it).
struct Unit {
    Kind kind = Kind::Other;
    QString text;
};

QList<Unit> units(const QString &s)
{
    QList<Unit> out;
    for (qsizetype i = 0; i < s.size();) {
        char32_t cp = s.at(i).unicode();
        qsizetype len = 1;
        if (QChar::isHighSurrogate(cp) && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
            len = 2;
        }
        i += len;
        const char32_t low = QChar::toLower(cp);
        Unit u;
        if (QChar::script(cp) == QChar::Script_Han && QChar::isLetterOrNumber(cp))
            u.kind = Kind::Han;
        else if ((low >= U'a' && low <= U'z') || (low >= U'0' && low <= U'9'))
            u.kind = Kind::Latin;
        else if (QChar::isLetterOrNumber(cp))
            u.kind = Kind::Letter;
        if (u.kind != Kind::Other)
            u.text = QString::fromUcs4(&low, 1);
        out << u;
    }
    return out;
}

// Maximal runs of one kind.
struct Run {
    Kind kind;
    QStringList chars;
};

QList<Run> runs(const QString &s, bool lettersJoin)
{
    QList<Run> out;
    for (const Unit &u : units(s)) {
        Kind k = u.kind;
        if (lettersJoin && k != Kind::Other)
            k = Kind::Letter; // record texts: every letter or digit belongs to the word
        if (k == Kind::Other || (!lettersJoin && k == Kind::Letter)) {
            out << Run{Kind::Other, {}};
            continue;
        }
        if (out.isEmpty() || out.last().kind != k)
            out << Run{k, {}};
        out.last().chars << u.text;
    }
    out.removeIf([](const Run &r) { return r.kind == Kind::Other; });
    return out;
}

QStringList nGrams(const QStringList &chars, int n)
{
    QStringList out;
    for (qsizetype i = 0; i + n <= chars.size(); ++i)
        out << chars.mid(i, n).join(QString());
    return out;
}

} // namespace

QSet<QString> fieldGrams(const QString &value)
{
    QSet<QString> out;
    for (const Run &r : runs(value, false)) {
        if (r.kind == Kind::Han) {
            for (const QString &g : r.chars)
                out.insert(g);
            for (const QString &g : nGrams(r.chars, 2))
                out.insert(g);
        } else {
            for (const QString &g : nGrams(r.chars, 3))
                out.insert(g);
        }
    }
    return out;
}

Query containsQuery(const QString &text)
{
    Query q;
    if (text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_')))
        return q;
    const QList<Run> rs = runs(text, false);
    for (const Run &r : rs) {
        // A Han run of one character gives that character; longer ones their
        // pairs. A Latin run shorter than three gives nothing.
        const QStringList gs = r.kind == Kind::Han ? (r.chars.size() == 1 ? r.chars : nGrams(r.chars, 2)) : nGrams(r.chars, 3);
        for (const QString &g : gs)
            if (!q.grams.contains(g))
                q.grams << g;
    }
    q.servable = !q.grams.isEmpty();
    // One or two Chinese characters and nothing else: the gram is the text.
    q.exact = rs.size() == 1 && rs.first().kind == Kind::Han && rs.first().chars.join(QString()) == text &&
              text.size() <= 2 * 2 && rs.first().chars.size() <= 2;
    return q;
}

QString textBigrams(const QStringList &texts)
{
    QSet<QString> seen;
    QStringList out;
    for (const QString &t : texts) {
        for (const Run &r : runs(t, true)) {
            const QStringList gs = r.chars.size() == 1 ? r.chars : nGrams(r.chars, 2);
            for (const QString &g : gs)
                if (!seen.contains(g)) {
                    seen.insert(g);
                    out << g;
                }
        }
    }
    return out.join(QLatin1Char(' '));
}

QString keywordQuery(const QString &keyword)
{
    QStringList out;
    for (const Run &r : runs(keyword, true)) {
        if (r.chars.size() < 2)
            continue; // a lone character may sit inside a longer word of the text
        for (const QString &g : nGrams(r.chars, 2)) {
            const QString quoted = QLatin1Char('"') + g + QLatin1Char('"');
            if (!out.contains(quoted))
                out << quoted;
        }
    }
    return out.join(QLatin1Char(' '));
}

QString excerpt(const QString &text, const QString &keyword, int around)
{
    if (keyword.isEmpty())
        return QString();
    const qsizetype at = text.indexOf(keyword, 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    const qsizetype from = qMax<qsizetype>(0, at - around);
    const qsizetype to = qMin<qsizetype>(text.size(), at + keyword.size() + around);
    QString piece = text.mid(from, to - from).simplified();
    if (from > 0)
        piece.prepend(QStringLiteral("…"));
    if (to < text.size())
        piece.append(QStringLiteral("…"));
    return piece;
}

} // namespace velmo::SearchGrams
