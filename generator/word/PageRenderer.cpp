#include "word/PageRenderer.h"

#include "shared/InstallSettings.h"
#include "word/WordAutomation.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <cstdio>

namespace word
{

namespace
{

// Chinese font names as documents name them, then the fonts a Linux desktop
// usually has in their place: a Latin face first (so letters and digits keep
// their plain glyphs, which PDF text extraction can map back), then a CJK face.
QStringList fontFamilies(const QString &name)
{
    static const QStringList serif{QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                                   QStringLiteral("DejaVu Serif"),    QStringLiteral("Noto Serif CJK SC"),
                                   QStringLiteral("AR PL UMing CN"),  QStringLiteral("Noto Sans CJK SC")};
    static const QStringList sans{QStringLiteral("Arial"),
                                  QStringLiteral("Liberation Sans"),
                                  QStringLiteral("DejaVu Sans"),
                                  QStringLiteral("Noto Sans CJK SC"),
                                  QStringLiteral("WenQuanYi Zen Hei"),
                                  QStringLiteral("Noto Serif CJK SC")};
    QStringList f{name};
    if (name == QLatin1String("黑体"))
        f << QStringLiteral("SimHei") << sans;
    else if (name == QLatin1String("宋体") || name == QLatin1String("新宋体"))
        f << QStringLiteral("SimSun") << QStringLiteral("NSimSun") << serif;
    else
        f << serif;
    return f;
}

// What the printout shows for characters a document cannot hold, and the
// manual line breaks.
QString printableText(const QString &text)
{
    QString t = text;
    for (QChar &c : t) {
        const char16_t u = c.unicode();
        if (u == u'\v' || u == u'\f' || u == u'\r' || u == u'\n')
            c = QChar(QChar::LineSeparator);
        else if ((u < 0x20 && u != u'\t') || u == 0xFFFE || u == 0xFFFF)
            c = QChar(QChar::ReplacementCharacter);
    }
    return t;
}

// The text layout takes fixed lengths (column widths, borders, paddings) in
// pixels of the default resolution and scales them to the printer itself;
// the resolution is Qt's own choice of default.
double layoutDpi()
{
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return qRound(screen->logicalDotsPerInchY());
    return 96;
}

class Builder
{
  public:
    // scale: layout length units per point.
    explicit Builder(double scale) : m_scale(scale) {}

    QTextCharFormat charFormat(const CharFormat &f) const
    {
        QTextCharFormat c;
        c.setFontFamilies(fontFamilies(f.fontName.value_or(QStringLiteral("宋体"))));
        c.setFontPointSize(f.size.value_or(10.5));
        c.setFontWeight(f.bold.value_or(false) ? QFont::Bold : QFont::Normal);
        if (f.color && *f.color != qint32(0xFF000000)) {
            const quint32 v = quint32(*f.color);
            c.setForeground(QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)));
        }
        return c;
    }

    QTextBlockFormat blockFormat(const ParaFormat &p) const
    {
        QTextBlockFormat b;
        static const Qt::Alignment align[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify,
                                              Qt::AlignJustify};
        b.setAlignment(align[qBound(0, p.alignment, 4)]);
        if (p.lineSpacingRule == 1)
            b.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        else if (p.lineSpacingRule == 2)
            b.setLineHeight(200, QTextBlockFormat::ProportionalHeight);
        return b;
    }

    // Writes a paragraph at the cursor: into the current (empty) block when
    // reuse is set, else into a new block. The first block of a table cell
    // keeps its character format: that is the cell's own format.
    void paragraph(QTextCursor &cur, const Paragraph &p, bool reuse, int page, int pages, bool firstInCell = false) const
    {
        const QTextBlockFormat bf = blockFormat(p.format);
        const QTextCharFormat mark = charFormat(p.mark);
        if (reuse) {
            cur.setBlockFormat(bf);
            if (!firstInCell)
                cur.setBlockCharFormat(mark);
        } else {
            cur.insertBlock(bf, mark);
        }
        for (const Run &r : p.runs) {
            QString text = r.text;
            if (r.fieldType == FieldPage)
                text = QString::number(page);
            else if (r.fieldType == FieldNumPages)
                text = QString::number(pages);
            if (!text.isEmpty())
                cur.insertText(printableText(text), charFormat(r.format));
        }
    }

    void table(QTextCursor &cur, const Table &t) const
    {
        QTextTableFormat tf;
        QList<QTextLength> widths;
        for (double w : t.columnWidths)
            widths << QTextLength(QTextLength::FixedLength, w * m_scale);
        tf.setColumnWidthConstraints(widths);
        tf.setAlignment(t.rowsAlignment == 1 ? Qt::AlignHCenter : t.rowsAlignment == 2 ? Qt::AlignRight : Qt::AlignLeft);
        tf.setCellSpacing(0);
        tf.setCellPadding(0);
        tf.setMargin(0);
        // Half-point single lines, drawn by the cells (outer ones from the
        // table's outer borders, the others from its inside borders).
        const double line = 0.5 * m_scale;
        tf.setBorderCollapse(true);
        tf.setBorder(0);
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tf.setBorderBrush(Qt::black);
        auto width = [&](int wordIndex) { return t.border(wordIndex) != 0 ? line : 0.0; };

        QTextTable *qt = cur.insertTable(int(t.rows.size()), t.gridColumns(), tf);
        for (int r = 0; r < t.rows.size(); ++r) {
            const TableRow &row = t.rows[r];
            int g = 0;
            for (const Cell &c : row.cells) {
                if (c.gridSpan > 1)
                    qt->mergeCells(r, g, 1, c.gridSpan);
                QTextTableCell cell = qt->cellAt(r, g);
                QTextTableCellFormat cf = cell.format().toTableCellFormat();
                // Word's default cell margins: 0.19 cm left and right.
                cf.setLeftPadding(5.4 * m_scale);
                cf.setRightPadding(5.4 * m_scale);
                cf.setTopPadding(0);
                cf.setBottomPadding(0);
                const int last = g + c.gridSpan - 1;
                cf.setTopBorder(width(r == 0 ? -1 : -5));
                cf.setBottomBorder(width(r == t.rows.size() - 1 ? -3 : -5));
                cf.setLeftBorder(width(g == 0 ? -2 : -6));
                cf.setRightBorder(width(last == t.gridColumns() - 1 ? -4 : -6));
                cf.setBorderBrush(Qt::black);
                cf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                // The first paragraph's mark sizes an empty first line.
                cf.merge(charFormat(c.paragraphs.first().mark));
                cf.setVerticalAlignment(c.verticalAlignment == 1   ? QTextCharFormat::AlignMiddle
                                        : c.verticalAlignment == 3 ? QTextCharFormat::AlignBottom
                                                                   : QTextCharFormat::AlignTop);
                cell.setFormat(cf);
                QTextCursor cc = cell.firstCursorPosition();
                for (int i = 0; i < c.paragraphs.size(); ++i)
                    paragraph(cc, c.paragraphs[i], i == 0, 0, 0, i == 0);
                g += c.gridSpan;
            }
        }
        cur = qt->lastCursorPosition();
        cur.movePosition(QTextCursor::NextBlock);
    }

    void story(QTextDocument &doc, const Story &s, int page, int pages) const
    {
        QTextCursor cur(&doc);
        bool reuse = true; // the document's first block, and the block Qt leaves after a table
        for (const Block &b : s.blocks) {
            if (b.isTable()) {
                if (!reuse)
                    cur.insertBlock();
                table(cur, *b.table);
                reuse = true;
            } else {
                paragraph(cur, b.paragraph, reuse, page, pages);
                reuse = false;
            }
        }
    }

  private:
    double m_scale;
};

void prepare(QTextDocument &doc, QPrinter &printer, double width)
{
    doc.documentLayout()->setPaintDevice(&printer);
    doc.setDocumentMargin(0);
    doc.setUseDesignMetrics(true);
    QTextCharFormat base = Builder(1).charFormat(CharFormat());
    doc.setDefaultFont(base.font());
    doc.setTextWidth(width);
}

} // namespace

int renderDocument(const Document &d, QPrinter &printer)
{
    double pw = 0, ph = 0;
    paperSizePoints(d.page.paperSize, &pw, &ph);
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(pw, ph), QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    QPainter painter;
    if (!painter.begin(&printer))
        throw AutomationError(QStringLiteral("无法开始打印。"));
    const double scale = printer.resolution() / 72.0; // device pixels per point
    const Builder build(layoutDpi() / 72.0);
    const double bodyW = (pw - d.page.leftMargin - d.page.rightMargin) * scale;
    const double bodyH = (ph - d.page.topMargin - d.page.bottomMargin) * scale;

    QTextDocument body;
    prepare(body, printer, bodyW);
    body.setPageSize(QSizeF(bodyW, bodyH));
    build.story(body, d.body, 0, 0);
    const int pages = qMax(1, body.pageCount());

    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            printer.newPage();
        painter.save();
        // Clipped to the page's share of the text height only: a table wider
        // than the text area may reach into the margins, as in Word.
        const QRectF view(-d.page.leftMargin * scale, i * bodyH, pw * scale, bodyH);
        painter.translate(d.page.leftMargin * scale, d.page.topMargin * scale - i * bodyH);
        painter.setClipRect(view);
        ctx.clip = view;
        body.documentLayout()->draw(&painter, ctx);
        painter.restore();

        if (d.footer) {
            QTextDocument footer;
            prepare(footer, printer, bodyW);
            build.story(footer, *d.footer, i + 1, pages);
            const double h = footer.size().height();
            painter.save();
            painter.translate(d.page.leftMargin * scale, ph * scale - d.page.footerDistance * scale - h);
            QAbstractTextDocumentLayout::PaintContext fctx;
            fctx.palette.setColor(QPalette::Text, Qt::black);
            footer.documentLayout()->draw(&painter, fctx);
            painter.restore();
        }
    }
    if (!painter.end())
        throw AutomationError(QStringLiteral("打印失败。"));
    return pages;
}

void printDocument(const Document &doc)
{
    const velmo::InstallSettings &s = velmo::InstallSettings::current();
    if (!s.printPdfFile.isEmpty()) {
        // Printed beside the file and moved into place, so a failed print
        // never leaves a broken PDF under the chosen name.
        const QFileInfo target(s.printPdfFile);
        QTemporaryFile tmp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
        if (!tmp.open())
            throw AutomationError(QStringLiteral("无法写入打印文件“%1”：%2").arg(s.printPdfFile, tmp.errorString()));
        tmp.close();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(tmp.fileName());
        printer.setDocName(target.completeBaseName());
        renderDocument(doc, printer);
        if (std::rename(QFile::encodeName(tmp.fileName()).constData(),
                        QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
            throw AutomationError(QStringLiteral("无法写入打印文件“%1”。").arg(s.printPdfFile));
        tmp.setAutoRemove(false);
        return;
    }
    const QPrinterInfo info = s.printerName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(s.printerName);
    if (info.isNull()) {
        if (!s.printerName.isEmpty())
            throw AutomationError(QStringLiteral("找不到打印机“%1”，请检查安装设置中的打印机名称。").arg(s.printerName));
        throw AutomationError(QStringLiteral("没有可用的打印机。请先安装打印机并设为默认打印机，"
                                             "或在安装设置（Velmo.conf）的 Print/PdfFile 中指定打印到的PDF文件。"));
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Tessaro"));
    renderDocument(doc, printer);
}

} // namespace word
