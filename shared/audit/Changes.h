#pragma once
// What a log entry says about a change of a row: which of its fields changed,
// by the names the windows give them, never their contents.
#include "shared/tables/RowWriter.h"

#include <QList>
#include <QPair>

namespace velmo::audit
{

// Column -> how the log names it, in the order the log lists them.
using Labels = QList<QPair<QString, QString>>;

// The labels of the columns of `next` whose value differs from the stored
// row's (a null and an empty text count as equal; a column the row lacks
// reads as empty), each label once. A
// column of `secrets` counts as changed whenever `next` holds it (a new
// salted hash never equals the old one) and is named "<label>已更改".
QStringList changedLabels(const Row &stored, const Fields &next, const Labels &labels, const QStringList &secrets = {});

// The labels joined for a detail text; "未改动" when there are none.
QString changeText(const QStringList &labels);

} // namespace velmo::audit
