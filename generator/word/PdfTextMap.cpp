#include "word/PdfTextMap.h"

#include <QFont>
#include <QHash>
#include <QMutex>
#include <QRawFont>
#include <QVector>

namespace word
{

namespace
{

bool isRadical(uint c)
{
    return c >= 0x2E80 && c <= 0x2FDF;
}

// Radical -> ideograph for one family, from its own character map.
QHash<char16_t, char16_t> tableFor(const QString &family)
{
    QHash<char16_t, char16_t> table;
    QFont font(family);
    font.setPixelSize(16);
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return table;
    QVector<QChar> ideographs;
    for (uint c = 0x4E00; c <= 0x9FFF; ++c)
        ideographs.append(QChar(char16_t(c)));
    for (uint c = 0x3400; c <= 0x4DBF; ++c)
        ideographs.append(QChar(char16_t(c)));
    QVector<quint32> glyphs(ideographs.size());
    int n = int(glyphs.size());
    raw.glyphIndexesForChars(ideographs.constData(), int(ideographs.size()), glyphs.data(), &n);
    QHash<quint32, char16_t> byGlyph;
    for (int i = 0; i < n; ++i)
        if (glyphs[i] && !byGlyph.contains(glyphs[i]))
            byGlyph.insert(glyphs[i], ideographs[i].unicode());
    for (uint r = 0x2E80; r <= 0x2FDF; ++r) {
        const QChar c{char16_t(r)};
        quint32 g = 0;
        int one = 1;
        raw.glyphIndexesForChars(&c, 1, &g, &one);
        if (g && byGlyph.contains(g))
            table.insert(char16_t(r), byGlyph.value(g));
    }
    return table;
}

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
    for (qsizetype i = from; i + 5 < to; ++i)
        if (pdf[i] == '<' && pdf[i + 5] == '>' && hexValue(pdf.constData() + i + 1) >= 0)
            t.append(i + 1);
    return t;
}

} // namespace

char16_t ideographForRadical(char16_t radical, const QStringList &families)
{
    static QMutex mutex;
    static QHash<QString, QHash<char16_t, char16_t>> tables;
    QMutexLocker lock(&mutex);
    for (const QString &f : families) {
        auto it = tables.find(f);
        if (it == tables.end())
            it = tables.insert(f, tableFor(f));
        if (it->contains(radical))
            return it->value(radical);
    }
    // The Kangxi radicals name their ideograph themselves.
    const QString d = QChar(radical).decomposition();
    return d.size() == 1 ? d.at(0).unicode() : char16_t(0);
}

int mapRadicalsToIdeographs(QByteArray &pdf, const QStringList &families)
{
    int rewritten = 0;
    auto rewrite = [&](qsizetype at) {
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
        qsizetype line = pos;
        while (line < end) {
            qsizetype eol = pdf.indexOf('\n', line);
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
                if (section == Char && t.size() == 2) {
                    rewrite(t[1]);
                } else if (section == Range && t.size() >= 3) {
                    const bool array = text.contains('[');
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

} // namespace word
