#include "shell/YVelmoClien.h"

#include "shared/MessageBox.h"
#include "shell/StartUp.h"

THVelmoClient *HVelmoClient = nullptr;

THVelmoClient::THVelmoClient(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("HVelmoClient"));
    setWindowTitle(QStringLiteral("Velmo心理档案管理系统2.0"));
    if (!velmo::acquireSingleInstance()) {
        velmo::Msg::show(nullptr, QStringLiteral("当前系统已运行"), velmo::MsgIcon::Information);
        m_refused = true;
        return;
    }
}
