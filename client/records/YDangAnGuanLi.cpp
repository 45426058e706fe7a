#include "records/YDangAnGuanLi.h"

THDangAnGuanLi::THDangAnGuanLi(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HDangAnGuanLi"));
    setWindowTitle(QStringLiteral("咨询档案系统"));
    setAttribute(Qt::WA_DeleteOnClose);
}
