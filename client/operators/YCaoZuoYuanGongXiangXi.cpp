#include "operators/YCaoZuoYuanGongXiangXi.h"

THCaoZuoYuanGongXiangXi *HCaoZuoYuanGongXiangXi = nullptr;

THCaoZuoYuanGongXiangXi::THCaoZuoYuanGongXiangXi(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HCaoZuoYuanGongXiangXi"));
    setWindowTitle(QStringLiteral("操作员工详细"));
}
