/*
 * Carries out the editing behind the automation objects. It keeps a list of DocStates, an active
 * index and a single caret with a pending character format, shared across all documents. Typing
 * goes through collapseSelectedCell, splitParagraphs, newParagraph and appendRun, adding text at
 * the end of the caret's paragraph. Moves, cell selection and footer switching reposition the
 * caret and reload pending from the model. Calls that name a document go through state(), and
 * caret calls go through activeDoc(), so a closed document or a quit application throws first.
 */
#include "word/WordEngine.h"

namespace word
{

QString noSuchMember()
{
    return QStringLiteral("集合所要求的成员不存在。");
}

QString unsupported(const QString &call, const QString &value)
{
    return QStringLiteral("%1 不支持取值 %2。").arg(call, value);
}

namespace
{

QString noOpenDocument()
{
    return QStringLiteral("由于没有打开的文档，所以该命令无效。");
}

// The formatting new text gets at the end of a paragraph: that of its last
// run, or its mark when it is empty.
CharFormat formatAtEnd(const Paragraph &p)
{
    // Field runs are skipped, so text typed after a page-number field takes the format of the last
    // ordinary run. If the paragraph has only field runs, the mark's format is used.
    for (int i = int(p.runs.size()) - 1; i >= 0; --i)
        if (p.runs[i].fieldType == NoField)
            return p.runs[i].format;
    return p.mark;
}

CharFormat formatAtStart(const Paragraph &p)
{
    // Unlike formatAtEnd, a leading field run counts here.
    return p.runs.isEmpty() ? p.mark : p.runs.first().format;
}

void formatParagraphs(QVector<Paragraph> &paras, const std::function<void(CharFormat &)> &mod)
{
    // Each mark changes too, so text typed later into an empty paragraph also gets the new format.
    for (Paragraph &p : paras) {
        for (Run &r : p.runs)
            mod(r.format);
        mod(p.mark);
    }
}

void appendRun(Paragraph &p, const QString &text, const CharFormat &f)
{
    // Empty text changes nothing, not even the mark. The first text into a paragraph whose
    // isEmpty() is true also sets the mark. A run merges into the previous one only when that one
    // is not a field and has the same format, so "ab" then "c" yields one run "abc".
    if (text.isEmpty())
        return;
    if (p.isEmpty())
        p.mark = f;
    if (!p.runs.isEmpty() && p.runs.last().fieldType == NoField && p.runs.last().format == f)
        p.runs.last().text += text;
    else {
        Run r;
        r.text = text;
        r.format = f;
        p.runs.append(r);
    }
}

// Splits text at its line breaks (CR LF, CR or LF), each ending a paragraph.
QStringList splitParagraphs(const QString &text)
{
    // The result always has at least one part. "a\r\nb\n" gives "a", "b" and a trailing "", and ""
    // gives one empty part, so callers make one paragraph per line break plus one.
    QStringList parts;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            parts << text.mid(start, i - start);
            // CR followed directly by LF is one break, but LF followed by CR counts as two.
            if (ch == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    parts << text.mid(start);
    return parts;
}

// Replaces what paragraphs hold with text, which takes the formatting of the
// first character it replaces (or of the first paragraph mark).
void replaceText(QVector<Paragraph> &paras, const QString &text)
{
    // The first paragraph is copied before clear() because its paragraph format and mark must
    // survive; with no paragraphs, a default Paragraph supplies them. An empty line still produces
    // a paragraph, just one without runs.
    const Paragraph first = paras.isEmpty() ? Paragraph() : paras.first();
    const CharFormat f = formatAtStart(first);
    paras.clear();
    for (const QString &part : splitParagraphs(text)) {
        Paragraph p;
        p.format = first.format;
        p.mark = first.mark;
        appendRun(p, part, f);
        paras.append(p);
    }
}

// The table's cells in reading order, merged cells once.
int cellOrdinal(const Table &t, int row, int cell)
{
    // The ordinal is zero-based. With 2 cells in row 0 (after a merge) and 3 in row 1, row 1 cell
    // 1 is ordinal 3.
    int n = 0;
    for (int r = 0; r < row; ++r)
        n += int(t.rows[r].cells.size());
    return n + cell;
}

} // namespace

void Engine::checkRunning() const
{
    if (quit)
        throw AutomationError(QStringLiteral("Word 应用程序已退出。"));
}

Engine::DocState &Engine::state(int doc)
{
    checkRunning();
    // Closed documents stay in docs with a flag set. A negative index, one too large or a closed
    // one all throw the same error.
    if (doc < 0 || doc >= int(docs.size()) || docs[doc]->closed)
        throw AutomationError(QStringLiteral("该文档已关闭。"));
    return *docs[doc];
}

Document &Engine::activeDoc()
{
    checkRunning();
    if (active < 0)
        throw AutomationError(noOpenDocument());
    return state(active).doc;
}

Story &Engine::storyOf(Document &d, int story)
{
    // Story 1 is the footer, created on first use, so simply looking it up adds it to the
    // document. Any other number means the body.
    if (story == 1) {
        if (!d.footer)
            d.footer = Story();
        return *d.footer;
    }
    return d.body;
}

Table &Engine::caretTable()
{
    // There are no bounds checks here, so the caret must already be inside a table.
    return *storyOf(activeDoc(), caret.story).blocks[caret.block].table;
}

Cell &Engine::caretCell()
{
    return caretTable().rows[caret.row].cells[caret.cell];
}

Paragraph &Engine::caretParagraph()
{
    if (caret.inTable())
        return caretCell().paragraphs[caret.para];
    return storyOf(activeDoc(), caret.story).blocks[caret.block].paragraph;
}

int Engine::addDocument()
{
    // The new document becomes active, and the caret, saved main caret, footer mode and pending
    // format all start fresh.
    checkRunning();
    auto s = std::make_unique<DocState>();
    docs.push_back(std::move(s));
    active = int(docs.size()) - 1;
    caret = Caret();
    mainCaret = Caret();
    inFooter = false;
    pending = CharFormat();
    return active;
}

void Engine::collapseSelectedCell(bool clear)
{
    // Only a whole-cell selection is affected. With clear, the cell becomes a single empty
    // paragraph with the old first paragraph's format and the pending mark; this is how typing
    // into a selected cell replaces it. Without clear, the content stays and the caret moves to
    // the cell's last paragraph.
    if (!caret.wholeCell)
        return;
    Cell &c = caretCell();
    if (clear) {
        Paragraph p;
        p.format = c.paragraphs.first().format;
        p.mark = pending;
        c.paragraphs = {p};
        caret.para = 0;
    } else {
        caret.para = int(c.paragraphs.size()) - 1;
    }
    caret.wholeCell = false;
}

void Engine::newParagraph()
{
    // The new paragraph takes its paragraph format from the caret's paragraph and its mark from
    // pending. It is inserted right after the caret, which then moves into it: within the cell in
    // a table, or as a new block of the story elsewhere.
    Paragraph np;
    np.format = caretParagraph().format;
    np.mark = pending;
    if (caret.inTable()) {
        caretCell().paragraphs.insert(caret.para + 1, np);
        ++caret.para;
    } else {
        Story &s = storyOf(activeDoc(), caret.story);
        Block b;
        b.paragraph = np;
        s.blocks.insert(caret.block + 1, b);
        ++caret.block;
    }
}

void Engine::typeText(const QString &text)
{
    activeDoc();
    collapseSelectedCell(true);
    caret.extended = false;
    // For "a\nb", "a" is appended, then a new paragraph opens and "b" goes there, leaving the
    // caret in the last paragraph.
    const QStringList parts = splitParagraphs(text);
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            newParagraph();
        appendRun(caretParagraph(), parts[i], pending);
    }
}

void Engine::typeParagraph()
{
    activeDoc();
    collapseSelectedCell(true);
    caret.extended = false;
    newParagraph();
}

void Engine::insertAfter(const QString &text)
{
    activeDoc();
    // Unlike typeText, a selected cell keeps its content and the text goes after its last
    // paragraph. The selection is left extended, so the next Move first collapses it.
    collapseSelectedCell(false);
    const QStringList parts = splitParagraphs(text);
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            newParagraph();
        appendRun(caretParagraph(), parts[i], pending);
    }
    caret.extended = true;
}

void Engine::applySelectionFont(const std::function<void(CharFormat &)> &mod)
{
    activeDoc();
    // pending always changes, so later typing uses the new format. Existing text changes only when
    // a whole cell is selected; otherwise only an empty paragraph's mark is touched.
    mod(pending);
    if (caret.wholeCell) {
        formatParagraphs(caretCell().paragraphs, mod);
    } else {
        Paragraph &p = caretParagraph();
        if (p.isEmpty())
            mod(p.mark);
    }
}

void Engine::applySelectionParagraph(const std::function<void(ParaFormat &)> &mod)
{
    activeDoc();
    // With a whole cell selected, every paragraph of the cell changes; otherwise only the caret's
    // paragraph does.
    if (caret.wholeCell) {
        for (Paragraph &p : caretCell().paragraphs)
            mod(p.format);
    } else {
        mod(caretParagraph().format);
    }
}

// The cursor only ever types at the end of a paragraph, so a move may go
// on to the next paragraph only when that one is empty; a move with
// nowhere to go leaves the cursor where it is, as Word does at the end
// of a story.
void Engine::move(int unit, int count)
{
    activeDoc();
    if (unit != UnitCharacter && unit != UnitLine)
        throw AutomationError(unsupported(QStringLiteral("Selection.Move 的单位"), QString::number(unit)));
    if (caret.extended || caret.wholeCell) {
        collapseSelectedCell(false);
        caret.extended = false;
        // So Move(1,1) after InsertAfter only collapses the selection, while Move(1,2) also steps
        // on one paragraph.
        --count; // the collapse counts as the first unit
    }
    for (; count > 0; --count) {
        Paragraph *next = nullptr;
        if (caret.inTable()) {
            if (caret.para + 1 < caretCell().paragraphs.size())
                next = &caretCell().paragraphs[caret.para + 1];
        } else {
            Story &s = storyOf(activeDoc(), caret.story);
            // Outside a table, a following table block stops the move; inside a table, the cell's
            // last paragraph stops it.
            if (caret.block + 1 < s.blocks.size() && !s.blocks[caret.block + 1].isTable())
                next = &s.blocks[caret.block + 1].paragraph;
        }
        if (!next)
            return;
        if (!next->isEmpty())
            throw AutomationError(QStringLiteral("Selection.Move 不能停在段落中间。"));
        if (caret.inTable())
            ++caret.para;
        else
            ++caret.block;
        // The caret takes over the empty paragraph's mark, so text typed there matches it.
        pending = next->mark;
    }
}

void Engine::endKey(int unit)
{
    activeDoc();
    if (unit != UnitStory)
        throw AutomationError(unsupported(QStringLiteral("Selection.EndKey 的单位"), QString::number(unit)));
    Story &s = storyOf(activeDoc(), caret.story);
    const int story = caret.story;
    // The caret is rebuilt from scratch in the same story, which drops any cell, selection or
    // extension. It lands on the story's last block, which addTable keeps as a paragraph in the
    // body.
    caret = Caret();
    caret.story = story;
    caret.block = int(s.blocks.size()) - 1;
    pending = formatAtEnd(caretParagraph());
}

void Engine::selectCell(int row, int cell)
{
    caret.row = row;
    caret.cell = cell;
    caret.para = 0;
    caret.wholeCell = true;
    caret.extended = false;
    // Only row and cell are set, so the caret must already name the table's block. pending takes
    // the format at the cell's start, so replacement text keeps the cell's look.
    pending = formatAtStart(caretCell().paragraphs.first());
}

void Engine::moveRight(int unit, int count)
{
    activeDoc();
    if (unit == UnitCharacter) {
        move(UnitCharacter, count);
        return;
    }
    if (unit != UnitCell)
        throw AutomationError(unsupported(QStringLiteral("Selection.MoveRight 的单位"), QString::number(unit)));
    // Outside a table, or with a count of zero or less, nothing happens.
    if (!caret.inTable() || count <= 0)
        return;
    const Table &t = caretTable();
    int total = 0;
    for (const TableRow &r : t.rows)
        total += int(r.cells.size());
    // Example: in a 2x3 table with the caret at row 0, cell 2 and count 2, the ordinal is 4, and
    // the loop turns that into row 1, cell 1. A count past the end is clamped to the last cell.
    int target = qMin(cellOrdinal(t, caret.row, caret.cell) + count, total - 1);
    int row = 0;
    while (target >= t.rows[row].cells.size()) {
        target -= int(t.rows[row].cells.size());
        ++row;
    }
    selectCell(row, target);
}

void Engine::seekView(int view)
{
    activeDoc();
    if (view == SeekCurrentPageFooter || view == SeekPrimaryFooter) {
        if (!inFooter) {
            // The main caret is saved only on the first switch to the footer, so seeking the
            // footer twice still returns to the original body position.
            mainCaret = caret;
            inFooter = true;
        }
        // This call is made only so that the footer exists before caretParagraph reads it.
        storyOf(activeDoc(), 1);
        caret = Caret();
        caret.story = 1;
        pending = formatAtEnd(caretParagraph());
    } else if (view == SeekMainDocument) {
        if (inFooter) {
            caret = mainCaret;
            inFooter = false;
            // A selected cell reloads pending from its start, anything else from the end of its
            // paragraph, matching where typing would go.
            pending = caret.inTable() && caret.wholeCell ? formatAtStart(caretCell().paragraphs.first())
                                                         : formatAtEnd(caretParagraph());
        }
    } else {
        throw AutomationError(unsupported(QStringLiteral("View.SeekView"), QString::number(view)));
    }
}

void Engine::addField(const RangeRef &at, int type, const QVariant &text, bool preserve)
{
    if (type != FieldPage && type != FieldNumPages)
        throw AutomationError(unsupported(QStringLiteral("Fields.Add 的域类型"), QString::number(type)));
    Run field;
    field.fieldType = type;
    field.text = QStringLiteral("1");
    // A bare number is no field switch; only text goes into the field code.
    if (text.typeId() == QMetaType::QString)
        field.fieldText = text.toString();
    field.preserveFormatting = preserve;
    // At the caret, a selected cell is cleared first and the field is appended in the pending
    // format. On a Paragraph range, the field replaces all the paragraph's runs and takes its
    // starting format.
    if (at.kind == RangeRef::Caret) {
        collapseSelectedCell(true);
        caret.extended = false;
        field.format = pending;
        caretParagraph().runs.append(field);
    } else if (at.kind == RangeRef::Paragraph) {
        Paragraph &p = paragraphOf(at);
        field.format = formatAtStart(p);
        p.runs = {field};
    } else {
        throw AutomationError(QStringLiteral("无法在此区域插入域。"));
    }
}

Paragraph &Engine::paragraphOf(const RangeRef &r)
{
    Story &s = storyOf(state(r.doc).doc, r.story);
    if (r.block >= s.blocks.size())
        throw AutomationError(noSuchMember());
    Block &b = s.blocks[r.block];
    // A row of 0 or more means a paragraph inside a table cell; otherwise the block itself must be
    // a paragraph.
    if (r.row >= 0) {
        if (!b.isTable() || r.row >= b.table->rows.size() || r.cell >= b.table->rows[r.row].cells.size() ||
            r.para >= b.table->rows[r.row].cells[r.cell].paragraphs.size())
            throw AutomationError(noSuchMember());
        return b.table->rows[r.row].cells[r.cell].paragraphs[r.para];
    }
    if (b.isTable())
        throw AutomationError(noSuchMember());
    return b.paragraph;
}

Cell &Engine::cellOf(const RangeRef &r)
{
    state(r.doc);
    // The cell is found through the table pointer carried in the ref, not through a block index.
    if (!r.table || r.row >= r.table->rows.size() || r.cell >= r.table->rows[r.row].cells.size())
        throw AutomationError(noSuchMember());
    return r.table->rows[r.row].cells[r.cell];
}

void Engine::setRangeText(const RangeRef &r, const QString &text)
{
    switch (r.kind) {
    case RangeRef::Caret:
        typeText(text);
        break;
    case RangeRef::Paragraph: {
        // The paragraph is copied out, rewritten and written back as the first paragraph, with any
        // extra lines inserted after it. For example, "a\nb" on body block 2 leaves "a" at block 2
        // and "b" at block 3.
        QVector<Paragraph> paras{paragraphOf(r)};
        replaceText(paras, text);
        // Line breaks in the text become paragraphs of their own after this one.
        paragraphOf(r) = paras.first();
        for (int i = 1; i < paras.size(); ++i) {
            if (r.row >= 0) {
                cellOf(RangeRef{RangeRef::Cell, r.doc, r.story, r.block, r.row, r.cell, 0,
                                storyOf(state(r.doc).doc, r.story).blocks[r.block].table})
                    .paragraphs.insert(r.para + i, paras[i]);
            } else {
                Block b;
                b.paragraph = paras[i];
                storyOf(state(r.doc).doc, r.story).blocks.insert(r.block + i, b);
            }
        }
        break;
    }
    case RangeRef::Table: {
        // Each cell is first reset to one empty paragraph, keeping its format and taking its
        // starting format as the mark; only then does the first cell get the text.
        state(r.doc);
        // The text goes into the first cell; every other cell is emptied.
        for (TableRow &row : r.table->rows)
            for (Cell &c : row.cells) {
                Paragraph p;
                p.format = c.paragraphs.first().format;
                p.mark = formatAtStart(c.paragraphs.first());
                c.paragraphs = {p};
            }
        replaceText(r.table->rows[0].cells[0].paragraphs, text);
        break;
    }
    case RangeRef::Cell:
        replaceText(cellOf(r).paragraphs, text);
        break;
    }
}

void Engine::setRangeFont(const RangeRef &r, const std::function<void(CharFormat &)> &mod)
{
    switch (r.kind) {
    case RangeRef::Caret:
        applySelectionFont(mod);
        break;
    case RangeRef::Paragraph: {
        // Runs and the mark change directly; unlike the Caret case, pending is left alone.
        Paragraph &p = paragraphOf(r);
        for (Run &run : p.runs)
            mod(run.format);
        mod(p.mark);
        break;
    }
    case RangeRef::Table:
        state(r.doc);
        for (TableRow &row : r.table->rows)
            for (Cell &c : row.cells)
                formatParagraphs(c.paragraphs, mod);
        break;
    case RangeRef::Cell:
        formatParagraphs(cellOf(r).paragraphs, mod);
        break;
    }
}

std::shared_ptr<Table> Engine::addTable(int doc, const RangeRef &at, int rows, int cols)
{
    Document &d = state(doc).doc;
    int block = -1;
    // The block comes either from a body Paragraph range of this document, or from the caret when
    // this document is active and the caret is in the body, outside any table. Anything else, a
    // table block or an out-of-range block throws.
    if (at.kind == RangeRef::Paragraph && at.story == 0 && at.row < 0 && at.doc == doc)
        block = at.block;
    else if (at.kind == RangeRef::Caret && !inFooter && !caret.inTable() && doc == active)
        block = caret.block;
    if (block < 0 || block >= d.body.blocks.size() || d.body.blocks[block].isTable())
        throw AutomationError(QStringLiteral("无法在此位置插入表格。"));
    if (rows < 1 || cols < 1 || cols > 63)
        throw AutomationError(QStringLiteral("表格的行数或列数不正确。"));

    // src is copied because the block's paragraph is cleared below. Columns share the text width
    // equally: 450 points over 3 columns gives 150 each.
    const Paragraph src = d.body.blocks[block].paragraph;
    Cell proto;
    proto.paragraphs.first().format = src.format;
    proto.paragraphs.first().mark = src.mark;
    auto t = std::make_shared<Table>();
    for (int r = 0; r < rows; ++r) {
        TableRow row;
        row.cells = QVector<Cell>(cols, proto);
        t->rows.append(row);
    }
    t->columnWidths = QVector<double>(cols, d.textWidth() / cols);

    // A document always ends with a paragraph, also after a table.
    if (block == d.body.blocks.size() - 1) {
        Block after;
        after.paragraph.format = src.format;
        after.paragraph.mark = src.mark;
        d.body.blocks.append(after);
    }
    d.body.blocks[block].paragraph = Paragraph();
    d.body.blocks[block].table = t;

    // In the footer, the saved body caret is the one adjusted, so returning to the main text lands
    // in cell (1,1). The caret moves only if it sat on the replaced paragraph.
    Caret &c = inFooter ? mainCaret : caret;
    if (doc == active && c.story == 0 && c.block == block && !c.inTable()) {
        c.row = 0;
        c.cell = 0;
        c.para = 0;
        c.wholeCell = false;
        c.extended = false;
    }
    return t;
}

int Engine::blockOfTable(int doc, const std::shared_ptr<Table> &t)
{
    // The table is found by pointer among the body blocks; the result is -1 if it is not there.
    const Story &s = state(doc).doc.body;
    for (int i = 0; i < s.blocks.size(); ++i)
        if (s.blocks[i].table == t)
            return i;
    return -1;
}

void Engine::mergeCells(int doc, const std::shared_ptr<Table> &t, int row, int cell, int toRow, int toCell)
{
    state(doc);
    if (row != toRow)
        throw AutomationError(QStringLiteral("只能合并同一行中的单元格。"));
    if (row >= t->rows.size() || cell >= t->rows[row].cells.size() || toCell >= t->rows[row].cells.size())
        throw AutomationError(noSuchMember());
    // Cells lo..hi become one cell at lo whose gridSpan is their sum and whose paragraphs are
    // those of the cells that are not empty, in order. If all are empty, lo's paragraphs stay.
    // Merging cells 1 and 3 of a 4-cell row leaves a span-3 cell in a 2-cell row.
    const int lo = qMin(cell, toCell), hi = qMax(cell, toCell);
    QVector<Cell> &cells = t->rows[row].cells;
    Cell merged = cells[lo];
    merged.paragraphs.clear();
    merged.gridSpan = 0;
    for (int i = lo; i <= hi; ++i) {
        merged.gridSpan += cells[i].gridSpan;
        if (!cells[i].isEmpty())
            merged.paragraphs += cells[i].paragraphs;
    }
    if (merged.paragraphs.isEmpty())
        merged.paragraphs = cells[lo].paragraphs;
    cells[lo] = merged;
    cells.remove(lo + 1, hi - lo);

    const int block = blockOfTable(doc, t);
    Caret &c = inFooter ? mainCaret : caret;
    if (doc == active && block >= 0) {
        c = Caret();
        c.block = block;
        // selectCell works on the live caret and on pending, so in footer mode the saved caret is
        // set by hand instead.
        if (inFooter) {
            c.row = row;
            c.cell = lo;
            c.wholeCell = true;
        } else {
            selectCell(row, lo);
        }
    }
}

} // namespace word
