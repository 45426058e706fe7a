/*
 * Turns a pending write of a row into the field names a log entry lists: changedLabels checks each
 * labelled column of the new values against the stored row, and changeText joins the result into
 * the detail text.
 */
#include "shared/audit/Changes.h"

namespace velmo::audit
{

namespace
{

// A column the stored row lacks (a row being added) counts as empty.
bool differs(const Row &stored, const QString &column, const QVariant &next)
{
    const bool have = stored.has(column);
    // Byte values are compared as bytes; every other value is compared as text, with a null
    // reading as empty.
    if (next.typeId() == QMetaType::QByteArray)
        return (have ? stored.blob(column) : QByteArray()) != next.toByteArray();
    return (have ? stored.text(column) : QString()) != (next.isNull() ? QString() : next.toString());
}

} // namespace

QStringList changedLabels(const Row &stored, const Fields &next, const Labels &labels, const QStringList &secrets)
{
    QStringList out;
    for (const auto &[column, label] : labels) {
        const auto it = next.constFind(column);
        if (it == next.constEnd())
            continue;
        // A secret column is never compared, so it is named whenever next holds it.
        const bool secret = secrets.contains(column, Qt::CaseInsensitive);
        if (!secret && !differs(stored, column, it.value()))
            continue;
        const QString text = secret ? label + QStringLiteral("已更改") : label;
        // Two columns that share a label add it only once.
        if (!out.contains(text))
            out << text;
    }
    return out;
}

QString changeText(const QStringList &labels)
{
    return labels.isEmpty() ? QStringLiteral("未改动") : labels.join(QStringLiteral("、"));
}

} // namespace velmo::audit
