#include "categories/YDangAnLeiBie.h"

THDangAnLeiBie *HDangAnLeiBie = nullptr;

THDangAnLeiBie::THDangAnLeiBie(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HDangAnLeiBie"));
    setWindowTitle(QStringLiteral("档案类别管理"));
}
