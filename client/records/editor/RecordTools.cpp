/*
 * Proposes record titles and day-sequenced record numbers from the record table, counts and
 * locates a text box's display lines after forcing a full layout, and applies line-spacing rules.
 * Each spacing rule is stored as a block property next to the line height it produced, so a later
 * font-size change can work out the height again for the new size. unifyFormat combines these
 * steps before a write: plain text first, then sizes, then spacing. capacityCheck compares the
 * record box's line count with a size-dependent limit and, on overflow, selects the excess,
 * scrolls it into view and warns.
 */
#include "records/editor/RecordTools.h"

#include "shared/MessageBox.h"
#include "shared/TextFormat.h"
#include "shared/tables/RecordTable.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace recordtools
{
namespace
{

// Block property that remembers a paragraph's spacing rule, so a change of
// the font size can give the paragraph the line height of the new size.
constexpr int kRuleProperty = QTextFormat::UserProperty + 7;

// When the box has no "paperRole" property, `known` is false and the returned role must be
// ignored.
paperlayout::BoxRole roleOf(const QTextEdit *box, bool *known)
{
    const QVariant v = box->property("paperRole");
    *known = v.isValid();
    return paperlayout::BoxRole(v.toInt());
}

// Rule 0 maps to Reduced and any other value to Standard. A fixed paper height is used only for a
// box with a role whose lineHeight is positive; other boxes fall back to 100 % or 150 %
// proportional height.
void setRuleHeight(QTextBlockFormat &f, const QTextEdit *box, int rule)
{
    bool known = false;
    const paperlayout::BoxRole role = roleOf(box, &known);
    const int h =
        known ? paperlayout::lineHeight(role, rule == 0 ? paperlayout::Reduced : paperlayout::Standard, boxPointSize(box)) : 0;
    f.setProperty(kRuleProperty, rule);
    if (h > 0)
        f.setLineHeight(h, QTextBlockFormat::FixedHeight);
    else
        f.setLineHeight(rule == 0 ? 100 : 150, QTextBlockFormat::ProportionalHeight);
}

// Every block of the document laid out at its page width.
void layoutAll(QTextDocument *doc)
{
    // The returned size is discarded; the call is made only for its layout side effect.
    doc->documentLayout()->documentSize();
}

} // namespace

// ---- Title ----------------------------------------------------------------------

QString titleNumber(qint64 n)
{
    // For example, 42 gives "000042" and 1234567 stays "1234567".
    const QString s = QString::number(n);
    // Past 999999 the number simply gets longer rather than vanishing.
    return s.size() >= 6 ? s : QString(6 - s.size(), QLatin1Char('0')) + s;
}

QString titleFor(qint64 n)
{
    return QStringLiteral("咨询记录：") + titleNumber(n);
}

QString proposeTitle(velmo::Connection &c)
{
    // An empty table yields "000001" without asking for a maximum ID.
    if (velmo::RecordTable::isEmpty(c))
        return titleFor(1);
    return titleFor(velmo::RecordTable::maxId(c) + 1);
}

// ---- Record number ------------------------------------------------------------

QString sequenceText(qint64 seq)
{
    const QString s = QString::number(seq);
    return s.size() < 2 ? QLatin1Char('0') + s : s;
}

QString numberFor(const QString &stamp, qint64 count)
{
    // A day with no stored records gives the stamp plus "01".
    return stamp + sequenceText(count + 1);
}

QString proposeNumber(velmo::Connection &c, const QDate &date, const QString &dateText)
{
    const QString stamp = velmo::dateStamp(date);
    // The stamp comes from `date` but the count from `dateText`, so both must name the same day.
    // Example: 3 records that day give sequence 4 ("04"); if "04" is taken, the loop moves on to
    // "05".
    qint64 seq = velmo::RecordTable::countByDate(c, dateText) + 1;
    // After a deletion the count is behind the numbers in use; never offer one
    // that a save would refuse.
    while (velmo::RecordTable::numberExists(c, stamp + sequenceText(seq)))
        ++seq;
    return stamp + sequenceText(seq);
}

// ---- Text boxes -------------------------------------------------------------------

QString boxText(const QTextEdit *box)
{
    // Raw text keeps Qt's paragraph and line separators (U+2029, U+2028); only these become '\n',
    // and characters such as non-breaking spaces stay as they are.
    QString t = box->document()->toRawText();
    for (QChar &ch : t) {
        if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator)
            ch = QLatin1Char('\n');
    }
    return t;
}

void setBoxText(QTextEdit *box, const QString &text)
{
    QString t = text;
    // A Windows line break is one line break, not two.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // The pair is replaced first; otherwise "\r\n" would become two line breaks.
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // This also drops every block's stored spacing rule.
    box->setPlainText(t);
}

int displayLineCount(QTextDocument *doc)
{
    layoutAll(doc);
    int n = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.isVisible() && b.layout())
            n += b.layout()->lineCount();
    }
    // A block's length counts its separator, so a length of 1 means an empty last block. "a\n" has
    // 2 lines counted, giving 1; an empty document counts 1, giving 0.
    if (n > 0 && doc->lastBlock().length() <= 1)
        --n; // the line after a final line break holds nothing
    return n;
}

int displayLineCount(QTextEdit *box)
{
    return displayLineCount(box->document());
}

int displayLineCount(const QString &text, const QFont &font)
{
    QTextDocument doc;
    doc.setDefaultFont(font);
    QTextOption opt = doc.defaultTextOption();
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(opt);
    doc.setPlainText(text);
    // Wrapping at the paper's width makes the count match what the boxes show.
    doc.setTextWidth(kTextWidth);
    return displayLineCount(&doc);
}

int lineStart(QTextEdit *box, int line)
{
    QTextDocument *doc = box->document();
    layoutAll(doc);
    int seen = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextLayout *l = b.layout();
        if (!b.isVisible() || !l)
            continue;
        if (line < seen + l->lineCount())
            return b.position() + l->lineAt(line - seen).textStart();
        seen += l->lineCount();
    }
    return -1;
}

// ---- Line spacing -------------------------------------------------------------------

int boxPointSize(const QTextEdit *box)
{
    return box->font().pointSize();
}

void RichEditLineSpacing(QTextEdit *box, int rule)
{
    if (!box)
        return;
    QTextBlockFormat f;
    setRuleHeight(f, box, rule);
    // Merging touches every block in the selection, or only the cursor's block when nothing is
    // selected, and leaves the blocks' other properties in place.
    box->textCursor().mergeBlockFormat(f);
}

void applySpacingToWhole(QTextEdit *box, int rule)
{
    if (!box)
        return;
    // The box's own cursor now spans all blocks, so the textCursor() read next covers the whole
    // text.
    box->selectAll();
    RichEditLineSpacing(box, rule);
}

void applySpacingChoice(QTextEdit *narrative, QTextEdit *record, const QString &choice)
{
    const auto spacing = paperlayout::spacingFromChoice(choice);
    // An unrecognised choice leaves both boxes untouched.
    if (!spacing)
        return;
    applySpacingToWhole(narrative, *spacing);
    applySpacingToWhole(record, *spacing);
}

void setBoxPointSize(QTextEdit *box, int points)
{
    if (!box || points <= 0)
        return;
    QFont f = box->font();
    f.setPointSize(points);
    // The font must be set before the loop, because setRuleHeight reads the size back from the
    // box.
    box->setFont(f);
    // Paragraphs spaced by a rule take the line height of the new size.
    QTextDocument *doc = box->document();
    QTextCursor cur(doc);
    bool editing = false;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat bf = b.blockFormat();
        if (!bf.hasProperty(kRuleProperty))
            continue;
        QTextBlockFormat nf = bf;
        setRuleHeight(nf, box, bf.intProperty(kRuleProperty));
        // Blocks whose format would not change are skipped, so no edit block is opened when
        // nothing changes.
        if (nf == bf)
            continue;
        // One edit block makes all changes a single undo step.
        if (!editing) {
            cur.beginEditBlock();
            editing = true;
        }
        cur.setPosition(b.position());
        cur.setBlockFormat(nf);
    }
    if (editing)
        cur.endEditBlock();
}

int blockRule(QTextEdit *box, int blockNumber)
{
    const QTextBlock b = box->document()->findBlockByNumber(blockNumber);
    if (!b.isValid() || !b.blockFormat().hasProperty(kRuleProperty))
        return -1;
    return b.blockFormat().intProperty(kRuleProperty);
}

// ---- Format unification -----------------------------------------------------------

void unifyFormat(QTextEdit *narrative, QTextEdit *record, QTextEdit *appendix, const QString &sizeChoice,
                 const QString &spacingChoice)
{
    // The plain-text round trip clears the spacing rules, so setBoxPointSize finds none and the
    // spacing choice is applied last at the new size.
    for (QTextEdit *box : {narrative, record, appendix})
        setBoxText(box, boxText(box));
    // A non-numeric choice converts to 0 and leaves the narrative and record sizes as they are.
    const int size = sizeChoice.toInt();
    if (size > 0) {
        setBoxPointSize(narrative, size);
        setBoxPointSize(record, size);
    }
    // The appendix is always 12 points and never gets the spacing choice.
    setBoxPointSize(appendix, 12);
    applySpacingChoice(narrative, record, spacingChoice);
}

// ---- Capacity check -----------------------------------------------------------------

const std::array<CapacityRow, 6> kCapacityRows{{
    {12, 461, 13880, 13880},
    {13, 481, 16380, 16380},
    {14, 514, 19068, 19068},
    {15, 539, 21068, 21068},
    {16, 553, 22118, 22118},
    {17, 566, 24368, 24369},
}};

const QString kOverflowMessage =
    QStringLiteral("当前咨询记录数据超出容量限制，请增页后再录入新的内容\r提示：文末系统选择的文字，为超出部分，请剪切或删除");

std::optional<CapacityRule> capacityRule(const QString &sizeChoice, CheckOp op)
{
    // For sizes 12 to 17 the limit does not depend on op; only the offset differs between the new
    // and detail editors. For example, "14" with DetailCheck gives {514, 19068}.
    for (const CapacityRow &r : kCapacityRows) {
        if (sizeChoice == QString::number(r.size)) {
            const bool detail = op == CheckOp::DetailWrite || op == CheckOp::DetailCheck;
            return CapacityRule{r.limit, detail ? r.offsetDetail : r.offsetNew};
        }
    }
    if (sizeChoice != QStringLiteral("18"))
        return std::nullopt;
    switch (op) {
    case CheckOp::NewWrite:
        return CapacityRule{594, 28500};
    case CheckOp::NewLeave:
        return CapacityRule{620, 29800};
    case CheckOp::NewCheck:
        return CapacityRule{594, 29500};
    case CheckOp::DetailWrite:
        return CapacityRule{620, 29800};
    case CheckOp::DetailCheck:
        return CapacityRule{594, 29800};
    }
    // Reached only for an op value outside the listed cases.
    return std::nullopt;
}

bool capacityCheck(QTextEdit *record, QScrollArea *scroll, QTextEdit *narrative, const QString &sizeChoice, CheckOp op,
                   QWidget *messageParent)
{
    const auto rule = capacityRule(sizeChoice, op);
    // Example at size 14: 514 lines fit, while 515 lines overflow starting at display line index
    // 514.
    if (!rule || displayLineCount(record) <= rule->limit)
        return true;
    const int from = lineStart(record, rule->limit);
    // characterCount includes the final paragraph separator, so subtracting 1 gives the last valid
    // cursor position.
    const int end = record->document()->characterCount() - 1;
    QTextCursor c = record->textCursor();
    c.setPosition(from);
    // At most 50000 characters past the limit line are selected.
    c.setPosition(qMin(from + 50000, end), QTextCursor::KeepAnchor);
    record->setTextCursor(c);
    record->setFocus();
    if (scroll) {
        QScrollBar *bar = scroll->verticalScrollBar();
        bar->setValue(narrative->height() + rule->offset);
        // The offsets only approximate where the limit line sits in the grown
        // paper; make sure the selected overflow is really in view.
        if (QWidget *content = scroll->widget(); content && content->isAncestorOf(record)) {
            QTextCursor at(record->document());
            at.setPosition(from);
            const int y = record->viewport()->mapTo(content, record->cursorRect(at).topLeft()).y();
            const int view = scroll->viewport()->height();
            // The view is adjusted only when the overflow start is above it or within 60 px of its
            // bottom; it is then placed a third of the way down the viewport.
            if (y < bar->value() || y > bar->value() + view - 60)
                bar->setValue(y - view / 3);
        }
    }
    // The text is left unchanged; returning false lets the caller stop its operation.
    velmo::Msg::warn(messageParent, kOverflowMessage);
    return false;
}

} // namespace recordtools
