/*
 * Implements the automation objects as thin handles over one Engine. Each object holds the Engine
 * pointer plus a document index, a shared Table or a RangeRef, and each Property is a lambda that
 * checks the value and then writes into the engine's model. Ranges made by TSelection.Range,
 * TParagraphs.Item, TTable and TCell are handed to the engine's setRangeText, setRangeFont,
 * addField and addTable, which act according to the range's kind. TWordApplication owns the
 * Engine, while every other object keeps only a raw pointer to it and must not outlive it.
 */
#include "word/WordAutomation.h"

#include "word/DocxWriter.h"
#include "word/WordEngine.h"

#include <cmath>

namespace word
{

qint32 OleNumber::toLong() const
{
    // The bounds are inclusive: exactly -2147483648.0 passes, but 2147483647.4 throws even though
    // it would round into range. NaN and infinities are rejected here too, because casting them to
    // qint32 is undefined.
    if (!std::isfinite(m_value) || m_value > 2147483647.0 || m_value < -2147483648.0)
        throw AutomationError(QStringLiteral("数值超出范围。"));
    return qint32(std::nearbyint(m_value)); // the default rounding mode: to nearest, halves to even
}

// ---------------------------------------------------------------------------
// The objects.

TFont::TFont(const Apply &apply)
    : Name([apply](const QString &v) { apply([v](CharFormat &f) { f.fontName = v; }); }), Size([apply](const OleNumber &v) {
          const double pt = v.toDouble();
          // The test is written as a negation so that NaN fails it. For example, 10.5 passes,
          // while 0.5 and 1638.5 throw.
          if (!(pt >= 1 && pt <= 1638))
              throw AutomationError(QStringLiteral("字号必须在 1 到 1638 磅之间。"));
          apply([pt](CharFormat &f) { f.size = pt; });
      }),
      Bold([apply](const bool &v) { apply([v](CharFormat &f) { f.bold = v; }); }),
      Color([apply](const qint32 &v) { apply([v](CharFormat &f) { f.color = v; }); })
{
}

// Both setters only validate the value and hand a ParaFormat modifier to apply; which paragraphs
// that modifier reaches is decided by whoever supplied apply.
TParagraphFormat::TParagraphFormat(const Apply &apply)
    : Alignment([apply](const qint32 &v) {
          if (v < 0 || v > 4)
              throw AutomationError(unsupported(QStringLiteral("ParagraphFormat.Alignment"), QString::number(v)));
          apply([v](ParaFormat &f) { f.alignment = v; });
      }),
      LineSpacingRule([apply](const OleNumber &v) {
          // The value is rounded before the range check, so 2.5 becomes 2 and passes, while 2.6
          // becomes 3 and throws.
          const qint32 rule = v.toLong();
          if (rule < 0 || rule > 2)
              throw AutomationError(unsupported(QStringLiteral("ParagraphFormat.LineSpacingRule"), QString::number(rule)));
          apply([rule](ParaFormat &f) { f.lineSpacingRule = rule; });
      })
{
}

// Both lambdas capture ref by value. The range is resolved against the model only when Text or
// Font is assigned, not when the TRange is built.
TRange::TRange(Engine *e, RangeRef ref)
    : Text([e, ref](const QString &v) { e->setRangeText(ref, v); }),
      Font([e, ref](const std::function<void(CharFormat &)> &mod) { e->setRangeFont(ref, mod); }), m_ref(std::move(ref))
{
}

void TFields::Add(const TRange &Range, const QVariant &Type, const QVariant &Text, const QVariant &PreserveFormatting)
{
    // This is called only for its check: with no open document or after Quit it throws before the
    // field is built.
    m_e->activeDoc();
    m_e->addField(Range.ref(), Type.toInt(), Text, PreserveFormatting.toInt() != 0);
}

// Font and ParagraphFormat send every assignment to the engine's selection handlers, so they act
// wherever the caret is at assignment time.
TSelection::TSelection(Engine *e)
    : Font([e](const std::function<void(CharFormat &)> &mod) { e->applySelectionFont(mod); }),
      ParagraphFormat([e](const std::function<void(ParaFormat &)> &mod) { e->applySelectionParagraph(mod); }), Fields(e), m_e(e)
{
}

void TSelection::Move(const OleNumber &Unit, const OleNumber &Count)
{
    m_e->move(Unit.toLong(), Count.toLong());
}

void TSelection::MoveRight(const OleNumber &Unit, const OleNumber &Count)
{
    m_e->moveRight(Unit.toLong(), Count.toLong());
}

void TSelection::EndKey(const OleNumber &Unit)
{
    m_e->endKey(Unit.toLong());
}

void TSelection::InsertAfter(const QString &Text)
{
    m_e->insertAfter(Text);
}

void TSelection::TypeText(const QString &Text)
{
    m_e->typeText(Text);
}

void TSelection::TypeParagraph()
{
    m_e->typeParagraph();
}

TRange TSelection::Range() const
{
    // The RangeRef is a Caret kind stamped with the current caret position. The engine's Caret
    // handlers (text, font, field, table) read the live caret rather than these stored
    // coordinates.
    m_e->activeDoc();
    RangeRef r;
    r.kind = RangeRef::Caret;
    r.doc = m_e->active;
    r.story = m_e->caret.story;
    r.block = m_e->caret.block;
    r.row = m_e->caret.row;
    r.cell = m_e->caret.cell;
    r.para = m_e->caret.para;
    return TRange(m_e, r);
}

TView::TView(Engine *e) : SeekView([e](const qint32 &v) { e->seekView(v); }) {}

namespace
{
Property<OleNumber> marginProperty(Engine *e, int doc, double PageSetup::*member)
{
    // One setter serves all four margins through a pointer to the PageSetup member, so they share
    // the 0..1584 point check. The document is looked up on each assignment, so a closed document
    // throws.
    return Property<OleNumber>([e, doc, member](const OleNumber &v) {
        const double pt = v.toDouble();
        if (!(pt >= 0 && pt <= 1584))
            throw AutomationError(QStringLiteral("页边距超出范围。"));
        e->state(doc).doc.page.*member = pt;
    });
}
} // namespace

TPageSetup::TPageSetup(Engine *e, int doc)
    : LeftMargin(marginProperty(e, doc, &PageSetup::leftMargin)), RightMargin(marginProperty(e, doc, &PageSetup::rightMargin)),
      TopMargin(marginProperty(e, doc, &PageSetup::topMargin)), BottomMargin(marginProperty(e, doc, &PageSetup::bottomMargin)),
      PaperSize([e, doc](const qint32 &v) {
          double w, h;
          // paperSizePoints is used here only to test that the code is known; the width and height
          // it computes are discarded and only the code is stored.
          if (!paperSizePoints(v, &w, &h))
              throw AutomationError(unsupported(QStringLiteral("PageSetup.PaperSize"), QString::number(v)));
          e->state(doc).doc.page.paperSize = v;
      })
{
}

TParagraph TParagraphs::Item(int Index) const
{
    // Only the body story is counted. A paragraph block counts once, and a table adds each cell's
    // paragraphs row by row and cell by cell. For example, a paragraph, then a 1x2 table with one
    // paragraph per cell, then a paragraph: Item(3) is the second cell and Item(4) the last
    // paragraph. An Index below 1 never matches and throws.
    Document &d = m_e->state(m_doc).doc;
    int n = 0;
    for (int b = 0; b < d.body.blocks.size(); ++b) {
        const Block &blk = d.body.blocks[b];
        if (!blk.isTable()) {
            if (++n == Index)
                return TParagraph(m_e, RangeRef{RangeRef::Paragraph, m_doc, 0, b, -1, -1, 0, nullptr});
            continue;
        }
        for (int r = 0; r < blk.table->rows.size(); ++r)
            for (int c = 0; c < blk.table->rows[r].cells.size(); ++c)
                for (int p = 0; p < blk.table->rows[r].cells[c].paragraphs.size(); ++p)
                    if (++n == Index)
                        return TParagraph(m_e, RangeRef{RangeRef::Paragraph, m_doc, 0, b, r, c, p, blk.table});
    }
    throw AutomationError(noSuchMember());
}

TBorder::TBorder(Engine *e, std::shared_ptr<Table> t, int index)
    : LineStyle([e, t, index](const qint32 &v) {
          e->checkRunning();
          if (v < 0 || v > 24)
              throw AutomationError(unsupported(QStringLiteral("Border.LineStyle"), QString::number(v)));
          // index is the negative border code exactly as Item received it, in the range -1..-6.
          t->border(index) = v;
      })
{
}

TBorder TBorders::Item(quint32 Index) const
{
    // The cast maps the unsigned form onto the signed one, so 4294967295 becomes -1 and 4294967290
    // becomes -6, and both forms meet the same check.
    const qint32 i = qint32(Index);
    if (i > -1 || i < -6)
        throw AutomationError(noSuchMember());
    return TBorder(m_e, m_t, i);
}

TRows::TRows(Engine *e, std::shared_ptr<Table> t)
    : Alignment([e, t](const qint32 &v) {
          e->checkRunning();
          if (v < 0 || v > 2)
              throw AutomationError(unsupported(QStringLiteral("Rows.Alignment"), QString::number(v)));
          t->rowsAlignment = v;
      })
{
}

TColumn::TColumn(Engine *e, std::shared_ptr<Table> t, int index)
    : Width([e, t, index](const OleNumber &v) {
          e->checkRunning();
          const double pt = v.toDouble();
          // Unlike margins and row heights, zero is rejected here: the width must be strictly
          // positive.
          if (!(pt > 0 && pt <= 1584))
              throw AutomationError(QStringLiteral("列宽超出范围。"));
          t->columnWidths[index] = pt;
      })
{
}

TColumn TColumns::Item(int Index) const
{
    m_e->checkRunning();
    // The collection throws as soon as any row's cell count differs from gridColumns(), for
    // example after a Merge shortened that row.
    for (const TableRow &r : m_t->rows)
        if (r.cells.size() != m_t->gridColumns())
            throw AutomationError(QStringLiteral("由于表格中有混合的单元格宽度，无法访问此集合中单独的列。"));
    if (Index < 1 || Index > m_t->gridColumns())
        throw AutomationError(noSuchMember());
    return TColumn(m_e, m_t, Index - 1);
}

TCell::TCell(Engine *e, int doc, std::shared_ptr<Table> t, int row, int cell)
    : VerticalAlignment([e, doc, t, row, cell](const qint32 &v) {
          // Only 0, 1 and 3 are accepted. The cell is resolved through cellOf at each assignment,
          // so a cell index that a later Merge removed throws noSuchMember.
          if (v != 0 && v != 1 && v != 3)
              throw AutomationError(unsupported(QStringLiteral("Cell.VerticalAlignment"), QString::number(v)));
          e->cellOf(RangeRef{RangeRef::Cell, doc, 0, 0, row, cell, 0, t}).verticalAlignment = v;
      }),
      Height([e, doc, t, row](const OleNumber &v) {
          // This call is made only for its closed-document check. The height set below belongs to
          // the whole row, so every cell in that row shares it.
          e->state(doc);
          const double pt = v.toDouble();
          if (!(pt >= 0 && pt <= 1584))
              throw AutomationError(QStringLiteral("行高超出范围。"));
          t->rows[row].height = pt;
      }),
      Range(e, RangeRef{RangeRef::Cell, doc, 0, 0, row, cell, 0, t}), m_e(e), m_t(std::move(t)), m_row(row), m_cell(cell)
{
}

void TCell::Merge(const TCell &MergeTo)
{
    // Tables are compared by pointer. The same-row rule and the bounds checks are applied by the
    // engine.
    if (MergeTo.m_t != m_t)
        throw AutomationError(QStringLiteral("只能合并同一表格中的单元格。"));
    m_e->mergeCells(Range.ref().doc, m_t, m_row, m_cell, MergeTo.m_row, MergeTo.m_cell);
}

// Range, Rows, Borders and Columns all share one Table pointer with the document block, so a
// change made through any of them is seen by all.
TTable::TTable(Engine *e, int doc, std::shared_ptr<Table> t)
    : Range(e, RangeRef{RangeRef::Table, doc, 0, 0, -1, -1, 0, t}), Rows(e, t), Borders(e, t), Columns(e, t), m_e(e), m_doc(doc),
      m_t(std::move(t))
{
}

TCell TTable::Cell(int Row, int Column) const
{
    m_e->state(m_doc);
    // Column is checked against the cells of that row. After merging the first two cells of row 1
    // in a 3-column table, Cell(1,3) throws while Cell(2,3) still works.
    if (Row < 1 || Row > m_t->rows.size() || Column < 1 || Column > m_t->rows[Row - 1].cells.size())
        throw AutomationError(noSuchMember());
    return TCell(m_e, m_doc, m_t, Row - 1, Column - 1);
}

TTable TTables::Add(const TRange &Range, int NumRows, int NumColumns)
{
    return TTable(m_e, m_doc, m_e->addTable(m_doc, Range.ref(), NumRows, NumColumns));
}

TDocumentProperty::TDocumentProperty(Engine *e, int doc, const QString &name)
    : Value([e, doc, name](const QString &v) {
          // Every name other than Title, compared case-insensitively, writes the author. This
          // relies on Item admitting only Title and Author.
          Document &d = e->state(doc).doc;
          if (name.compare(QLatin1String("Title"), Qt::CaseInsensitive) == 0)
              d.title = v;
          else
              d.author = v;
      })
{
}

TDocumentProperty TDocumentProperties::Item(const QString &Name) const
{
    m_e->state(m_doc);
    if (Name.compare(QLatin1String("Title"), Qt::CaseInsensitive) != 0 &&
        Name.compare(QLatin1String("Author"), Qt::CaseInsensitive) != 0)
        throw AutomationError(noSuchMember());
    return TDocumentProperty(m_e, m_doc, Name);
}

TDocument::TDocument(Engine *e, int doc)
    : BuiltInDocumentProperties(e, doc), PageSetup(e, doc), Paragraphs(e, doc), Tables(e, doc),
      Saved([e, doc](const bool &v) { e->state(doc).saved = v; }), m_e(e), m_doc(doc)
{
}

void TDocument::SaveAs(const QString &FileName)
{
    // saved is set only after save returns. If save throws, the flag keeps its previous value.
    docx::save(m_e->state(m_doc).doc, FileName);
    m_e->state(m_doc).saved = true;
}

void TDocument::Close()
{
    // The document stays in the list, only flagged, so the indexes held by other objects keep
    // their meaning. Closing it a second time throws in state(). If it was active, the most
    // recently added open document becomes active, and the caret and footer mode are reset.
    m_e->state(m_doc).closed = true;
    if (m_e->active == m_doc) {
        m_e->active = -1;
        for (int i = int(m_e->docs.size()) - 1; i >= 0; --i)
            if (!m_e->docs[i]->closed) {
                m_e->active = i;
                break;
            }
        m_e->caret = Caret();
        m_e->inFooter = false;
    }
}

const Document &TDocument::model() const
{
    // This throws once the document is closed or the application has quit.
    return m_e->state(m_doc).doc;
}

TDocument TDocuments::Add()
{
    return TDocument(m_e, m_e->addDocument());
}

TWordApplication::TWordApplication()
    : m_engine(std::make_unique<Engine>()), Documents(m_engine.get()), Selection(m_engine.get()), ActiveWindow(m_engine.get()),
      Visible([e = m_engine.get()](const bool &v) { e->visible = v; })
{
}

TWordApplication::~TWordApplication() = default;

TDocument TWordApplication::ActiveDocument() const
{
    // The returned TDocument keeps the index that was active at call time, even after another
    // document becomes active.
    m_engine->activeDoc();
    return TDocument(m_engine.get(), m_engine->active);
}

void TWordApplication::Quit()
{
    // Documents are only flagged closed and nothing is saved. After this, every call that goes
    // through checkRunning throws.
    for (auto &d : m_engine->docs)
        d->closed = true;
    m_engine->active = -1;
    m_engine->quit = true;
}

std::unique_ptr<TWordApplication> CreateWordApplication()
{
    return std::make_unique<TWordApplication>();
}

} // namespace word
