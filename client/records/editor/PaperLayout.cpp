/*
 * Turns a spacing choice, a font size and the three boxes' line counts into panel and paper
 * heights by looking them up in two seven-row tables. panelHeights maps the choice to a Spacing,
 * picks the row for the size, and then applies each box's rule. lineHeight reads the same rows, so
 * a box's line height and its panel's growth per line come from one factor.
 */
#include "records/editor/PaperLayout.h"

namespace paperlayout
{

// size, narrative below/factor, record below/factor, appendix below/factor
const std::array<SizeRow, 7> kReducedRows{{
    {12, 14, 20, 6, 20, 8, 23},
    {13, 13, 21, 6, 23, 8, 23},
    {14, 13, 24, 6, 25, 8, 23},
    {15, 12, 25, 6, 26, 8, 23},
    {16, 11, 27, 6, 27, 8, 23},
    {17, 11, 29, 6, 29, 8, 23},
    {18, 11, 32, 6, 32, 8, 23},
}};

const std::array<SizeRow, 7> kStandardRows{{
    {12, 6, 30, 3, 30, 8, 23},
    {13, 6, 31, 3, 34, 8, 23},
    {14, 6, 33, 3, 37, 8, 23},
    {15, 6, 35, 3, 39, 8, 23},
    {16, 6, 37, 3, 40, 8, 23},
    {17, 6, 39, 3, 43, 8, 23},
    {18, 6, 48, 3, 48, 8, 23},
}};

std::optional<Spacing> spacingFromChoice(const QString &choice)
{
    if (choice == QStringLiteral("减小"))
        return Reduced;
    if (choice == QStringLiteral("标准"))
        return Standard;
    return std::nullopt;
}

// The row index is the size minus 12, so size 14 reads the third row. Sizes outside 12..18 return
// null before indexing, so they never read past the seven rows.
const SizeRow *row(Spacing spacing, int size)
{
    if (size < kMinSize || size > kMaxSize)
        return nullptr;
    const auto &rows = spacing == Reduced ? kReducedRows : kStandardRows;
    return &rows[std::size_t(size - kMinSize)];
}

int paperHeight(int narrative, int record, int appendix)
{
    return narrative + record + appendix + kPaperExtra;
}

std::optional<PanelHeights> panelHeights(const QString &spacingChoice, int size, int n1, int n2, int n3)
{
    const auto spacing = spacingFromChoice(spacingChoice);
    if (!spacing)
        return std::nullopt;
    const SizeRow *r = row(*spacing, size);
    if (!r)
        return std::nullopt;
    PanelHeights h;
    // Worked case: "标准", size 14, counts 40, 10, 5. The narrative has 40 lines, not fewer than 6,
    // so it is (40+2)×33 = 1386. The record has 10 lines, not fewer than 3, so it is 12×37 = 444.
    // The appendix has 5 lines, fewer than 8, so it takes the 168 minimum. The paper is
    // 1386+444+168+168 = 2166.
    h.narrative = n1 < r->narrativeBelow ? kNarrativeMin : (n1 + 2) * r->narrativeFactor;
    h.record = n2 < r->recordBelow ? kRecordMin : (n2 + 2) * r->recordFactor;
    h.appendix = n3 < r->appendixBelow ? kAppendixMin : n3 * r->appendixFactor;
    h.paper = paperHeight(h.narrative, h.record, h.appendix);
    return h;
}

int lineHeight(BoxRole role, Spacing spacing, int size)
{
    const SizeRow *r = row(spacing, size);
    if (!r)
        return 0;
    switch (role) {
    case BoxRole::Narrative:
        return r->narrativeFactor;
    case BoxRole::Record:
        return r->recordFactor;
    case BoxRole::Appendix:
        return 0;
    }
    return 0;
}

} // namespace paperlayout
