#pragma once
// The whole database against its signatures: every valid signature's record
// hashed again with SignatureTable::contentHash, every addendum against its
// own hash. What no longer matches was changed behind the program's back.
#include "shared/Db.h"

#include <QList>
#include <QString>

namespace velmo::signing
{

struct Mismatch {
    enum Kind {
        Content,  // the record's row no longer has the content its signature names
        Missing,  // the signed record's row is gone
        Addendum, // an addendum's stored hash is not the hash of its stored values
    };
    qint64 recordId = 0;
    QString number; // the record's number (as signed, or as the addendum names it)
    Kind kind = Content;
    QString detail; // for the reader: which signature or addendum
};

// Every mismatch, in record order; empty for an intact database.
QList<Mismatch> verifyAll(Connection &c);

// The lines a message shows for them ("" when there are none).
QString mismatchText(const QList<Mismatch> &mismatches);

} // namespace velmo::signing
