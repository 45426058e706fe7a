#include "shell/YDaoRu.h"

THDaoRu *HDaoRu = nullptr;

THDaoRu::THDaoRu(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HDaoRu"));
    setWindowTitle(QStringLiteral("系统退出"));
}
