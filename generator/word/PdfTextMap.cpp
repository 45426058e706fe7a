/*
 * Repairs the ToUnicode character maps in PDF bytes written by Qt, in two independent passes.
 * mapRadicalsToIdeographs rewrites radical characters in the bfchar and bfrange sections in place,
 * taking the ideograph that shares each radical's glyph from per-family tables built once and
 * cached under a mutex. mapBeyondBasicPlane relies on a DrawnGlyphs record, filled by addLine in
 * painting order, to rebuild the codes Qt gave each font's glyphs. It checks that numbering
 * against each Type0 font's existing map and appends the missing supplementary characters as an
 * incremental update. addLine must therefore see every painted line, in order, before
 * mapBeyondBasicPlane runs.
 */
#include "word/PdfTextMap.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QMutex>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <QVector>
#include <QtEndian>

namespace word
{

namespace
{

// The CJK Radicals Supplement and Kangxi Radicals blocks together.
bool isRadical(uint c)
{
    return c >= 0x2E80 && c <= 0x2FDF;
}

// Radical -> ideograph for one family, from its own character map.
QHash<char16_t, char16_t> tableFor(const QString &family)
{
    QHash<char16_t, char16_t> table;
    QFont font(family);
    // Any size serves: only glyph indexes are read from the raw font.
    font.setPixelSize(16);
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return table;
    // Unified ideographs come before Extension A, so a glyph both blocks share is credited to the
    // unified one.
    QVector<QChar> ideographs;
    for (uint c = 0x4E00; c <= 0x9FFF; ++c)
        ideographs.append(QChar(char16_t(c)));
    for (uint c = 0x3400; c <= 0x4DBF; ++c)
        ideographs.append(QChar(char16_t(c)));
    QVector<quint32> glyphs(ideographs.size());
    int n = int(glyphs.size());
    raw.glyphIndexesForChars(ideographs.constData(), int(ideographs.size()), glyphs.data(), &n);
    QHash<quint32, char16_t> byGlyph;
    // n is the count the font filled in; glyph 0 means the font has no glyph for that character.
    for (int i = 0; i < n; ++i)
        if (glyphs[i] && !byGlyph.contains(glyphs[i]))
            byGlyph.insert(glyphs[i], ideographs[i].unicode());
    for (uint r = 0x2E80; r <= 0x2FDF; ++r) {
        const QChar c{char16_t(r)};
        quint32 g = 0;
        int one = 1;
        raw.glyphIndexesForChars(&c, 1, &g, &one);
        // A radical whose glyph no ideograph uses gets no entry, and the callers fall back to its
        // decomposition.
        if (g && byGlyph.contains(g))
            table.insert(char16_t(r), byGlyph.value(g));
    }
    return table;
}

// Reads exactly four bytes, so the caller must have four readable; any non-hex byte gives -1, for
// example "2F00" gives 12032 and "2F0G" gives -1.
int hexValue(const char *p)
{
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        v <<= 4;
        if (c >= '0' && c <= '9')
            v |= c - '0';
        else if (c >= 'A' && c <= 'F')
            v |= c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v |= c - 'a' + 10;
        else
            return -1;
    }
    return v;
}

// The 4-digit hex tokens "<XXXX>" of one line, by their offsets.
QVector<qsizetype> tokens(const QByteArray &pdf, qsizetype from, qsizetype to)
{
    QVector<qsizetype> t;
    // Requiring '>' five bytes on keeps only four-digit tokens: "<2F002F01>" is skipped. Each
    // stored offset points at the first digit, past '<'.
    for (qsizetype i = from; i + 5 < to; ++i)
        if (pdf[i] == '<' && pdf[i + 5] == '>' && hexValue(pdf.constData() + i + 1) >= 0)
            t.append(i + 1);
    return t;
}

} // namespace

char16_t ideographForRadical(char16_t radical, const QStringList &families)
{
    // The table cache is shared by every caller, so it is searched and filled only under the lock;
    // a family's table is built the first time it is asked for.
    static QMutex mutex;
    static QHash<QString, QHash<char16_t, char16_t>> tables;
    QMutexLocker lock(&mutex);
    // Families are tried in the given order, and the first one that maps the radical decides.
    for (const QString &f : families) {
        auto it = tables.find(f);
        if (it == tables.end())
            it = tables.insert(f, tableFor(f));
        if (it->contains(radical))
            return it->value(radical);
    }
    // The Kangxi radicals name their ideograph themselves.
    const QString d = QChar(radical).decomposition();
    // Anything but a single-character decomposition gives 0.
    return d.size() == 1 ? d.at(0).unicode() : char16_t(0);
}

int mapRadicalsToIdeographs(QByteArray &pdf, const QStringList &families)
{
    int rewritten = 0;
    auto rewrite = [&](qsizetype at) {
        // Overwrites the four digits with exactly four uppercase digits; an ideograph is a single
        // UTF-16 unit, so the length never changes and no PDF offset moves.
        const int v = hexValue(pdf.constData() + at);
        if (v < 0 || !isRadical(uint(v)))
            return;
        const char16_t ideograph = ideographForRadical(char16_t(v), families);
        if (!ideograph)
            return;
        const QByteArray hex = QByteArray::number(uint(ideograph), 16).toUpper().rightJustified(4, '0');
        std::copy(hex.constBegin(), hex.constEnd(), pdf.begin() + at);
        ++rewritten;
    };
    qsizetype pos = 0;
    while ((pos = pdf.indexOf("begincmap", pos)) >= 0) {
        const qsizetype end = pdf.indexOf("endcmap", pos);
        if (end < 0)
            break;
        // Only the characters a glyph maps to, never the glyph codes: in
        // "<lo> <hi> [<c> ...]" and "<lo> <hi> <c>" the first two tokens are
        // codes, in "<code> <c>" the first one.
        enum { None, Range, Char } section = None;
        // The map is walked line by line, with the section state carried across lines until the
        // matching end keyword.
        qsizetype line = pos;
        while (line < end) {
            qsizetype eol = pdf.indexOf('\n', line);
            // A last line without a newline before endcmap is cut at endcmap.
            if (eol < 0 || eol > end)
                eol = end;
            const QByteArray text = QByteArray::fromRawData(pdf.constData() + line, eol - line);
            if (text.contains("beginbfrange"))
                section = Range;
            else if (text.contains("beginbfchar"))
                section = Char;
            else if (text.contains("endbfrange") || text.contains("endbfchar"))
                section = None;
            else if (section != None) {
                const QVector<qsizetype> t = tokens(pdf, line, eol);
                // In "<0003> <2F00>" only the second token, the character, is rewritten.
                if (section == Char && t.size() == 2) {
                    rewrite(t[1]);
                } else if (section == Range && t.size() >= 3) {
                    const bool array = text.contains('[');
                    // "<0005> <0005> <2F00>" is a range of one code and can be rewritten; "<0003>
                    // <0005> <2F00>" would send codes 4 and 5 to the characters after the
                    // ideograph, so it is left alone.
                    const bool single = hexValue(pdf.constData() + t[0]) == hexValue(pdf.constData() + t[1]);
                    // A plain range maps codes to consecutive characters:
                    // only a range of one code can be put right in place.
                    if (array || single)
                        for (int i = 2; i < t.size(); ++i)
                            rewrite(t[i]);
                }
            }
            line = eol + 1;
        }
        pos = end;
    }
    return rewritten;
}

namespace
{

quint32 glyphOf(const QRawFont &font, char32_t c)
{
    const QVector<quint32> g = font.glyphIndexesForString(QString::fromUcs4(&c, 1));
    // 0 when the character does not come out as exactly one glyph.
    return g.size() == 1 ? g.first() : 0;
}

// The font's PostScript name (name 6 of its naming table), as Qt names the
// font in a PDF.
QByteArray postScriptNameOf(const QRawFont &font)
{
    const QByteArray t = font.fontTable("name");
    // Reads a big-endian 16-bit value and gives 0 past the table's end, so a missing or truncated
    // table yields no records.
    const auto at = [&](qsizetype i) { return i + 2 <= t.size() ? qFromBigEndian<quint16>(t.constData() + i) : 0; };
    const int count = at(2), strings = at(4);
    for (int i = 0; i < count; ++i) {
        // Name records are 12 bytes from offset 6: platform at 0, name id at 6, length at 8,
        // string offset at 10.
        const qsizetype r = 6 + 12 * qsizetype(i);
        if (at(r + 6) != 6)
            continue;
        const QByteArray bytes = t.mid(strings + at(r + 10), at(r + 8));
        // Macintosh-platform strings are single-byte and are taken as they are; any other
        // platform's string is read as UTF-16BE.
        if (at(r) == 1)
            return bytes;
        QString name;
        for (qsizetype k = 0; k + 1 < bytes.size(); k += 2)
            name += QChar(char16_t(qFromBigEndian<quint16>(bytes.constData() + k)));
        return name.toLatin1();
    }
    return {};
}

QByteArray comparable(QByteArray name)
{
    // Spaces and underscores are dropped on both sides before names are compared.
    return name.replace(' ', "").replace('_', "");
}

// A ToUnicode map's codes and the first character each maps to.
QHash<int, uint> mappedCodes(const QByteArray &cmap)
{
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]+)>"));
    QHash<int, uint> map;
    enum { None, Range, Char } section = None;
    for (const QByteArray &line : cmap.split('\n')) {
        if (line.contains("beginbfrange")) {
            section = Range;
            continue;
        }
        if (line.contains("beginbfchar")) {
            section = Char;
            continue;
        }
        if (line.contains("endbfrange") || line.contains("endbfchar")) {
            section = None;
            continue;
        }
        QVector<uint> v;
        for (auto m = hex.globalMatch(QString::fromLatin1(line)); m.hasNext();)
            v.append(m.next().captured(1).left(4).toUInt(nullptr, 16));
        if (section == Char && v.size() == 2)
            map.insert(int(v[0]), v[1]);
        else if (section == Range && v.size() >= 3 && line.contains('['))
            for (uint c = v[0]; c <= v[1] && int(c - v[0]) + 2 < v.size(); ++c)
                map.insert(int(c), v[int(c - v[0]) + 2]);
        else if (section == Range && v.size() == 3)
            for (uint c = v[0]; c <= v[1]; ++c)
                map.insert(int(c), v[2] + (c - v[0]));
    }
    return map;
}

// Whether the face's drawn order gives every mapped code the glyph of its
// character: then the order is the one Qt numbered the font's glyphs by.
bool explains(const DrawnGlyphs::Face &face, const QHash<int, uint> &mapped)
{
    for (auto it = mapped.cbegin(); it != mapped.cend(); ++it) {
        if (it.key() == 0)
            continue;
        // A code past the drawn order, or a high surrogate standing for a supplementary character,
        // cannot be checked, so the order is rejected.
        if (it.key() >= face.order.size() || QChar::isSurrogate(it.value()))
            return false;
        if (glyphOf(face.font, char32_t(it.value())) != face.order[it.key()])
            return false;
    }
    return true;
}

QByteArray utf16Hex(char32_t c)
{
    // A supplementary character becomes its surrogate pair, for example U+1F600 gives "D83DDE00".
    const QString s = QString::fromUcs4(&c, 1);
    QByteArray hex;
    for (QChar u : s)
        hex += QByteArray::number(u.unicode(), 16).toUpper().rightJustified(4, '0');
    return hex;
}

// The bfchar lines for the codes the face's order gives a character beyond
// the basic plane and mapped lacks.
QByteArray missingEntries(const DrawnGlyphs::Face &face, const QHash<int, uint> &mapped, int *count)
{
    QList<QByteArray> lines;
    // Code 0 is the missing glyph and is never given a character.
    for (int code = 1; code < face.order.size(); ++code)
        if (!mapped.contains(code) && face.beyond.contains(face.order[code]))
            lines.append('<' + QByteArray::number(code, 16).toUpper().rightJustified(4, '0') + "> <" +
                         utf16Hex(face.beyond.value(face.order[code])) + ">\n");
    *count = int(lines.size());
    QByteArray out;
    // bfchar blocks are written with at most 100 entries each, the CMap limit.
    for (qsizetype i = 0; i < lines.size(); i += 100) {
        const qsizetype n = qMin<qsizetype>(100, lines.size() - i);
        out += QByteArray::number(n) + " beginbfchar\n";
        for (qsizetype k = i; k < i + n; ++k)
            out += lines[k];
        out += "endbfchar\n";
    }
    return out;
}

struct Stream {
    qsizetype begin = -1, end = -1; // the data, between "stream\n" and "endstream"
};

Stream streamOfObject(const QByteArray &pdf, const QByteArray &number)
{
    // The leading newline keeps "12 0 obj" from matching inside "112 0 obj".
    const qsizetype obj = pdf.indexOf('\n' + number + " 0 obj");
    if (obj < 0)
        return {};
    const qsizetype data = pdf.indexOf("stream\n", obj);
    const qsizetype end = data < 0 ? -1 : pdf.indexOf("endstream", data);
    if (end < 0)
        return {};
    // The data starts after the seven bytes of "stream\n"; on any miss begin stays -1.
    return {data + 7, end};
}

// Appends the objects as an update of the file: a cross-reference section
// for them and a trailer pointing back at the one before.
bool appendUpdate(QByteArray &pdf, const QList<QPair<QByteArray, QByteArray>> &objects)
{
    const qsizetype trailer = pdf.lastIndexOf("trailer");
    const qsizetype dictBegin = trailer < 0 ? -1 : pdf.indexOf("<<", trailer);
    const qsizetype dictEnd = dictBegin < 0 ? -1 : pdf.indexOf(">>", dictBegin);
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    // The last trailer's dictionary and the startxref after it are needed to chain the update.
    if (dictEnd < 0 || startxref < trailer)
        return false;
    bool ok = false;
    const qint64 previous = pdf.mid(startxref + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    QByteArray dict = pdf.mid(dictBegin + 2, dictEnd - dictBegin - 2);
    // A trailer that already has /Prev is refused, as is an unreadable previous cross-reference
    // offset.
    if (!ok || dict.contains("/Prev"))
        return false;
    if (!pdf.endsWith('\n'))
        pdf += '\n';
    QByteArray xref = "xref\n";
    for (const auto &[number, body] : objects) {
        // Each object gets its own one-entry subsection, with its byte offset taken before its
        // text is appended.
        xref += number + " 1\n" + QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf +=
            number + " 0 obj\n<< /Length " + QByteArray::number(body.size()) + " >>\nstream\n" + body + "\nendstream\nendobj\n";
    }
    const qsizetype at = pdf.size();
    // The new trailer repeats the old dictionary and adds /Prev, pointing at the previous
    // cross-reference section.
    pdf += xref + "trailer\n<<" + dict + "/Prev " + QByteArray::number(previous) + "\n>>\nstartxref\n" + QByteArray::number(at) +
           "\n%%EOF\n";
    return true;
}

} // namespace

DrawnGlyphs::Face &DrawnGlyphs::faceOf(const QRawFont &font)
{
    // Faces are told apart by family, style name, weight and style; the first font seen for a key
    // is kept, with its PostScript name read once.
    const QString key = font.familyName() + QLatin1Char('\n') + font.styleName() + QLatin1Char('\n') +
                        QString::number(font.weight()) + QLatin1Char('\n') + QString::number(int(font.style()));
    auto it = m_faces.find(key);
    if (it == m_faces.end()) {
        it = m_faces.insert(key, Face());
        it->font = font;
        it->postScriptName = postScriptNameOf(font);
    }
    return *it;
}

void DrawnGlyphs::addLine(const QTextLayout &layout, int index)
{
    const QTextLine line = layout.lineAt(index);
    const QString text = layout.text().mid(line.textStart(), line.textLength());
    QVector<char32_t> beyond;
    // Supplementary characters are found as surrogate pairs in the line's text.
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate())
            beyond.append(QChar::surrogateToUcs4(text[i], text[i + 1]));
    for (const QGlyphRun &run : line.glyphRuns()) {
        Face &face = faceOf(run.rawFont());
        const QVector<quint32> glyphs = run.glyphIndexes();
        // Unseen glyphs are numbered in drawing order after the missing glyph, so the first three
        // new glyphs get codes 1, 2 and 3.
        for (quint32 g : glyphs)
            if (g && !face.codes.contains(g)) {
                face.codes.insert(g, int(face.order.size()));
                face.order.append(g);
            }
        // Every run checks every supplementary character of the line, but links it to a glyph only
        // when that run drew the glyph.
        for (char32_t c : beyond) {
            const quint32 g = glyphOf(face.font, c);
            if (g && glyphs.contains(g))
                face.beyond.insert(g, c);
        }
    }
}

int mapBeyondBasicPlane(QByteArray &pdf, const DrawnGlyphs &drawn)
{
    QList<const DrawnGlyphs::Face *> candidates;
    for (const DrawnGlyphs::Face &f : drawn.faces())
        if (!f.beyond.isEmpty())
            candidates.append(&f);
    if (candidates.isEmpty())
        return 0;
    static const QRegularExpression fontName(QStringLiteral("/BaseFont\\s*/([^\\s/<>\\[\\]()]+)"));
    static const QRegularExpression toUnicode(QStringLiteral("/ToUnicode\\s+(\\d+)\\s+0\\s+R"));
    QList<QPair<QByteArray, QByteArray>> updated;
    int given = 0;
    // Each Type0 font dictionary is read up to its endobj, taking its base font name and ToUnicode
    // object number.
    for (qsizetype pos = 0; (pos = pdf.indexOf("/Subtype /Type0", pos)) >= 0; ++pos) {
        const qsizetype end = pdf.indexOf("endobj", pos);
        const QString dict = QString::fromLatin1(pdf.mid(pos, end < 0 ? 0 : end - pos));
        const QByteArray name = comparable(fontName.match(dict).captured(1).toLatin1());
        const QByteArray object = toUnicode.match(dict).captured(1).toLatin1();
        const Stream s = object.isEmpty() ? Stream() : streamOfObject(pdf, object);
        // Fonts without a readable ToUnicode stream are passed over.
        if (s.begin < 0)
            continue;
        const QByteArray cmap = pdf.mid(s.begin, s.end - s.begin);
        const QHash<int, uint> mapped = mappedCodes(cmap);
        for (const DrawnGlyphs::Face *face : candidates) {
            // A face must match the font's name and also explain every code already mapped, or its
            // numbering cannot be trusted.
            if (comparable(face->postScriptName) != name || !explains(*face, mapped))
                continue;
            int count = 0;
            const QByteArray entries = missingEntries(*face, mapped, &count);
            const qsizetype close = cmap.lastIndexOf("endcmap");
            if (count && close >= 0) {
                QByteArray body = cmap;
                // The new entries go in just before endcmap.
                body.insert(close, entries);
                updated.append({object, body.trimmed()});
                given += count;
            }
            // Only the first face that fits is tried for a font, even when it adds nothing.
            break;
        }
    }
    // All the rewritten maps go into one appended update; when it cannot be appended, nothing
    // counts.
    if (updated.isEmpty() || !appendUpdate(pdf, updated))
        return 0;
    return given;
}

} // namespace word
