#include "records/list/TextOrder.h"

namespace recordlist
{
namespace
{

// Only a to z fold: letters of other scripts and full-width forms keep their
// own codes, as the list always sorted them.
char16_t folded(char16_t ch)
{
    return (ch >= u'a' && ch <= u'z') ? char16_t(ch - u'a' + u'A') : ch;
}

} // namespace

int compareListText(const QString &a, const QString &b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = folded(a.at(i).unicode());
        const char16_t y = folded(b.at(i).unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace recordlist
