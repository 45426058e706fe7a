#pragma once
// The character map of the text in PDF files the page renderer writes. Qt
// maps every embedded glyph back to the first character the font gives it,
// and CJK fonts give the glyph of 一 also to the Kangxi radical ⼀ (U+2F00),
// which comes first: the text of such a file reads back as radicals, and
// "第一页" cannot be found in it. This puts the ideographs back.
#include <QByteArray>
#include <QHash>
#include <QRawFont>
#include <QStringList>
#include <QVector>

class QTextLayout;

namespace word
{

// The ideograph a radical shares its glyph with in these font families
// (0 when none). Radicals U+2E80 to U+2FDF only.
char16_t ideographForRadical(char16_t radical, const QStringList &families);

// Rewrites, in place, every radical that a ToUnicode map of pdf names as a
// glyph's character with the ideograph it shares the glyph with. The file's
// length and every offset in it stay as they were. Returns how many were
// rewritten.
int mapRadicalsToIdeographs(QByteArray &pdf, const QStringList &families);

// The glyphs the page renderer drew, font by font, in the order it drew
// them. Qt numbers a font's glyphs in a PDF by their first use, and its
// character maps leave out every character beyond the basic plane (emoji,
// the CJK extension ideographs that occur in names): such text is drawn but
// cannot be found or copied. Knowing the order, those glyphs can be given
// their characters afterwards.
class DrawnGlyphs
{
  public:
    // Called for every line, in the order the lines are painted.
    void addLine(const QTextLayout &layout, int index);

    struct Face {
        QRawFont font;
        QByteArray postScriptName;
        QVector<quint32> order{0};       // glyph by code; code 0 is the missing glyph
        QHash<quint32, int> codes;       // code by glyph
        QHash<quint32, char32_t> beyond; // characters beyond the basic plane, by glyph
    };
    const QHash<QString, Face> &faces() const { return m_faces; }

  private:
    Face &faceOf(const QRawFont &font);
    QHash<QString, Face> m_faces;
};

// Adds, to the character map of every font in pdf, the characters beyond the
// basic plane among the drawn glyphs. A font's map is changed only where the
// drawn order explains every code it already maps; the new maps are appended
// as an update of the file, which leaves every byte before it as it was.
// Returns how many codes were given a character.
int mapBeyondBasicPlane(QByteArray &pdf, const DrawnGlyphs &drawn);

} // namespace word
