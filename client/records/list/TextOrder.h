#pragma once
// The order a click on a column header sorts the rows of a page by:
// character by character, Latin letters A to Z without regard to case,
// every other character by its code; a text before every longer text that
// begins with it.
#include <QString>

namespace recordlist
{

// Negative, zero or positive as a sorts before, with or after b.
int compareListText(const QString &a, const QString &b);
inline bool listTextLess(const QString &a, const QString &b)
{
    return compareListText(a, b) < 0;
}

} // namespace recordlist
