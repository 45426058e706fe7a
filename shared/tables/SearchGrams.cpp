#include "shared/tables/SearchGrams.h"

#include <QChar>
#include <string>

namespace velmo::SearchGrams
{
namespace
{

enum class Kind { Other, Han, Latin, Letter };

// The kind of one character, and the character folded the way the engines'
// case-insensitive comparisons fold it (a letter whose lower case is a Latin
// letter counts as that letter, as PostgreSQL's ILIKE reads it).
Kind kindOf(char32_t cp, char32_t *folded)
{
    if (cp < 0x80) {
        *folded = (cp >= U'A' && cp <= U'Z') ? cp + 32 : cp;
        return ((*folded >= U'a' && *folded <= U'z') || (cp >= U'0' && cp <= U'9')) ? Kind::Latin : Kind::Other;
    }
    // Most characters of a record: the Chinese characters of the first
    // Unicode, letters without case (spares three table look-ups each).
    if (cp >= 0x4e00 && cp <= 0x9fa5) {
        *folded = cp;
        return Kind::Han;
    }
    *folded = QChar::toLower(cp);
    if (QChar::script(cp) == QChar::Script_Han && QChar::isLetterOrNumber(cp))
        return Kind::Han;
    if ((*folded >= U'a' && *folded <= U'z') || (*folded >= U'0' && *folded <= U'9'))
        return Kind::Latin;
    return QChar::isLetterOrNumber(cp) ? Kind::Letter : Kind::Other;
}

// Maximal runs of one kind (in record texts every letter or digit belongs
// to the word: lettersJoin).
struct Run {
    Kind kind;
    std::u32string chars;
    int start = 0;      // the code point offset of the first character in the text
    bool digits = true; // made of the ASCII digits alone
};

QList<Run> runs(const QString &s, bool lettersJoin)
{
    QList<Run> out;
    bool open = false;
    int offset = -1;
    for (qsizetype i = 0; i < s.size();) {
        char32_t cp = s.at(i).unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
            ++i;
        }
        ++i;
        ++offset;
        char32_t folded = 0;
        Kind k = kindOf(cp, &folded);
        if (lettersJoin && k != Kind::Other)
            k = Kind::Letter;
        if (k == Kind::Other || (!lettersJoin && k == Kind::Letter)) {
            open = false;
            continue;
        }
        if (!open || out.last().kind != k)
            out.append(Run{k, {}, offset});
        open = true;
        out.last().chars += folded;
        out.last().digits = out.last().digits && cp >= U'0' && cp <= U'9';
    }
    return out;
}

QString gramAt(const std::u32string &chars, size_t at, size_t n)
{
    return QString::fromUcs4(chars.data() + at, qsizetype(n));
}

QStringList nGrams(const std::u32string &chars, size_t n)
{
    QStringList out;
    for (size_t i = 0; i + n <= chars.size(); ++i)
        out << gramAt(chars, i, n);
    return out;
}

} // namespace

QHash<QString, qint64> fieldGrams(const QString &value)
{
    QHash<QString, qint64> out;
    bool far = false;
    const auto add = [&](const std::u32string &chars, size_t at, size_t n, int start) {
        const int pos = start + int(at);
        qint64 &mask = out[gramAt(chars, at, n)];
        if (pos < kMaskBits)
            mask |= qint64(1) << pos;
        else
            far = true;
    };
    for (const Run &r : runs(value, false)) {
        // Three characters and more are the trigram index's (PostgreSQL's pg_trgm).
        if (r.kind != Kind::Han)
            continue;
        for (size_t n = 1; n <= 2; ++n)
            for (size_t i = 0; i + n <= r.chars.size(); ++i)
                add(r.chars, i, n, r.start);
    }
    if (far)
        for (qint64 &mask : out)
            mask = kNoMask;
    return out;
}

Query containsQuery(const QString &text)
{
    Query q;
    if (text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_')))
        return q;
    const QList<Run> rs = runs(text, false);
    for (const Run &r : rs) {
        // A Han run of up to three characters is a gram itself; longer ones
        // give their triples. A Latin run shorter than three gives nothing.
        const size_t n = r.kind == Kind::Han ? qMin<size_t>(r.chars.size(), 3) : 3;
        for (size_t i = 0; i + n <= r.chars.size(); ++i) {
            const QString g = gramAt(r.chars, i, n);
            qsizetype k = q.grams.indexOf(g);
            if (k < 0) {
                q.grams << g;
                q.offsets.append(QList<int>());
                k = q.grams.size() - 1;
            }
            q.offsets[k] << r.start + int(i);
        }
    }
    q.servable = !q.grams.isEmpty();
    // One run, all of the text, of characters compared as they are (Chinese
    // characters, digits): the grams at their offsets spell the text.
    const bool whole = rs.size() == 1 && gramAt(rs.first().chars, 0, rs.first().chars.size()) == text;
    const bool asStored = whole && (rs.first().kind == Kind::Han || rs.first().digits);
    q.exact = asStored && q.grams.size() == 1 && q.offsets.first().size() == 1;
    q.provable = asStored && !q.exact && text.size() < kMaskBits;
    return q;
}

namespace
{

// A word of a tsvector or tsquery in its text form: quoted, quotes doubled,
// backslashes escaped. (A bigram holds letters and digits only.)
QString quotedLexeme(const QString &word)
{
    QString w = word;
    w.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + w + QLatin1Char('\'');
}

// The server's limits on places: the highest place, and how many one word keeps.
constexpr int kMaxPlace = 16383;
constexpr qsizetype kMaxPlaces = 256;

} // namespace

TextVector textVector(const QStringList &texts)
{
    QStringList order;
    QHash<QString, QList<int>> places;
    int place = 1;
    const auto add = [&](const QString &word, int at) {
        auto it = places.find(word);
        if (it == places.end()) {
            order << word;
            it = places.insert(word, {});
        }
        it->append(at);
    };
    for (const QString &t : texts) {
        for (const Run &r : runs(t, true)) {
            if (r.chars.size() == 1) {
                add(gramAt(r.chars, 0, 1), place);
                place += 2;
                continue;
            }
            for (size_t i = 0; i + 2 <= r.chars.size(); ++i)
                add(gramAt(r.chars, i, 2), place++);
            ++place; // the empty place after the run
        }
    }
    TextVector v;
    v.placed = place - 2 <= kMaxPlace;
    for (const QString &w : std::as_const(order))
        v.placed = v.placed && places.value(w).size() <= kMaxPlaces;
    QStringList words;
    words.reserve(order.size());
    for (const QString &w : std::as_const(order)) {
        QString word = quotedLexeme(w);
        if (v.placed) {
            QStringList at;
            for (int p : places.value(w))
                at << QString::number(p);
            word += QLatin1Char(':') + at.join(QLatin1Char(','));
        }
        words << word;
    }
    v.text = words.join(QLatin1Char(' '));
    return v;
}

QString keywordTsQuery(const QString &keyword)
{
    QStringList out;
    for (const Run &r : runs(keyword, true)) {
        if (r.chars.size() < 2)
            continue;
        for (const QString &g : nGrams(r.chars, 2)) {
            const QString quoted = quotedLexeme(g);
            if (!out.contains(quoted))
                out << quoted;
        }
    }
    return out.join(QLatin1String(" & "));
}

bool keywordIsGram(const QString &keyword)
{
    const QList<Run> rs = runs(keyword, false);
    return rs.size() == 1 && rs.first().kind == Kind::Han && rs.first().chars.size() == 2 &&
           gramAt(rs.first().chars, 0, 2) == keyword;
}

namespace
{

QString fieldPrefix(int field)
{
    return QStringLiteral("g") + QChar(char16_t(u'a' + field - 1));
}

// The words of one run of a short field, at their places.
QStringList fieldRunWords(const Run &r, const QString &prefix)
{
    QStringList out;
    const size_t n = r.kind == Kind::Han ? 1 : 3;
    for (size_t i = 0; i + n <= r.chars.size(); ++i)
        out << prefix + gramAt(r.chars, i, n);
    return out;
}

QString phraseOf(const QStringList &words)
{
    return QLatin1Char('"') + words.join(QLatin1Char(' ')) + QLatin1Char('"');
}

// The text is one run, as typed, of characters no engine folds.
bool unfoldedRun(const QString &text)
{
    const QList<Run> rs = runs(text, false);
    return rs.size() == 1 && gramAt(rs.first().chars, 0, rs.first().chars.size()) == text &&
           (rs.first().kind == Kind::Han || rs.first().digits);
}

} // namespace

namespace
{

// The next code point of UTF-8 text at `at` (moved on); U+FFFD for a broken sequence.
char32_t nextCodePoint(std::string_view s, size_t &at)
{
    const unsigned char b = static_cast<unsigned char>(s[at++]);
    if (b < 0x80)
        return b;
    const int more = b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : b >= 0xc0 ? 1 : -1;
    if (more < 0 || at + size_t(more) > s.size())
        return 0xfffd;
    char32_t cp = b & (0x3f >> more);
    for (int i = 0; i < more; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[at]);
        if ((c & 0xc0) != 0x80)
            return 0xfffd;
        cp = (cp << 6) | (c & 0x3f);
        ++at;
    }
    return cp;
}

void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xc0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += char(0xe0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    } else {
        out += char(0xf0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3f));
        out += char(0x80 | ((cp >> 6) & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    }
}

// Words joined by blanks, written as they come (the same runs as runs()).
class WordWriter
{
  public:
    explicit WordWriter(std::string &out) : m_out(out) {}
    void start()
    {
        if (!m_out.empty())
            m_out += ' ';
    }
    void word(std::string_view prefix, const char32_t *chars, size_t n)
    {
        start();
        m_out += prefix;
        for (size_t i = 0; i < n; ++i)
            appendUtf8(m_out, chars[i]);
    }
    // No word can read "zzz": a text's words have two characters at most, a
    // field's begin with its tag "g…".
    void between()
    {
        start();
        m_out += "zzz";
    }

  private:
    std::string &m_out;
};

void fieldWords(WordWriter &w, std::string_view value, std::string_view prefix)
{
    Kind open = Kind::Other;
    bool any = false;
    char32_t last[3] = {0, 0, 0};
    size_t length = 0;
    for (size_t at = 0; at < value.size();) {
        char32_t folded = 0;
        const Kind k = kindOf(nextCodePoint(value, at), &folded);
        if (k != Kind::Han && k != Kind::Latin) {
            open = Kind::Other;
            continue;
        }
        if (k != open) {
            if (any)
                w.between();
            any = true;
            open = k;
            length = 0;
        }
        last[0] = last[1];
        last[1] = last[2];
        last[2] = folded;
        ++length;
        if (k == Kind::Han)
            w.word(prefix, &last[2], 1);
        else if (length >= 3)
            w.word(prefix, last, 3);
    }
}

void textWords(WordWriter &w, std::string_view text)
{
    char32_t last[2] = {0, 0};
    size_t length = 0;
    const auto close = [&] {
        if (length == 1)
            w.word({}, &last[1], 1);
        length = 0;
    };
    for (size_t at = 0; at < text.size();) {
        char32_t folded = 0;
        if (kindOf(nextCodePoint(text, at), &folded) == Kind::Other) {
            close();
            continue;
        }
        if (length == 0)
            w.between();
        last[0] = last[1];
        last[1] = folded;
        if (++length >= 2)
            w.word({}, last, 2);
    }
    close();
}

} // namespace

std::string recordWordsUtf8(const std::vector<std::string_view> &fields, const std::vector<std::string_view> &texts)
{
    std::string out;
    out.reserve(4096);
    WordWriter w(out);
    char prefix[2] = {'g', 'a'};
    for (size_t k = 0; k < fields.size(); ++k) {
        prefix[1] = char('a' + k);
        fieldWords(w, fields[k], std::string_view(prefix, 2));
    }
    for (std::string_view t : texts)
        textWords(w, t);
    return out;
}

QString recordWords(const QStringList &fields, const QStringList &texts)
{
    const auto utf8 = [](const QStringList &l, QList<QByteArray> &held) {
        std::vector<std::string_view> out;
        for (const QString &s : l)
            held << s.toUtf8();
        for (const QByteArray &b : held)
            out.emplace_back(b.constData(), size_t(b.size()));
        return out;
    };
    QList<QByteArray> f, t;
    return QString::fromStdString(recordWordsUtf8(utf8(fields, f), utf8(texts, t)));
}

Phrase containsPhrase(int field, const QString &text)
{
    Phrase p;
    if (text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_')))
        return p;
    QStringList phrases;
    for (const Run &r : runs(text, false)) {
        const QStringList words = fieldRunWords(r, fieldPrefix(field));
        if (!words.isEmpty())
            phrases << phraseOf(words);
    }
    p.servable = !phrases.isEmpty();
    p.exact = p.servable && unfoldedRun(text);
    p.match = phrases.join(QLatin1Char(' '));
    return p;
}

QString keywordTsPhrase(const QString &keyword)
{
    if (!unfoldedRun(keyword))
        return QString();
    const QList<Run> rs = runs(keyword, true);
    if (rs.size() != 1 || rs.first().chars.size() < 2)
        return QString();
    QStringList out;
    for (const QString &g : nGrams(rs.first().chars, 2))
        out << quotedLexeme(g);
    return out.join(QLatin1String(" <-> "));
}

Phrase keywordPhrase(const QString &keyword)
{
    Phrase p;
    QStringList phrases;
    for (const Run &r : runs(keyword, true))
        if (r.chars.size() >= 2) // a lone character may sit inside a longer word of the text
            phrases << phraseOf(nGrams(r.chars, 2));
    p.servable = !phrases.isEmpty();
    p.exact = p.servable && unfoldedRun(keyword);
    p.match = phrases.join(QLatin1Char(' '));
    return p;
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
