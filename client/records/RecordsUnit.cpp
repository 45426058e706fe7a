/*
 * Holds the record link and its generation in file-local strings. ID gives read-only access to the
 * link, and RecordLink's functions are the only writers.
 */
#include "records/RecordsUnit.h"

namespace YDangAnGuanLi
{
namespace
{
QString g_link;
QString g_generation;
} // namespace
const QString &ID = g_link;

namespace RecordLink
{
void clear()
{
    g_link.clear();
    g_generation.clear();
}
void linkTo(qint64 id, const QString &generation)
{
    g_link = QString::number(id);
    g_generation = generation;
}
void forget(qint64 id)
{
    // Only a link to the deleted row is dropped; a link to any other row keeps its generation.
    if (g_link == QString::number(id))
        clear();
}
const QString &generation()
{
    return g_generation;
}
} // namespace RecordLink

QString GongNeng;
QString C_BuMenID;
QString C_BuMenID1;
QString mystamp;
QString MM;
QString BB;
} // namespace YDangAnGuanLi
