#include "YTessaro.h"

THTessaro *HTessaro = nullptr;

THTessaro::THTessaro(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("您好"));
}
