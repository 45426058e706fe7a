#pragma once
// The document the automation layer builds in memory: stories of paragraphs
// and tables, as a word processor keeps them. The OOXML writer and the page
// renderer both read this one model, so a saved file and a printout agree.
#include <QString>
#include <QVector>
#include <memory>
#include <optional>

namespace word
{

// Character formatting. An unset member inherits the document default.
struct CharFormat {
    std::optional<QString> fontName;
    std::optional<double> size; // points
    std::optional<bool> bold;
    std::optional<qint32> color; // a colour value as Word passes it: 0x00BBGGRR
    bool operator==(const CharFormat &) const = default;
};

// Field types with Word's published numbers.
enum FieldType { NoField = 0, FieldNumPages = 26, FieldPage = 33 };

// The other values the automation calls take, with Word's published numbers.
enum PaperSizeNumber { PaperLetter = 2, PaperLegal = 4, PaperA3 = 6, PaperA4 = 7, PaperA5 = 9 };
enum ParagraphAlignment { AlignParagraphLeft = 0, AlignParagraphCenter = 1, AlignParagraphRight = 2, AlignParagraphJustify = 3 };
enum LineSpacingRule { LineSpaceSingle = 0, LineSpace1pt5 = 1, LineSpaceDouble = 2 };
enum RowAlignment { AlignRowLeft = 0, AlignRowCenter = 1, AlignRowRight = 2 };
enum CellVerticalAlignment { AlignVerticalTop = 0, AlignVerticalCenter = 1, AlignVerticalBottom = 3 };
enum BorderIndex {
    BorderTop = -1,
    BorderLeft = -2,
    BorderBottom = -3,
    BorderRight = -4,
    BorderHorizontal = -5,
    BorderVertical = -6
};
enum LineStyle { LineStyleNone = 0, LineStyleSingle = 1 };
// Selection.Move, MoveRight and EndKey.
enum MoveUnit { UnitCharacter = 1, UnitLine = 5, UnitStory = 6, UnitCell = 12 };
// View.SeekView.
enum SeekViewNumber { SeekMainDocument = 0, SeekPrimaryFooter = 4, SeekCurrentPageFooter = 10 };
// Font.Color: 0x00BBGGRR.
enum ColorValue { ColorBlack = 0, ColorRed = 0x0000FF };

struct Run {
    QString text; // for a field: the result shown until the field is updated
    CharFormat format;
    int fieldType = NoField;
    QString fieldText; // the extra text argument given when the field was added
    bool preserveFormatting = false;
};

struct ParaFormat {
    int alignment = 0;       // 0 left, 1 centred, 2 right, 3 justified
    int lineSpacingRule = 0; // 0 single, 1 one and a half, 2 double
    bool operator==(const ParaFormat &) const = default;
};

struct Paragraph {
    QVector<Run> runs;
    ParaFormat format;
    CharFormat mark; // the paragraph mark: the formatting of text typed into an empty paragraph
    bool isEmpty() const
    {
        for (const Run &r : runs)
            if (r.fieldType != NoField || !r.text.isEmpty())
                return false;
        return true;
    }
    QString text() const
    {
        QString t;
        for (const Run &r : runs)
            t += r.text;
        return t;
    }
};

struct Cell {
    QVector<Paragraph> paragraphs{Paragraph()};
    int verticalAlignment = 0; // 0 top, 1 centred, 3 bottom
    int gridSpan = 1;          // grid columns covered (merged cells)
    bool isEmpty() const
    {
        for (const Paragraph &p : paragraphs)
            if (!p.isEmpty())
                return false;
        return true;
    }
};

struct TableRow {
    QVector<Cell> cells;
    double height = 0; // points, at least; 0: as the content needs
};

// Border indexes as Word numbers them: -1 top, -2 left, -3 bottom, -4 right,
// -5 inside horizontal, -6 inside vertical. Line style 0 none, 1 single.
struct Table {
    QVector<TableRow> rows;
    QVector<double> columnWidths; // points, one per grid column
    int rowsAlignment = 0;        // 0 left, 1 centred, 2 right
    int borders[6] = {1, 1, 1, 1, 1, 1};
    int &border(int wordIndex) { return borders[-wordIndex - 1]; }
    int border(int wordIndex) const { return borders[-wordIndex - 1]; }
    int gridColumns() const { return int(columnWidths.size()); }
    // The first grid column (from 0) of the n-th cell of a row.
    int gridColumnOf(int row, int cell) const
    {
        int g = 0;
        for (int i = 0; i < cell; ++i)
            g += rows[row].cells[i].gridSpan;
        return g;
    }
    double cellWidth(int row, int cell) const
    {
        const int g = gridColumnOf(row, cell);
        double w = 0;
        for (int i = 0; i < rows[row].cells[cell].gridSpan; ++i)
            w += columnWidths.value(g + i);
        return w;
    }
};

// A story is a run of blocks; each block is a paragraph or a table.
struct Block {
    Paragraph paragraph;
    std::shared_ptr<Table> table;
    bool isTable() const { return bool(table); }
};

struct Story {
    QVector<Block> blocks{Block()};
};

struct PageSetup {
    double leftMargin = 90, rightMargin = 90, topMargin = 72, bottomMargin = 72; // points
    int paperSize = PaperA4;
    double footerDistance = 49.6; // from the page's bottom edge, points
};

// Paper sizes in points for the paper numbers the layer knows; false for others.
bool paperSizePoints(int paperSize, double *width, double *height);

struct Document {
    Story body;
    std::optional<Story> footer;
    PageSetup page;
    // Built-in document properties: the saved file's and the PDF's title and author.
    QString title, author;
    double textWidth() const
    {
        double w = 0, h = 0;
        paperSizePoints(page.paperSize, &w, &h);
        return w - page.leftMargin - page.rightMargin;
    }
};

// Where a Range of the automation layer points in the model.
struct RangeRef {
    enum Kind { Caret, Paragraph, Table, Cell } kind = Caret;
    int doc = 0;
    int story = 0; // 0 main text, 1 footer
    int block = 0;
    int row = -1, cell = -1; // Cell, or a Paragraph inside a cell
    int para = 0;
    std::shared_ptr<word::Table> table;
};

} // namespace word
