#include "records/RecordsUnit.h"

namespace YDangAnGuanLi
{
namespace
{
QString g_link;
} // namespace
const QString &ID = g_link;

namespace RecordLink
{
void clear()
{
    g_link.clear();
}
void linkTo(qint64 id)
{
    g_link = QString::number(id);
}
void forget(qint64 id)
{
    if (g_link == QString::number(id))
        g_link.clear();
}
} // namespace RecordLink

QString GongNeng;
QString C_BuMenID;
QString C_BuMenID1;
QString mystamp;
QString MM;
QString BB;
} // namespace YDangAnGuanLi
