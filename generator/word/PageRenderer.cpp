/*
 * Turns the document model into painted pages on a paged device, on images or in a PDF file.
 * Paragraphs lays each paragraph out once into QTextLayout lines and keeps the layouts alive;
 * Paginator stacks those lines and table rows into Page records in text-area coordinates.
 * paintDocument then draws each page, plus a footer laid out again for every page so its fields
 * show that page's number. renderOn, renderImages and renderPdf differ mainly in the painter they
 * hand paintDocument for each page, and renderPdf also patches the finished PDF bytes. Line holds
 * raw pointers into a Paragraphs, so that object must outlive the painting of its pages.
 */
#include "word/PageRenderer.h"

#include "word/PdfTextMap.h"
#include "word/WordAutomation.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <vector>

namespace word
{

QStringList fontFamilies(const QString &name)
{
    // The document's name first (where the practice has that font), then
    // the faces a Linux desktop has in its place: 黑体 in a sans face, 宋体
    // in a serif one. A Latin face comes before the CJK one: letters and
    // digits set in the CJK faces lose their character mapping in Qt's PDF
    // output, so they could not be found in the file.
    static const QStringList serif{QStringLiteral("SimSun"),          QStringLiteral("NSimSun"),
                                   QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                                   QStringLiteral("DejaVu Serif"),    QStringLiteral("Noto Serif CJK SC"),
                                   QStringLiteral("AR PL UMing CN"),  QStringLiteral("Noto Sans CJK SC")};
    static const QStringList sans{QStringLiteral("SimHei"),           QStringLiteral("Arial"),
                                  QStringLiteral("Liberation Sans"),  QStringLiteral("DejaVu Sans"),
                                  QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei"),
                                  QStringLiteral("Noto Serif CJK SC")};
    // The result always starts with name itself, then one fallback list: "黑体" gives {"黑体",
    // "SimHei", "Arial", …}. A name like "楷体" matches no sans test and gets the serif list. "Noto
    // Sans CJK SC" counts as sans through its "Sans".
    QStringList f{name};
    if (name == QStringLiteral("黑体") || name.contains(QLatin1String("Hei"), Qt::CaseInsensitive) ||
        name.contains(QLatin1String("Sans"), Qt::CaseInsensitive) || name == QLatin1String("Arial"))
        f << sans;
    else
        f << serif;
    return f;
}

namespace
{

const double kLine = 0.5;        // border width, points
// Both are in points. Callers multiply them by the device scale, and the padding is also narrowed
// by a table's fit factor.
const double kCellPadding = 5.4; // Word's default cell margin left and right, points

// What the printout shows for characters a document cannot hold, and the
// manual line breaks.
QString printableText(const QString &text)
{
    QString t = text;
    // Each character is replaced in place, so the result is as long as the input. The format
    // ranges in Paragraphs::layout are counted on the unreplaced text and still line up.
    for (QChar &c : t) {
        const char16_t u = c.unicode();
        // Vertical tab, form feed, CR and LF become U+2028, at which QTextLayout breaks the line.
        // Other C0 controls except tab, and U+FFFE/U+FFFF, become U+FFFD.
        if (u == u'\v' || u == u'\f' || u == u'\r' || u == u'\n')
            c = QChar(QChar::LineSeparator);
        else if ((u < 0x20 && u != u'\t') || u == 0xFFFE || u == 0xFFFF)
            c = QChar(QChar::ReplacementCharacter);
    }
    return t;
}

QFont fontOf(const CharFormat &f)
{
    // An unset font name, size or weight falls back to 宋体, 10.5 points and normal weight.
    QFont font;
    font.setFamilies(fontFamilies(f.fontName.value_or(QStringLiteral("宋体"))));
    font.setPointSizeF(f.size.value_or(10.5));
    font.setWeight(f.bold.value_or(false) ? QFont::Bold : QFont::Normal);
    return font;
}

QTextCharFormat charFormatOf(const CharFormat &f)
{
    QTextCharFormat c;
    c.setFont(fontOf(f), QTextCharFormat::FontPropertiesAll);
    // The colour is read as 0x00BBGGRR, for example 0x00336699 gives red 0x99, green 0x66 and blue
    // 0x33. The value 0xFF000000 and an unset colour both print black.
    if (f.color && *f.color != qint32(0xFF000000)) {
        const quint32 v = quint32(*f.color);
        c.setForeground(QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)));
    } else {
        c.setForeground(Qt::black);
    }
    return c;
}

double spacingOf(const ParaFormat &p)
{
    // Rule 1 gives 1.5, rule 2 gives 2.0, and any other rule gives single spacing. The factor
    // multiplies each line's natural height.
    return p.lineSpacingRule == 1 ? 1.5 : p.lineSpacingRule == 2 ? 2.0 : 1.0;
}

// One line of laid-out text, or the room of an empty paragraph.
struct Line {
    const QTextLayout *layout = nullptr; // none: nothing to draw
    // The line's number within its layout, as QTextLayout::lineAt takes it.
    int index = 0;
    double top = 0;    // the line's own position in its layout
    double height = 0; // the room it takes, line spacing included
};

// Paragraphs laid out once each, kept for painting.
class Paragraphs
{
  public:
    // device supplies the font metrics for layout, and scale is device pixels per point.
    Paragraphs(const QPaintDevice *device, double scale) : m_device(device), m_scale(scale) {}

    // Lays p out at width (device pixels) and appends its lines.
    void layout(const Paragraph &p, double width, int page, int pages, std::vector<Line> &out)
    {
        QString text;
        QList<QTextLayout::FormatRange> formats;
        for (const Run &r : p.runs) {
            QString t = r.text;
            // Page fields show page and pages as passed in. Runs that end up empty are skipped and
            // get no format range.
            if (r.fieldType == FieldPage)
                t = QString::number(page);
            else if (r.fieldType == FieldNumPages)
                t = QString::number(pages);
            if (t.isEmpty())
                continue;
            QTextLayout::FormatRange range;
            range.start = int(text.size());
            range.length = int(t.size());
            range.format = charFormatOf(r.format);
            formats.append(range);
            text += printableText(t);
        }
        const double spacing = spacingOf(p.format);
        // An empty paragraph has no layout. It still takes one line of room, sized by its
        // paragraph mark's font and its spacing.
        if (text.isEmpty()) {
            const QFontMetricsF fm(fontOf(p.mark), m_device);
            out.push_back({nullptr, 0, 0, fm.height() * spacing});
            return;
        }
        // The layout's base font comes from the first run, even when that run was skipped as
        // empty, or from the mark when there are no runs.
        auto layout = std::make_unique<QTextLayout>(text, fontOf(p.runs.isEmpty() ? p.mark : p.runs.first().format),
                                                    const_cast<QPaintDevice *>(m_device));
        QTextOption option;
        static const Qt::Alignment align[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify,
                                              Qt::AlignJustify};
        // alignment is clamped to 0..4, and 3 and 4 both justify, so an alignment of 7 also
        // justifies.
        option.setAlignment(align[qBound(0, p.format.alignment, 4)]);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setUseDesignMetrics(true);
        option.setTabStopDistance(21.0 * m_scale); // Word's default tab stop: two characters of 10.5 points
        layout->setTextOption(option);
        layout->setFormats(formats);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        double y = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            // Width is kept at least 1 pixel, so a cell narrower than its padding still lays out,
            // one character per line.
            line.setLineWidth(qMax(1.0, width));
            line.setPosition(QPointF(0, y));
            // y accumulates the spaced heights. Each Line's top is therefore its offset within the
            // layout, which place() subtracts again.
            const double h = line.height() * spacing;
            out.push_back({layout.get(), line.lineNumber(), y, h});
            y += h;
        }
        layout->endLayout();
        // The layout is stored only after the Lines point at it. The unique_ptr keeps its address
        // fixed while m_layouts grows.
        m_layouts.push_back(std::move(layout));
    }

  private:
    const QPaintDevice *m_device;
    double m_scale;
    std::vector<std::unique_ptr<QTextLayout>> m_layouts;
};

// What one page shows: text lines and border lines, in text-area coordinates.
struct Page {
    struct Text {
        Line line;
        // Already corrected by the line's top, so drawing the QTextLine at this point puts its top
        // where the paginator placed it.
        QPointF at; // where the line's top-left goes
    };
    std::vector<Text> texts;
    std::vector<QLineF> borders;
};

struct CellBox {
    std::vector<Line> lines;
    double x = 0, width = 0, content = 0;
    int verticalAlignment = 0;
    // Border index for the cell's left and right edges: -2 on the table's left edge, -4 on its
    // right edge, -6 between columns.
    int left = -6, right = -6; // border indexes
};

class Paginator
{
  public:
    Paginator(Paragraphs &paras, double scale, double textWidth, double textHeight)
        : m_paras(paras), m_scale(scale), m_width(textWidth), m_height(textHeight)
    {
        // Starts with one page, so pages().back() always exists and an empty body still yields one
        // page.
        m_pages.emplace_back();
    }

    void story(const Story &s)
    {
        for (const Block &b : s.blocks) {
            if (b.isTable())
                table(*b.table);
            else
                paragraph(b.paragraph);
        }
    }

    std::vector<Page> &pages() { return m_pages; }

  private:
    void newPage()
    {
        m_pages.emplace_back();
        m_y = 0;
    }

    void place(const Line &l, double x, double y)
    {
        // Lines without a layout, which are empty paragraphs, take room but add nothing to the
        // page.
        if (l.layout)
            m_pages.back().texts.push_back({l, QPointF(x, y - l.top)});
    }

    void paragraph(const Paragraph &p)
    {
        std::vector<Line> lines;
        m_paras.layout(p, m_width, 0, 0, lines);
        for (const Line &l : lines) {
            // A line that would cross the bottom goes to a new page, unless the page is still
            // empty. There even a line taller than the page is placed. For example, with a text
            // height of 1000, m_y at 980 and a line of 30, the line starts a new page.
            if (m_y + l.height > m_height && m_y > 0)
                newPage();
            place(l, 0, m_y);
            m_y += l.height;
        }
    }

    void border(const Table &t, int wordIndex, QLineF line)
    {
        // A border is drawn only where the table's border at that index is not 0, and always on
        // the page being filled.
        if (t.border(wordIndex) != 0)
            m_pages.back().borders.push_back(line);
    }

    // Borders of one row (or one page's part of it) between top and bottom.
    void rowBorders(const Table &t, const std::vector<CellBox> &cells, double top, double bottom, int topIndex, int bottomIndex)
    {
        if (cells.empty())
            return;
        // The horizontal lines span from the first cell's left edge to the last cell's right edge.
        // Vertical lines go at each cell's left edge, and at the right edge of the last cell only.
        const double left = cells.front().x, right = cells.back().x + cells.back().width;
        border(t, topIndex, QLineF(left, top, right, top));
        border(t, bottomIndex, QLineF(left, bottom, right, bottom));
        for (const CellBox &c : cells) {
            border(t, c.left, QLineF(c.x, top, c.x, bottom));
            if (&c == &cells.back())
                border(t, c.right, QLineF(c.x + c.width, top, c.x + c.width, bottom));
        }
    }

    void table(const Table &t)
    {
        // Column widths in device pixels, narrowed together into the text area.
        std::vector<double> widths;
        double total = 0;
        for (double w : t.columnWidths) {
            widths.push_back(w * m_scale);
            total += w * m_scale;
        }
        // Columns wider than the text area shrink by one factor. For example, two 300-pixel
        // columns in a 450-pixel area get fit 0.75, giving 225 each; narrower tables keep their
        // widths.
        const double fit = total > m_width ? m_width / total : 1.0;
        for (double &w : widths)
            w *= fit;
        total *= fit;
        // rowsAlignment 1 centres the table, 2 puts it against the right edge, and anything else
        // keeps it at the left.
        const double x0 = t.rowsAlignment == 1 ? (m_width - total) / 2 : t.rowsAlignment == 2 ? m_width - total : 0;
        const double padding = kCellPadding * m_scale * fit;

        for (int r = 0; r < t.rows.size(); ++r) {
            const TableRow &row = t.rows[r];
            std::vector<CellBox> cells;
            int g = 0;
            for (int c = 0; c < row.cells.size(); ++c) {
                const Cell &cell = row.cells[c];
                CellBox box;
                box.x = x0;
                for (int i = 0; i < g; ++i)
                    box.x += widths[size_t(i)];
                // g is the cell's grid column. A span is summed over the grid columns it covers,
                // stopping at the grid's end, so a span past the last column adds nothing more.
                for (int i = 0; i < cell.gridSpan && g + i < int(widths.size()); ++i)
                    box.width += widths[size_t(g + i)];
                box.left = g == 0 ? -2 : -6;
                g += cell.gridSpan;
                box.right = g >= int(widths.size()) ? -4 : -6;
                box.verticalAlignment = cell.verticalAlignment;
                for (const Paragraph &p : cell.paragraphs)
                    m_paras.layout(p, box.width - 2 * padding, 0, 0, box.lines);
                for (const Line &l : box.lines)
                    box.content += l.height;
                cells.push_back(std::move(box));
            }
            // The row's stated height is a minimum; the tallest cell content can make the row
            // taller.
            double height = row.height * m_scale;
            for (const CellBox &c : cells)
                height = qMax(height, c.content);
            // Horizontal border indexes: -1 above the first row, -3 below the last row, -5 between
            // rows.
            const int topIndex = r == 0 ? -1 : -5;
            const int bottomIndex = r == t.rows.size() - 1 ? -3 : -5;

            // A row that fits in what is left of the page stays there whole;
            // one that does not flows on to the next page at line boundaries,
            // as the word processor breaks rows (the documents allow it), so
            // no page is left half empty.
            if (m_y + height <= m_height) {
                for (const CellBox &c : cells) {
                    double y = m_y;
                    // Vertical alignment 1 centres a cell's lines in the row, 3 puts them at the
                    // bottom, and anything else puts them at the top.
                    if (c.verticalAlignment == 1)
                        y += (height - c.content) / 2;
                    else if (c.verticalAlignment == 3)
                        y += height - c.content;
                    for (const Line &l : c.lines) {
                        place(l, c.x + padding, y);
                        y += l.height;
                    }
                }
                rowBorders(t, cells, m_y, m_y + height, topIndex, bottomIndex);
                m_y += height;
                continue;
            }

            // A row taller than a page flows on at line boundaries, each cell
            // on its own; what one part shows is never shown again.
            std::vector<size_t> next(cells.size(), 0);
            bool first = true;
            for (;;) {
                const double room = m_height - m_y;
                // Each pass takes, for every cell, the lines from next[i] that fit in the room
                // left. until[i] marks where that cell stops on this page.
                std::vector<size_t> until(cells.size());
                double used = 0;
                bool any = false, rest = false;
                for (size_t i = 0; i < cells.size(); ++i) {
                    double h = 0;
                    size_t k = next[i];
                    // A line taller than a whole page still goes somewhere.
                    while (k < cells[i].lines.size() && (h + cells[i].lines[k].height <= room || (h == 0 && m_y == 0)))
                        h += cells[i].lines[k++].height;
                    until[i] = k;
                    used = qMax(used, h);
                    any = any || k > next[i];
                    rest = rest || k < cells[i].lines.size();
                }
                // When no cell can show a line and the page already holds something, the pass is
                // retried on a fresh page.
                if (!any && m_y > 0) {
                    newPage();
                    continue;
                }
                // While any cell has lines left, the part fills the rest of the page. The last
                // part takes its tallest cell. For example, when everything fits at once but the
                // stated height (300) exceeds the room (200), the part takes min(300, 200) = 200.
                const double partHeight = rest ? room : qMax(used, first ? qMin(height, room) : used);
                for (size_t i = 0; i < cells.size(); ++i) {
                    const CellBox &c = cells[i];
                    double y = m_y;
                    // Only a cell shown whole in one part is centred. Bottom alignment is not
                    // applied to rows that are split.
                    const bool whole = next[i] == 0 && until[i] == c.lines.size();
                    if (whole && c.verticalAlignment == 1)
                        y += (partHeight - c.content) / 2;
                    for (size_t k = next[i]; k < until[i]; ++k) {
                        place(c.lines[k], c.x + padding, y);
                        y += c.lines[k].height;
                    }
                    next[i] = until[i];
                }
                // The row's own top border is drawn on its first part only, and its own bottom
                // border on its last part only. Split edges use the between-rows index.
                rowBorders(t, cells, m_y, m_y + partHeight, first ? topIndex : -5, rest ? -5 : bottomIndex);
                m_y += partHeight;
                first = false;
                if (!rest)
                    break;
                newPage();
            }
        }
    }

    Paragraphs &m_paras;
    double m_scale, m_width, m_height;
    double m_y = 0;
    std::vector<Page> m_pages;
};

void drawLine(QPainter &painter, const QTextLayout &layout, int index, QPointF at, DrawnGlyphs *drawn)
{
    // Each line is recorded right after it is painted, so drawn sees the lines in painting order.
    layout.lineAt(index).draw(&painter, at);
    if (drawn)
        drawn->addLine(layout, index);
}

void paintPage(QPainter &painter, const Page &page, QPointF origin, double scale, DrawnGlyphs *drawn)
{
    // Borders are painted before text. Flat caps keep the lines from running past their end points
    // by half the pen width.
    painter.setPen(QPen(Qt::black, kLine * scale, Qt::SolidLine, Qt::FlatCap));
    for (const QLineF &l : page.borders)
        painter.drawLine(l.translated(origin));
    for (const Page::Text &t : page.texts)
        drawLine(painter, *t.line.layout, t.line.index, t.at + origin, drawn);
}

} // namespace

namespace
{
// Lays the document out for device (its fonts' metrics at resolution) and
// paints each page with the painter painterFor gives for it; drawn, where
// given, learns every line in the order it is painted.
int paintDocument(const Document &d, QPaintDevice &device, int resolution,
                  const std::function<QPainter &(int page, int count)> &painterFor, DrawnGlyphs *drawn = nullptr)
{
    double pw = 0, ph = 0;
    paperSizePoints(d.page.paperSize, &pw, &ph);
    const double scale = resolution / 72.0; // device pixels per point
    // Text-area size in device pixels. Body coordinates are relative to its top-left corner, which
    // is origin.
    const double textW = (pw - d.page.leftMargin - d.page.rightMargin) * scale;
    const double textH = (ph - d.page.topMargin - d.page.bottomMargin) * scale;

    Paragraphs paras(&device, scale);
    Paginator body(paras, scale, textW, textH);
    body.story(d.body);
    std::vector<Page> &pages = body.pages();
    const int count = int(pages.size());

    const QPointF origin(d.page.leftMargin * scale, d.page.topMargin * scale);
    for (int i = 0; i < count; ++i) {
        QPainter &painter = painterFor(i, count);
        paintPage(painter, pages[size_t(i)], origin, scale, drawn);
        if (d.footer) {
            // Laid out per page: its fields show this page's number and the
            // count; its last line ends the footer distance above the edge.
            Paragraphs numbered(&device, scale);
            std::vector<Line> lines;
            double y = ph * scale - d.page.footerDistance * scale;
            for (const Block &b : d.footer->blocks)
                if (!b.isTable())
                    numbered.layout(b.paragraph, textW, i + 1, count, lines);
            for (const Line &l : lines)
                y -= l.height;
            for (const Line &l : lines) {
                if (l.layout)
                    drawLine(painter, *l.layout, l.index, QPointF(d.page.leftMargin * scale, y - l.top), drawn);
                y += l.height;
            }
        }
    }
    return count;
}
} // namespace

namespace
{
int renderOn(const Document &d, QPagedPaintDevice &device, int resolution, DrawnGlyphs *drawn)
{
    double pw = 0, ph = 0;
    paperSizePoints(d.page.paperSize, &pw, &ph);
    // A custom page of the paper's size in points with zero margins. The painter covers the whole
    // sheet, and paintDocument applies the margins itself.
    device.setPageLayout(QPageLayout(QPageSize(QSizeF(pw, ph), QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    QPainter painter;
    if (!painter.begin(&device))
        throw AutomationError(QStringLiteral("无法开始打印。"));
    const int count = paintDocument(
        d, device, resolution,
        [&](int page, int) -> QPainter & {
            // The first page is open once begin succeeds; only the later pages need newPage, and a
            // failure throws.
            if (page > 0 && !device.newPage())
                throw AutomationError(QStringLiteral("打印失败。"));
            return painter;
        },
        drawn);
    if (!painter.end())
        throw AutomationError(QStringLiteral("打印失败。"));
    return count;
}

bool hasCharacterBeyondBasicPlane(const Story &story)
{
    // A high surrogate starts a character beyond the basic plane. Tables are searched through
    // every cell's paragraphs.
    const auto beyond = [](const Paragraph &p) {
        for (const Run &r : p.runs)
            for (QChar c : r.text)
                if (c.isHighSurrogate())
                    return true;
        return false;
    };
    for (const Block &b : story.blocks) {
        if (!b.isTable() && beyond(b.paragraph))
            return true;
        if (b.isTable())
            for (const TableRow &row : b.table->rows)
                for (const Cell &cell : row.cells)
                    for (const Paragraph &p : cell.paragraphs)
                        if (beyond(p))
                            return true;
    }
    return false;
}
} // namespace

int renderDocument(const Document &d, QPagedPaintDevice &device, int resolution)
{
    return renderOn(d, device, resolution, nullptr);
}

QList<QImage> renderImages(const Document &d, int dpi)
{
    double pw = 0, ph = 0;
    paperSizePoints(d.page.paperSize, &pw, &ph);
    const QSize size(qRound(pw * dpi / 72.0), qRound(ph * dpi / 72.0));
    const auto blank = [&] {
        QImage page(size, QImage::Format_RGB32);
        // Dots per metre from dpi: 300 dpi gives qRound(300 / 0.0254) = 11811.
        page.setDotsPerMeterX(qRound(dpi / 0.0254));
        page.setDotsPerMeterY(qRound(dpi / 0.0254));
        page.fill(Qt::white);
        return page;
    };
    // This image only supplies font metrics at dpi for layout; it is never painted.
    QImage metrics = blank();
    QList<QImage> pages;
    std::unique_ptr<QPainter> painter;
    paintDocument(d, metrics, dpi, [&](int, int) -> QPainter & {
        // The previous page's painter ends before the list grows, because appending may move the
        // QImage objects it points at.
        painter.reset();
        pages.append(blank());
        painter = std::make_unique<QPainter>(&pages.last());
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::TextAntialiasing);
        return *painter;
    });
    // Ends the last page's painter before the images are returned.
    painter.reset();
    return pages;
}

QByteArray renderPdf(const Document &doc, int *pages)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    std::unique_ptr<DrawnGlyphs> drawn;
    {
        QPdfWriter writer(&buffer);
        // At 1200 dpi, paintDocument's scale is 1200 / 72 ≈ 16.7 device pixels per point.
        writer.setResolution(1200);
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        writer.setTitle(doc.title);
        // Qt names no author; its creator field is renamed below.
        writer.setCreator(doc.author);
        // The XMP declares PDF/A part 1, conformance B, matching the version set above, with the
        // title and author escaped into it.
        QByteArray xmp = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                         "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">";
        xmp += doc.title.toHtmlEscaped().toUtf8();
        xmp += "</rdf:li></rdf:Alt></dc:title><dc:creator><rdf:Seq><rdf:li>";
        xmp += doc.author.toHtmlEscaped().toUtf8();
        xmp += "</rdf:li></rdf:Seq></dc:creator></rdf:Description>"
               "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" pdf:Producer=\"Tessaro\"/>"
               "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"1\" "
               "pdfaid:conformance=\"B\"/></rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>";
        writer.setDocumentXmpMetadata(xmp);
        // Only a document with such characters pays for noting every glyph.
        if (hasCharacterBeyondBasicPlane(doc.body) || (doc.footer && hasCharacterBeyondBasicPlane(*doc.footer)))
            drawn = std::make_unique<DrawnGlyphs>();
        // The writer lives only inside this block, so all its output is in pdf before the byte
        // patches below run.
        const int n = renderOn(doc, writer, writer.resolution(), drawn.get());
        if (pages)
            *pages = n;
    }
    buffer.close();
    // The information dictionary's "/Creator" becomes "/Author " (as long):
    // every offset of the file stays where it was.
    const qsizetype info = pdf.lastIndexOf("\n/Creator (");
    if (info >= 0)
        pdf.replace(info + 1, 8, "/Author ");
    if (drawn)
        mapBeyondBasicPlane(pdf, *drawn);
    // The fallback lists of the serif and the sans face, each led by its Chinese name.
    QStringList families = fontFamilies(QStringLiteral("宋体"));
    families += fontFamilies(QStringLiteral("黑体"));
    mapRadicalsToIdeographs(pdf, families);
    return pdf;
}

} // namespace word
