#include "shared/Db.h"

namespace velmo {

bool Row::isNull(const QString &column) const
{
    const auto it = m_values.constFind(column.toLower());
    return it == m_values.constEnd() || it->isNull();
}

QString Row::text(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

qint64 Row::integer(const QString &column) const
{
    return value(column).toLongLong();
}

QByteArray Row::blob(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return QByteArray();
    return v.toByteArray();
}

Row Connection::first(const QString &sql, const Params &params, bool *found)
{
    const Rows rows = query(sql, params);
    if (found)
        *found = !rows.isEmpty();
    return rows.isEmpty() ? Row() : rows.first();
}

qint64 Connection::scalar(const QString &sql, const Params &params)
{
    const Rows rows = query(sql, params);
    if (rows.isEmpty())
        return 0;
    return rows.first().at(0).toLongLong();
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            m_c.rollback();
        } catch (...) {
            // A connection that has gone away has nothing left to roll back.
        }
    }
}

void Transaction::commit()
{
    m_c.commit();
    m_done = true;
}

} // namespace velmo
