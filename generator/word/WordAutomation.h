#pragma once
// The automation layer the generator's jobs speak: objects and calls named as
// Word's automation interface names them (WordApp, Documents.Add, Selection,
// Tables.Add, Cell(r,c), Merge, SaveAs, PrintOut, Quit), taking the values
// Word takes. It builds the document in memory (WordModel.h); SaveAs writes it
// as an Office Open XML document and PrintOut prints it through Qt.
//
// Properties are set by assignment, as in automation code:
//     WordApp->Selection.Font.Name = QStringLiteral("黑体");
//     table.Cell(1, 1).Range.Text = QStringLiteral("  姓  名");
//
// The selection is a cursor over paragraphs and table cells:
// - typing happens at the end of the paragraph the cursor is in;
// - Tables.Add on the paragraph the cursor is in puts the cursor into cell (1,1);
// - MoveRight by cell (unit 12) moves the given number of cells on in reading
//   order (a merged cell counts once), selecting the whole cell it lands in,
//   and stops in the table's last cell;
// - Merge, as merging cells in Word's own window does, leaves the merged cell
//   selected;
// - typing into a selected cell replaces what the cell holds;
// - EndKey by story (unit 6) puts the cursor at the end of the story's last
//   paragraph (a document always ends with one, also after a table).
#include "word/AutomationError.h"
#include "word/WordModel.h"

#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>

namespace word
{

// A currency-typed number: four decimal places, as automation passes 1.15.
struct Currency {
    explicit Currency(double v) : scaled(qRound64(v * 10000.0)) {}
    double value() const { return double(scaled) / 10000.0; }
    qint64 scaled;
};

// A number as automation passes it (integer, double or currency). Where Word
// wants a whole number it converts as automation does: to the nearest, halves
// to even (so the currency 1.15 becomes 1 and 0.3 becomes 0).
class OleNumber
{
  public:
    OleNumber(int v) : m_value(v) {}
    OleNumber(unsigned v) : m_value(double(qint32(v))) {}
    OleNumber(double v) : m_value(v) {}
    OleNumber(Currency c) : m_value(c.value()) {}
    double toDouble() const { return m_value; }
    qint32 toLong() const;

  private:
    double m_value;
};

// A settable property: assigning a value runs the call.
template <typename T> class Property
{
  public:
    explicit Property(std::function<void(const T &)> set) : m_set(std::move(set)) {}
    Property(const Property &) = default;
    Property &operator=(const T &v)
    {
        m_set(v);
        return *this;
    }
    Property &operator=(const Property &) = delete;

  private:
    std::function<void(const T &)> m_set;
};

class Engine;

class TFont
{
  public:
    using Apply = std::function<void(const std::function<void(CharFormat &)> &)>;
    explicit TFont(const Apply &apply);
    Property<QString> Name;
    Property<OleNumber> Size;
    Property<bool> Bold;
    Property<qint32> Color;
};

class TParagraphFormat
{
  public:
    using Apply = std::function<void(const std::function<void(ParaFormat &)> &)>;
    explicit TParagraphFormat(const Apply &apply);
    Property<qint32> Alignment;
    Property<OleNumber> LineSpacingRule;
};

class TRange
{
  public:
    TRange(Engine *e, RangeRef ref);
    Property<QString> Text;
    TFont Font;
    const RangeRef &ref() const { return m_ref; }

  private:
    RangeRef m_ref;
};

class TFields
{
  public:
    explicit TFields(Engine *e) : m_e(e) {}
    // Type: 33 page number, 26 number of pages. Text: extra field text (a bare
    // number adds nothing to the field code). PreserveFormatting: non-zero keeps it.
    void Add(const TRange &Range, const QVariant &Type, const QVariant &Text, const QVariant &PreserveFormatting);

  private:
    Engine *m_e;
};

class TSelection
{
  public:
    explicit TSelection(Engine *e);
    TFont Font;
    TParagraphFormat ParagraphFormat;
    TFields Fields;
    // Unit 5 by line, 1 by character; an extended selection first collapses to its end.
    void Move(const OleNumber &Unit, const OleNumber &Count);
    // Unit 12 by table cell, 1 by character.
    void MoveRight(const OleNumber &Unit, const OleNumber &Count);
    // Unit 6 (the story): to the end of the story the selection is in, out of
    // any table, as the Ctrl+End key does.
    void EndKey(const OleNumber &Unit);
    // Adds the text after the selection and extends the selection over it.
    void InsertAfter(const QString &Text);
    // Types at the selection; line breaks in the text start new paragraphs.
    void TypeText(const QString &Text);
    void TypeParagraph();
    TRange Range() const;

  private:
    Engine *m_e;
};

class TView
{
  public:
    explicit TView(Engine *e);
    // 10 (or 4): the footer; 0: back to the main text.
    Property<qint32> SeekView;
};
class TPane
{
  public:
    explicit TPane(Engine *e) : View(e) {}
    TView View;
};
class TWindow
{
  public:
    explicit TWindow(Engine *e) : ActivePane(e) {}
    TPane ActivePane;
};

class TPageSetup
{
  public:
    TPageSetup(Engine *e, int doc);
    Property<OleNumber> LeftMargin, RightMargin, TopMargin, BottomMargin;
    Property<qint32> PaperSize;
};

class TParagraph
{
  public:
    TParagraph(Engine *e, RangeRef ref) : Range(e, std::move(ref)) {}
    TRange Range;
};
class TParagraphs
{
  public:
    TParagraphs(Engine *e, int doc) : m_e(e), m_doc(doc) {}
    TParagraph Item(int Index) const; // from 1, in document order, cell paragraphs included

  private:
    Engine *m_e;
    int m_doc;
};

class TBorder
{
  public:
    TBorder(Engine *e, std::shared_ptr<Table> t, int index);
    Property<qint32> LineStyle;
};
class TBorders
{
  public:
    TBorders(Engine *e, std::shared_ptr<Table> t) : m_e(e), m_t(std::move(t)) {}
    // Index -1 .. -6, also as the unsigned 32-bit numbers automation passes.
    TBorder Item(quint32 Index) const;

  private:
    Engine *m_e;
    std::shared_ptr<Table> m_t;
};
class TRows
{
  public:
    TRows(Engine *e, std::shared_ptr<Table> t);
    Property<qint32> Alignment;
};
class TColumn
{
  public:
    TColumn(Engine *e, std::shared_ptr<Table> t, int index);
    Property<OleNumber> Width; // points
};
class TColumns
{
  public:
    TColumns(Engine *e, std::shared_ptr<Table> t) : m_e(e), m_t(std::move(t)) {}
    TColumn Item(int Index) const; // from 1

  private:
    Engine *m_e;
    std::shared_ptr<Table> m_t;
};

class TCell
{
  public:
    TCell(Engine *e, int doc, std::shared_ptr<Table> t, int row, int cell);
    Property<qint32> VerticalAlignment;
    Property<OleNumber> Height; // points: the row's least height
    TRange Range;
    // Merges this cell with MergeTo (same row) and every cell between them.
    void Merge(const TCell &MergeTo);

  private:
    Engine *m_e;
    std::shared_ptr<Table> m_t;
    int m_row, m_cell;
};

class TTable
{
  public:
    TTable(Engine *e, int doc, std::shared_ptr<Table> t);
    TRange Range;
    TRows Rows;
    TBorders Borders;
    TColumns Columns;
    TCell Cell(int Row, int Column) const; // from 1; Column counts the cells of that row

  private:
    Engine *m_e;
    int m_doc;
    std::shared_ptr<Table> m_t;
};

class TTables
{
  public:
    TTables(Engine *e, int doc) : m_e(e), m_doc(doc) {}
    // The table takes the place of the range's paragraph.
    TTable Add(const TRange &Range, int NumRows, int NumColumns);

  private:
    Engine *m_e;
    int m_doc;
};

// A built-in document property ("Title", "Author"), named as Word names them.
class TDocumentProperty
{
  public:
    TDocumentProperty(Engine *e, int doc, const QString &name);
    Property<QString> Value;
};
class TDocumentProperties
{
  public:
    TDocumentProperties(Engine *e, int doc) : m_e(e), m_doc(doc) {}
    TDocumentProperty Item(const QString &Name) const;

  private:
    Engine *m_e;
    int m_doc;
};

class TDocument
{
  public:
    TDocument(Engine *e, int doc);
    TDocumentProperties BuiltInDocumentProperties;
    TPageSetup PageSetup;
    TParagraphs Paragraphs;
    TTables Tables;
    Property<bool> Saved;
    // Writes the document as Office Open XML to exactly this file name. The
    // file is written beside it first and moved into place, so a failure
    // leaves no half-written file under the name.
    void SaveAs(const QString &FileName);
    void Close();
    // Prints on the system's default printer, or into the PDF file the
    // installation settings name.
    // Defined in word/Printing.cpp (velmo_generator): printing needs Qt Print Support.
    void PrintOut();
    // The model as built so far (for the writers and for tests).
    const Document &model() const;

  private:
    Engine *m_e;
    int m_doc;
};

class TDocuments
{
  public:
    explicit TDocuments(Engine *e) : m_e(e) {}
    TDocument Add();

  private:
    Engine *m_e;
};

class TWordApplication
{
    std::unique_ptr<Engine> m_engine; // first: the members below point into it

  public:
    TWordApplication();
    ~TWordApplication();
    TWordApplication(const TWordApplication &) = delete;
    TWordApplication &operator=(const TWordApplication &) = delete;

    TDocuments Documents;
    TSelection Selection;
    TWindow ActiveWindow;
    Property<bool> Visible;
    TDocument ActiveDocument() const;
    void Quit();
};

// "CreateOleObject('Word.Application')".
std::unique_ptr<TWordApplication> CreateWordApplication();

} // namespace word
