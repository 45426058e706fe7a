#pragma once
// The one rule by which record numbers (and the other one-line values handed
// to the generator) are trimmed, shared by the client and the generator: a
// number trimmed one way on the way out and another way on the way in names
// no record at all.
#include <QString>

namespace velmo
{

// Trimmed of leading and trailing blanks and control characters (everything
// up to U+0020, and U+007F), as the old programs trimmed; other white space
// such as the ideographic space is part of the text.
QString trimBlanks(const QString &s);

} // namespace velmo
