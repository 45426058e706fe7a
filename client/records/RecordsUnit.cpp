#include "records/RecordsUnit.h"

namespace YDangAnGuanLi
{
QString ID;
QString GongNeng;
QString C_BuMenID;
QString C_BuMenID1;
QString mystamp;
QString MM;
QString BB;
} // namespace YDangAnGuanLi
