#include "shell/YDengLu.h"

THDengLu *HDengLu = nullptr;

THDengLu::THDengLu(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HDengLu"));
}
