/*
 * Moves a start index forward and an end index back past blanks, then copies the span between
 * them; a string of only blanks gives an empty string.
 */
#include "shared/RecordNumber.h"

namespace velmo
{

namespace
{
bool isBlank(QChar c)
{
    return c.unicode() <= 0x20 || c.unicode() == 0x7F;
}
} // namespace

QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s.at(b)))
        ++b;
    while (e > b && isBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

} // namespace velmo
