#pragma once
// One field of what a hash is taken over: its length, then its bytes, so
// that no two different lists of fields can give the same input. The audit
// chain, record signatures and addenda all hash their fields this way.
#include <QByteArray>

namespace velmo
{

inline void appendHashField(QByteArray &out, const QByteArray &bytes)
{
    out += QByteArray::number(bytes.size());
    out += ':';
    out += bytes;
    out += ',';
}

} // namespace velmo
