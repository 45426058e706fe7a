#pragma once
// The record tools both editors call at fixed moments: the proposed title
// and record number, the display-line count of a text box, its line spacing,
// the format unification before every write and the capacity check of the
// page of counselling text shown.
#include "records/editor/PaperLayout.h"

#include <QDate>
#include <QString>
#include <array>
#include <optional>

class QScrollArea;
class QTextDocument;
class QTextEdit;
class QWidget;

namespace velmo
{
class Connection;
}

namespace recordtools
{

// The width, in pixels, at which the paper's text boxes wrap their lines.
constexpr int kTextWidth = 817;

// ---- Title: "咨询记录：" and a running number --------------------------------
QString titleNumber(qint64 n); // zero-padded to six digits; longer numbers as they are
QString titleFor(qint64 n);
// One more than the highest stored ID (1 for an empty table), in 64 bits.
QString proposeTitle(velmo::Connection &c);

// ---- Record number: date stamp and the sequence of that day -------------------
QString sequenceText(qint64 seq); // two digits, more when needed ("07", "12", "100")
// The stamp followed by the sequence for a day with `count` stored records.
QString numberFor(const QString &stamp, qint64 count);
// The proposal for the visit date: stamp of `date`, sequence from the count
// of stored records whose D_RiQi equals `dateText`, moved on past numbers
// that are already taken (a record of that day deleted).
QString proposeNumber(velmo::Connection &c, const QDate &date, const QString &dateText);

// ---- Text boxes ---------------------------------------------------------------
// The plain text of a box, line breaks as '\n', everything else as typed.
QString boxText(const QTextEdit *box);
// Replaces the box's text by plain text (formatting dropped, undo cleared).
void setBoxText(QTextEdit *box, const QString &text);
// The box's display lines at its wrap width with the whole text laid out; a
// trailing empty line is not counted, so an empty box has 0.
int displayLineCount(QTextEdit *box);
int displayLineCount(QTextDocument *doc);
// Character position of the first character of display line `line` (from 0);
// -1 when the text has fewer lines.
int lineStart(QTextEdit *box, int line);
// Counts for a text in a font at the paper's width, without a box (tools, tests).
int displayLineCount(const QString &text, const QFont &font);

// ---- Line spacing ---------------------------------------------------------------
// Sets the spacing rule (0 single "减小", 1 one-and-a-half "标准") of the
// paragraphs in the box's current selection. Narrative and record boxes get
// the paper's line height for their size, so the text grows in step with its
// panel; other boxes get 100 % or 150 % of the font's own line height.
void RichEditLineSpacing(QTextEdit *box, int rule);
// Selects the whole text, then applies the rule; the text stays selected.
void applySpacingToWhole(QTextEdit *box, int rule);
// The spacing choice ("减小"/"标准") applied to the narrative and record boxes.
void applySpacingChoice(QTextEdit *narrative, QTextEdit *record, const QString &choice);
// Font size of a box in points; paragraphs keep their spacing rule.
void setBoxPointSize(QTextEdit *box, int points);
int boxPointSize(const QTextEdit *box);
// The spacing rule of a paragraph, -1 when none was set.
int blockRule(QTextEdit *box, int blockNumber);

// ---- Format unification -------------------------------------------------------
// Plain text set back into each of the three boxes, narrative and record at
// the size choice and the appendix at 12 points, then the spacing choice.
void unifyFormat(QTextEdit *narrative, QTextEdit *record, QTextEdit *appendix, const QString &sizeChoice,
                 const QString &spacingChoice);

// ---- Capacity check -------------------------------------------------------------
// Which operation runs the check: the limit and the scroll offset at size 18
// depend on it.
enum class CheckOp {
    NewWrite,    // new-record editor: save, page switch, add page
    NewLeave,    // new-record editor: leave with save
    NewCheck,    // new-record editor: "档案检测" (Enter, "统一格式")
    DetailWrite, // detail editor: save, page switch, leave with save
    DetailCheck, // detail editor: "档案检测" (Enter, "统一格式")
};

struct CapacityRule {
    int limit;  // display lines a page may hold
    int offset; // added to the narrative box's height to scroll the overflow into view
};

struct CapacityRow {
    int size;
    int limit;
    int offsetNew;
    int offsetDetail;
};
extern const std::array<CapacityRow, 6> kCapacityRows; // sizes 12..17

// No rule for a size choice other than "12".."18": nothing is checked then.
std::optional<CapacityRule> capacityRule(const QString &sizeChoice, CheckOp op);

extern const QString kOverflowMessage;

// True when the page fits. Otherwise the overflow (first character of line
// `limit` to the end) is selected, the box focused, the paper scrolled to it
// and the warning shown; the text is never changed.
bool capacityCheck(QTextEdit *record, QScrollArea *scroll, QTextEdit *narrative, const QString &sizeChoice, CheckOp op,
                   QWidget *messageParent);

} // namespace recordtools
