#include "operators/YGongXiXinXi.h"

THGongXiXinXi *HGongXiXinXi = nullptr;

THGongXiXinXi::THGongXiXinXi(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HGongXiXinXi"));
    setWindowTitle(QStringLiteral("公司基本信息"));
}
