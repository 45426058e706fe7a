#pragma once
// How tall the paper form's three box panels are, by font size, spacing
// choice and the boxes' display-line counts. The numbers are the paper's
// own: a line height per size and spacing, two spare lines below the text,
// and fixed minimum heights for short texts. Kept as tables, read as data.
#include <QString>
#include <array>
#include <optional>

namespace paperlayout
{

// The spacing choice of an editor ("减小" or "标准") and the spacing rule
// of a text box (0 single, 1 one-and-a-half) are the same two values.
enum Spacing { Reduced = 0, Standard = 1 };
std::optional<Spacing> spacingFromChoice(const QString &choice);

struct SizeRow {
    int size;
    int narrativeBelow, narrativeFactor; // fewer lines than "below": the minimum; else (n + 2) x factor
    int recordBelow, recordFactor;       // the same for the counselling-record box
    int appendixBelow, appendixFactor;   // the appendix: n x factor, no spare lines
};

constexpr int kMinSize = 12;
constexpr int kMaxSize = 18;
constexpr int kNarrativeMin = 310;
constexpr int kRecordMin = 168;
constexpr int kAppendixMin = 168;
// The paper is the three panels plus this; the header above the panels takes
// 191 px, so the bottom-aligned appendix covers the last kOverlap px of the
// record panel (inside its two spare lines).
constexpr int kPaperExtra = 168;
constexpr int kHeaderBottom = 191;
constexpr int kOverlap = kHeaderBottom - kPaperExtra;

// Single spacing ("减小") and one-and-a-half spacing ("标准"), sizes 12..18.
extern const std::array<SizeRow, 7> kReducedRows;
extern const std::array<SizeRow, 7> kStandardRows;

const SizeRow *row(Spacing spacing, int size); // null outside 12..18

struct PanelHeights {
    int narrative = 0;
    int record = 0;
    int appendix = 0;
    int paper = 0;
};

// Heights for the display-line counts n1 (narrative), n2 (record), n3
// (appendix). No value for a size outside 12..18 or an unknown spacing
// choice: the paper is then left as it is.
std::optional<PanelHeights> panelHeights(const QString &spacingChoice, int size, int n1, int n2, int n3);
int paperHeight(int narrative, int record, int appendix);

enum class BoxRole { Narrative, Record, Appendix };
// The height of one display line of a box at a size and spacing: the factor
// of the table, so that the text and the panel grow in step. 0 when the
// table has none (the appendix, sizes outside 12..18).
int lineHeight(BoxRole role, Spacing spacing, int size);

} // namespace paperlayout
