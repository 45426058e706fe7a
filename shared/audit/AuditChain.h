#pragma once
// The hash chain of the audit log: what an entry's hash covers, and the walk
// that checks every entry against the one before it.
#include "shared/tables/AuditTable.h"

#include <QByteArray>

namespace velmo::audit
{

// SHA-256 over the previous entry's hash and this entry's content: its Seq
// and every stored value, each field length-prefixed in UTF-8 as the engines
// store it, so no two different entries encode alike.
QByteArray chainHash(const QByteArray &previous, qint64 seq, const AuditTable::Values &v);

// The stored values of a row of AuditTable.
AuditTable::Values valuesOf(const Row &r);

} // namespace velmo::audit
