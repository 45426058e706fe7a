/*
 * Turns a Document model (a body story, an optional footer, page setup, title and author) into a
 * WordprocessingML package and writes it to disk. buildParts serialises each XML part through the
 * Xml appender, which escapes text and swaps characters XML 1.0 cannot hold for U+FFFD, counting
 * them in Parts. zipParts packs the parts into a zip archive with deflate. It uses a deflate
 * stream and a cache of small compressed parts that are kept per thread, so the calls of a batch
 * reuse both. save chains the two and writes the archive atomically. Every failure is raised as
 * AutomationError.
 */
#include "word/DocxWriter.h"

#include "shared/SafeFile.h"
#include "word/AutomationError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace word::docx
{

namespace
{

// The main WordprocessingML namespace, written on the root of the document and footer parts. The
// relationships namespace below gives the r: prefix used by the footer reference.
const char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char kR[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Converts points to twentieths of a point, rounded to the nearest: 10.5 pt becomes 210 and 72 pt
// becomes 1440.
int twips(double points)
{
    return int(std::lround(points * 20.0));
}

// Appends UTF-8 to a byte array, escaping for XML and replacing what XML 1.0
// cannot hold.
class Xml
{
  public:
    // Holds references only: every byte lands in the caller's buffer and every replacement adds to
    // the caller's counter, so several writers of one part share one count.
    Xml(QByteArray &out, int &replaced) : m_out(out), m_replaced(replaced) {}

    Xml &raw(const char *s)
    {
        m_out.append(s);
        return *this;
    }
    Xml &num(qint64 n)
    {
        m_out.append(QByteArray::number(n));
        return *this;
    }
    // Text for an element or an attribute value (quotes escaped too). Written
    // straight into the buffer: a batch serialises a thousand documents.
    Xml &esc(QStringView s)
    {
        const qsizetype start = m_out.size();
        // The buffer is sized for the worst case and trimmed at the end. One unit becomes at most
        // six bytes, and a surrogate pair (two units) becomes four, so writing through the raw
        // pointer stays inside the buffer.
        m_out.resize(start + s.size() * 6); // the longest a UTF-16 unit can become ("&quot;")
        char *o = m_out.data() + start;
        const char16_t *p = s.utf16();
        const qsizetype n = s.size();
        for (qsizetype i = 0; i < n; ++i) {
            char32_t c = p[i];
            if (c < 0x80) {
                switch (c) {
                case '&':
                    o = put(o, "&amp;", 5);
                    continue;
                case '<':
                    o = put(o, "&lt;", 4);
                    continue;
                case '>':
                    o = put(o, "&gt;", 4);
                    continue;
                case '"':
                    o = put(o, "&quot;", 6);
                    continue;
                default:
                    break;
                }
                // Tab, line feed and carriage return are the only control characters kept. Any
                // other one falls through to the check below and becomes U+FFFD.
                if (c >= 0x20 || c == 0x9 || c == 0xA || c == 0xD) {
                    *o++ = char(c);
                    continue;
                }
            } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
                // A high surrogate followed by a low one is joined into one code point and both
                // units are consumed: D83D DE00 gives 0x1F600. A lone surrogate stays as it is and
                // is replaced below.
                c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
                ++i;
            }
            // U+FFFE, U+FFFF, lone surrogates and the stray control characters fail this test.
            // Each replaced unit adds one to the counter.
            const bool allowed = (c >= 0x80 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
            if (!allowed) {
                c = 0xFFFD;
                ++m_replaced;
            }
            o = utf8(o, c);
        }
        // Cuts the buffer back to the bytes actually written.
        m_out.resize(o - m_out.constData());
        return *this;
    }

  private:
    static char *put(char *o, const char *s, int n)
    {
        std::memcpy(o, s, size_t(n));
        return o + n;
    }
    static char *utf8(char *o, char32_t c)
    {
        // Only code points of 0x80 and above reach this point, so the one-byte form is never
        // needed.
        if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        } else {
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
        return o;
    }

  public:
    // Runs repeat a handful of formats: each one's properties are serialised once.
    std::vector<std::pair<CharFormat, QByteArray>> runProps;
    // Lets a nested writer add its replacements to the same counter.
    int &replaced() { return m_replaced; }
    Xml &bytes(const QByteArray &b)
    {
        m_out.append(b);
        return *this;
    }

  private:
    QByteArray &m_out;
    int &m_replaced;
};

void writeColor(Xml &x, qint32 color)
{
    if (color == qint32(0xFF000000)) { // Word's "automatic" colour
        x.raw("<w:color w:val=\"auto\"/>");
        return;
    }
    // Word's colour numbers hold red in the low byte.
    const quint32 c = quint32(color);
    char hex[8];
    // Example: 0x00336699 gives the bytes 99, 66 and 33 and writes 996633. The top byte takes no
    // part unless it marks the automatic colour.
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    x.raw("<w:color w:val=\"").raw(hex).raw("\"/>");
}

// A format with no property set writes nothing, so the run takes the document defaults. Any other
// format is serialised once per writer and its bytes are reused after that.
void writeRunProps(Xml &x, const CharFormat &f)
{
    if (!f.fontName && !f.size && !f.bold && !f.color)
        return;
    // Looked up by equality with the formats already written through this writer. The cache lives
    // on x, so each part starts with an empty one.
    for (const auto &known : x.runProps)
        if (known.first == f) {
            x.bytes(known.second);
            return;
        }
    QByteArray out;
    // A separate writer puts the properties into their own buffer so they can be cached, while its
    // replacements still count toward the same total.
    Xml y(out, x.replaced());
    y.raw("<w:rPr>");
    if (f.fontName) {
        // One name for every script slot, the East Asian one included, so
        // Chinese text is set in the named font, as Word does for such names.
        y.raw("<w:rFonts w:hint=\"eastAsia\" w:ascii=\"").esc(*f.fontName).raw("\" w:hAnsi=\"").esc(*f.fontName);
        y.raw("\" w:eastAsia=\"").esc(*f.fontName).raw("\" w:cs=\"").esc(*f.fontName).raw("\"/>");
    }
    // An unset bold writes nothing, while false writes an explicit off in both the plain and the
    // complex-script slot.
    if (f.bold)
        y.raw(*f.bold ? "<w:b/><w:bCs/>" : "<w:b w:val=\"0\"/><w:bCs w:val=\"0\"/>");
    if (f.color)
        writeColor(y, *f.color);
    if (f.size) {
        // Sizes are written in half-points, rounded to the nearest: 10.5 pt gives 21 and 12 pt
        // gives 24.
        const qint64 half = std::lround(*f.size * 2.0);
        y.raw("<w:sz w:val=\"").num(half).raw("\"/><w:szCs w:val=\"").num(half).raw("\"/>");
    }
    y.raw("</w:rPr>");
    x.runProps.emplace_back(f, out);
    x.bytes(out);
}

// Run text: tabs and manual line breaks are elements of their own.
void writeRunText(Xml &x, const QString &text)
{
    // Example: "a", tab, "b", line feed, "c" writes text a, a tab, text b, a break and text c. A
    // carriage return followed by a line feed gives two breaks, and an empty stretch between them
    // writes no text element.
    qsizetype start = 0;
    auto flush = [&](qsizetype end) {
        if (end > start)
            x.raw("<w:t xml:space=\"preserve\">").esc(QStringView(text).mid(start, end - start)).raw("</w:t>");
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\t' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\n') {
            flush(i);
            x.raw(c == u'\t' ? "<w:tab/>" : "<w:br/>");
            start = i + 1;
        }
    }
    flush(text.size());
}

void writeRun(Xml &x, const Run &r)
{
    // An empty plain run writes nothing, even when it has formatting.
    if (r.fieldType == NoField) {
        if (r.text.isEmpty())
            return;
        x.raw("<w:r>");
        writeRunProps(x, r.format);
        writeRunText(x, r.text);
        x.raw("</w:r>");
        return;
    }
    // Any field type other than the page number is written as the total page count. Example: a
    // page field with no switch text and preserveFormatting set gives " PAGE \* MERGEFORMAT ".
    QString code = r.fieldType == FieldPage ? QStringLiteral(" PAGE ") : QStringLiteral(" NUMPAGES ");
    if (!r.fieldText.isEmpty())
        code += r.fieldText + QLatin1Char(' ');
    if (r.preserveFormatting)
        code += QStringLiteral("\\* MERGEFORMAT ");
    // A complex field is written as five runs in order: begin, the instruction, separate, the
    // shown result (r.text) and end. The null slots are filled by the branches below, and each run
    // carries the same formatting, so the shown number keeps it.
    const char *parts[] = {"<w:fldChar w:fldCharType=\"begin\"/>", nullptr, "<w:fldChar w:fldCharType=\"separate\"/>", nullptr,
                           "<w:fldChar w:fldCharType=\"end\"/>"};
    for (int i = 0; i < 5; ++i) {
        x.raw("<w:r>");
        writeRunProps(x, r.format);
        if (i == 1)
            x.raw("<w:instrText xml:space=\"preserve\">").esc(code).raw("</w:instrText>");
        else if (i == 3)
            writeRunText(x, r.text);
        else
            x.raw(parts[i]);
        x.raw("</w:r>");
    }
}

void writeParagraph(Xml &x, const Paragraph &p)
{
    x.raw("<w:p><w:pPr>");
    // Rules 1 and 2 give 1.5 and double spacing against the 240-per-line single spacing of the
    // style defaults. Any other value writes nothing and keeps single spacing.
    if (p.format.lineSpacingRule == 1)
        x.raw("<w:spacing w:line=\"360\" w:lineRule=\"auto\"/>");
    else if (p.format.lineSpacingRule == 2)
        x.raw("<w:spacing w:line=\"480\" w:lineRule=\"auto\"/>");
    // The table follows the alignment numbers: 1 centre, 2 right, 3 justified, 4 distributed. Zero
    // (left) and any value outside 1 to 4 write nothing.
    static const char *const jc[] = {nullptr, "center", "right", "both", "distribute"};
    if (p.format.alignment > 0 && p.format.alignment <= 4)
        x.raw("<w:jc w:val=\"").raw(jc[p.format.alignment]).raw("\"/>");
    // The paragraph mark's own run properties, written even when the paragraph has no runs.
    writeRunProps(x, p.mark);
    x.raw("</w:pPr>");
    for (const Run &r : p.runs)
        writeRun(x, r);
    x.raw("</w:p>");
}

// Zero removes the edge. Any other style gives one thin single line of size 4 in eighths of a
// point, that is half a point.
void writeBorder(Xml &x, const char *name, int style)
{
    x.raw("<w:").raw(name);
    x.raw(style == 0 ? " w:val=\"nil\"/>" : " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>");
}

void writeTable(Xml &x, const Table &t)
{
    // The table width is left automatic. The fixed layout set below makes the grid's column widths
    // hold instead of fitting the content.
    x.raw("<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/>");
    if (t.rowsAlignment == 1)
        x.raw("<w:jc w:val=\"center\"/>");
    else if (t.rowsAlignment == 2)
        x.raw("<w:jc w:val=\"right\"/>");
    x.raw("<w:tblBorders>");
    // All six edges are always written, so a zero style removes an edge explicitly instead of
    // leaving it to the table style.
    writeBorder(x, "top", t.border(-1));
    writeBorder(x, "left", t.border(-2));
    writeBorder(x, "bottom", t.border(-3));
    writeBorder(x, "right", t.border(-4));
    writeBorder(x, "insideH", t.border(-5));
    writeBorder(x, "insideV", t.border(-6));
    x.raw("</w:tblBorders><w:tblLayout w:type=\"fixed\"/>");
    x.raw("<w:tblLook w:val=\"0000\" w:firstRow=\"0\" w:lastRow=\"0\" w:firstColumn=\"0\" w:lastColumn=\"0\" w:noHBand=\"0\" "
          "w:noVBand=\"0\"/></w:tblPr><w:tblGrid>");
    // Column widths in twips, kept because each cell's width is the sum of the grid columns it
    // spans.
    QVector<int> grid;
    for (double w : t.columnWidths)
        grid.append(twips(w));
    for (int w : grid)
        x.raw("<w:gridCol w:w=\"").num(w).raw("\"/>");
    x.raw("</w:tblGrid>");
    for (const TableRow &row : t.rows) {
        x.raw("<w:tr>");
        // A height of zero or less writes no height, leaving the row to its content.
        if (row.height > 0)
            x.raw("<w:trPr><w:trHeight w:val=\"").num(twips(row.height)).raw("\"/></w:trPr>");
        int g = 0;
        for (const Cell &c : row.cells) {
            int w = 0;
            // Example: a grid of 72 pt and 36 pt gives 1440 and 720, so a cell spanning both gets
            // 2160. Columns past the grid's end add 0, because value() returns a default there.
            for (int i = 0; i < c.gridSpan; ++i)
                w += grid.value(g + i);
            g += c.gridSpan;
            x.raw("<w:tc><w:tcPr><w:tcW w:w=\"").num(w).raw("\" w:type=\"dxa\"/>");
            if (c.gridSpan > 1)
                x.raw("<w:gridSpan w:val=\"").num(c.gridSpan).raw("\"/>");
            // 1 centres and 3 bottom-aligns. Other values write nothing and leave the default top
            // alignment.
            if (c.verticalAlignment == 1)
                x.raw("<w:vAlign w:val=\"center\"/>");
            else if (c.verticalAlignment == 3)
                x.raw("<w:vAlign w:val=\"bottom\"/>");
            x.raw("</w:tcPr>");
            for (const Paragraph &p : c.paragraphs)
                writeParagraph(x, p);
            x.raw("</w:tc>");
        }
        x.raw("</w:tr>");
    }
    x.raw("</w:tbl>");
}

void writeStory(Xml &x, const Story &s)
{
    // Blocks are written in order, each one either a table or a paragraph.
    for (const Block &b : s.blocks) {
        if (b.isTable())
            writeTable(x, *b.table);
        else
            writeParagraph(x, b.paragraph);
    }
}

// Writes the body's blocks followed by a single section properties element carrying page size,
// margins and the footer reference, all converted from points to twips.
QByteArray documentXml(const Document &d, int &replaced)
{
    QByteArray out;
    out.reserve(65536); // a record's document, pages included, without growing on the way
    Xml x(out, replaced);
    x.raw("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"").raw(kW);
    x.raw("\" xmlns:r=\"").raw(kR).raw("\"><w:body>");
    writeStory(x, d.body);
    // paperSizePoints fills these from the page's paper size. They are then written as twips in
    // the page size element.
    double w = 0, h = 0;
    paperSizePoints(d.page.paperSize, &w, &h);
    x.raw("<w:sectPr>");
    // rId3 must match the footer relationship that documentRels adds under the same condition.
    if (d.footer)
        x.raw("<w:footerReference w:type=\"default\" r:id=\"rId3\"/>");
    x.raw("<w:pgSz w:w=\"").num(twips(w)).raw("\" w:h=\"").num(twips(h)).raw("\"/>");
    x.raw("<w:pgMar w:top=\"").num(twips(d.page.topMargin)).raw("\" w:right=\"").num(twips(d.page.rightMargin));
    x.raw("\" w:bottom=\"").num(twips(d.page.bottomMargin)).raw("\" w:left=\"").num(twips(d.page.leftMargin));
    x.raw("\" w:header=\"851\" w:footer=\"").num(twips(d.page.footerDistance)).raw("\" w:gutter=\"0\"/>");
    x.raw("<w:cols w:space=\"425\"/></w:sectPr></w:body></w:document>");
    return out;
}

// The footer goes through the same writers as the body, so its fields and tables come out the same
// way, and its replacements add to the same counter.
QByteArray footerXml(const Story &s, int &replaced)
{
    QByteArray out;
    Xml x(out, replaced);
    x.raw("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:ftr xmlns:w=\"").raw(kW);
    x.raw("\" xmlns:r=\"").raw(kR).raw("\">");
    writeStory(x, s);
    x.raw("</w:ftr>");
    return out;
}

// The title and author, where the word processor (and its PDF export) reads them.
QByteArray coreXml(const Document &d, int &replaced)
{
    QByteArray out;
    Xml x(out, replaced);
    x.raw("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<cp:coreProperties "
          "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">");
    x.raw("<dc:title>").esc(d.title).raw("</dc:title><dc:creator>").esc(d.author).raw("</dc:creator>");
    x.raw("</cp:coreProperties>");
    return out;
}

// The footer and core parts are declared only under the same two flags that buildParts uses to add
// them, so the declarations and the archive's contents agree.
QByteArray contentTypes(bool footer, bool core)
{
    QByteArray s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                   "<Override PartName=\"/word/document.xml\" "
                   "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                   "<Override PartName=\"/word/styles.xml\" "
                   "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
                   "<Override PartName=\"/word/settings.xml\" "
                   "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>";
    if (footer)
        s += "<Override PartName=\"/word/footer1.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>";
    if (core)
        s += "<Override PartName=\"/docProps/core.xml\" "
             "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>";
    s += "</Types>";
    return s;
}

// Package relationships: the main document alone, or with the core properties added as rId2 when a
// title or author is set.
const char kPackageRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";
const char kPackageRelsWithCore[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
    "Target=\"docProps/core.xml\"/></Relationships>";

// rId1 and rId2 are fixed. rId3 is the id that documentXml writes for the footer reference.
QByteArray documentRels(bool footer)
{
    QByteArray s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" "
                   "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
                   "<Relationship Id=\"rId2\" "
                   "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" "
                   "Target=\"settings.xml\"/>";
    if (footer)
        s += "<Relationship Id=\"rId3\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" Target=\"footer1.xml\"/>";
    s += "</Relationships>";
    return s;
}

// The defaults of a new blank document: 宋体 (Times New Roman for Latin
// text) at 10.5 points, single line spacing; tables with 0.19 cm cell margins.
const char kStyles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr>"
    "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"宋体\" w:cs=\"Times New Roman\"/>"
    "<w:kern w:val=\"2\"/><w:sz w:val=\"21\"/><w:szCs w:val=\"24\"/>"
    "<w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\" w:bidi=\"ar-SA\"/></w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
    "</w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/>"
    "<w:pPr><w:widowControl w:val=\"0\"/></w:pPr></w:style>"
    "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
    "<w:name w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/><w:unhideWhenUsed/></w:style>"
    "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
    "<w:uiPriority w:val=\"99\"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/>"
    "<w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/>"
    "<w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>"
    "</w:styles>";

// The default tab stop is 420 twips, that is 21 points.
const char kSettings[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:zoom w:percent=\"100\"/><w:defaultTabStop w:val=\"420\"/>"
    "<w:characterSpacingControl w:val=\"compressPunctuation\"/>"
    "<w:compat><w:compatSetting w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\" "
    "w:val=\"15\"/></w:compat></w:settings>";

// The deflate stream of this thread, made once and reset for every part: a
// batch zips thousands of parts, and a fresh stream each time costs more
// than compressing a part (its buffers are taken from and given back to the
// system again and again).
class Deflater
{
  public:
    // Raw deflate with no zlib header or trailer (negative window bits), as zip entries hold. When
    // setup fails m_ok stays false and every compress call throws.
    Deflater() { m_ok = deflateInit2(&m_z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater()
    {
        if (m_ok)
            deflateEnd(&m_z);
    }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    // Appends data, compressed, to out; returns the compressed size.
    qsizetype compress(const QByteArray &data, QByteArray &out)
    {
        // A reset starts a new stream while keeping the memory already allocated.
        if (!m_ok || deflateReset(&m_z) != Z_OK)
            throw AutomationError(QStringLiteral("无法生成文档：压缩失败。"));
        const qsizetype start = out.size();
        // Output space of at least deflateBound lets one Z_FINISH call finish the stream. Any
        // result other than Z_STREAM_END is treated as a failure.
        const uLong bound = deflateBound(&m_z, uLong(data.size()));
        out.resize(start + qsizetype(bound));
        m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        m_z.avail_in = uInt(data.size());
        m_z.next_out = reinterpret_cast<Bytef *>(out.data() + start);
        m_z.avail_out = uInt(bound);
        if (deflate(&m_z, Z_FINISH) != Z_STREAM_END)
            throw AutomationError(QStringLiteral("无法生成文档：压缩失败。"));
        // Trims the reserved space to what deflate actually produced.
        const qsizetype written = qsizetype(bound - m_z.avail_out);
        out.resize(start + written);
        return written;
    }

  private:
    z_stream m_z{};
    bool m_ok = false;
};

// The compressed form of the small parts, kept from one document to the
// next: the styles, settings, relationships and footer of a batch's
// documents are the same every time, and compressing a part costs most in
// what deflate does before it reads a byte (its tables are cleared for every
// part), so a batch compresses them once.
class PartCache
{
  public:
    struct Entry {
        QByteArray name, content, compressed;
        quint32 crc = 0;
    };
    static constexpr qsizetype kLargest = 8192; // the record's own text is never the same twice

    // Matches on both name and content, so a part whose bytes changed is compressed again. Parts
    // above kLargest are never looked up.
    const Entry *find(const QByteArray &name, const QByteArray &content) const
    {
        if (content.size() > kLargest)
            return nullptr;
        for (const Entry &e : m_entries)
            if (e.name == name && e.content == content)
                return &e;
        return nullptr;
    }
    // A new version under a known name replaces that entry. A new name is kept only while there
    // are fewer than 32 entries; later ones are simply compressed each time.
    void keep(const QByteArray &name, const QByteArray &content, quint32 crc, const QByteArray &compressed)
    {
        for (Entry &e : m_entries)
            if (e.name == name) {
                e = Entry{name, content, compressed, crc};
                return;
            }
        if (m_entries.size() < 32)
            m_entries.push_back(Entry{name, content, compressed, crc});
    }

  private:
    std::vector<Entry> m_entries;
};

// Little-endian, as the zip format stores its numbers: put32(0x04034b50) appends 50 4B 03 04.
void put16(QByteArray &out, quint32 v)
{
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

} // namespace

// Assembles the parts in archive order. The footer and core flags decide both which parts are
// added and what the content types and relationships declare.
Parts buildParts(const Document &doc)
{
    Parts p;
    const bool footer = doc.footer.has_value();
    // The core properties part exists only when a title or an author is set.
    const bool core = !doc.title.isEmpty() || !doc.author.isEmpty();
    p.files.append({QByteArrayLiteral("[Content_Types].xml"), contentTypes(footer, core)});
    p.files.append(
        {QByteArrayLiteral("_rels/.rels"), core ? QByteArray::fromRawData(kPackageRelsWithCore, sizeof kPackageRelsWithCore - 1)
                                                : QByteArray::fromRawData(kPackageRels, sizeof kPackageRels - 1)});
    // Each XML part adds its replaced characters to p.replacedCharacters, so the count covers the
    // body, the footer and the core properties.
    p.files.append({QByteArrayLiteral("word/document.xml"), documentXml(doc, p.replacedCharacters)});
    p.files.append({QByteArrayLiteral("word/_rels/document.xml.rels"), documentRels(footer)});
    p.files.append({QByteArrayLiteral("word/styles.xml"), QByteArray::fromRawData(kStyles, sizeof kStyles - 1)});
    p.files.append({QByteArrayLiteral("word/settings.xml"), QByteArray::fromRawData(kSettings, sizeof kSettings - 1)});
    if (footer)
        p.files.append({QByteArrayLiteral("word/footer1.xml"), footerXml(*doc.footer, p.replacedCharacters)});
    if (core)
        p.files.append({QByteArrayLiteral("docProps/core.xml"), coreXml(doc, p.replacedCharacters)});
    return p;
}

QByteArray zipParts(const Parts &parts)
{
    // A plain zip archive: each part deflated, with UTF-8 names, then the
    // central directory. Times are those of the archive format's epoch, as
    // a document's parts carry none of their own.
    thread_local Deflater deflater;
    // Both live as long as the thread does, so successive calls on one thread share the stream and
    // the cache, and separate threads never share them.
    thread_local PartCache cache;
    constexpr quint32 kDosTime = 0, kDosDate = (1 << 5) | 1; // 1980-01-01 00:00
    constexpr quint32 kUtf8 = 0x0800;
    // A capacity guess only: 22 bytes for the end record, plus, for each part, 76 for its local
    // (30) and central (46) headers, its name twice and its data with some slack for content that
    // does not compress. The buffer still grows if the guess is exceeded.
    qsizetype bound = 22;
    for (const auto &f : parts.files)
        bound += 76 + 2 * f.first.size() + f.second.size() + f.second.size() / 1000 + 64;
    QByteArray out;
    out.reserve(bound);
    QByteArray central;
    central.reserve(qsizetype(parts.files.size()) * 80);
    for (const auto &f : parts.files) {
        // Where this part's local header starts, recorded later in its central directory entry.
        const quint32 offset = quint32(out.size());
        const PartCache::Entry *known = cache.find(f.first, f.second);
        // A cached part reuses the stored CRC-32 of its uncompressed bytes. Otherwise the CRC is
        // computed over the whole content.
        const quint32 crc = known ? known->crc
                                  : quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(f.second.constData()),
                                                  uInt(f.second.size())));
        put32(out, 0x04034b50);
        // Version needed 20, the UTF-8 name flag and method 8, deflate.
        put16(out, 20);
        put16(out, kUtf8);
        put16(out, 8);
        put16(out, kDosTime);
        put16(out, kDosDate);
        put32(out, crc);
        // Position of the compressed-size field. It is written as zero now and patched once the
        // compressed length is known.
        const qsizetype sizes = out.size();
        put32(out, 0); // compressed size, below
        put32(out, quint32(f.second.size()));
        put16(out, quint32(f.first.size()));
        // No extra field follows the name.
        put16(out, 0);
        out.append(f.first);
        quint32 compressed = 0;
        if (known) {
            out.append(known->compressed);
            compressed = quint32(known->compressed.size());
        } else {
            const qsizetype start = out.size();
            compressed = quint32(deflater.compress(f.second, out));
            // Only small parts are kept, the same limit that find applies.
            if (f.second.size() <= PartCache::kLargest)
                cache.keep(f.first, f.second, crc, out.mid(start));
        }
        // Patches the placeholder, least significant byte first.
        for (int i = 0; i < 4; ++i)
            out[sizes + i] = char((compressed >> (8 * i)) & 0xFF);

        // The central entry repeats the local header's values, all known by now, and adds the
        // local header's offset. The comment length, disk number and attribute fields are zero.
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, kUtf8);
        put16(central, 8);
        put16(central, kDosTime);
        put16(central, kDosDate);
        put32(central, crc);
        put32(central, compressed);
        put32(central, quint32(f.second.size()));
        put16(central, quint32(f.first.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central.append(f.first);
    }
    // The end record: disk numbers zero, the part count given for both this disk and the total,
    // the directory's size and offset, and no comment.
    const quint32 centralOffset = quint32(out.size());
    out.append(central);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(parts.files.size()));
    put16(out, quint32(parts.files.size()));
    put32(out, quint32(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

void save(const Document &doc, const QString &fileName)
{
    // An empty name is refused before any part is built.
    if (fileName.isEmpty())
        throw AutomationError(QStringLiteral("文件名无效。"));
    const Parts parts = buildParts(doc);
    // Goes through word::writeFileAtomically: a failure throws AutomationError and leaves any file
    // already at that name as it was.
    writeFileAtomically(fileName, zipParts(parts));
}

} // namespace word::docx
