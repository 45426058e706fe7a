// The records client. Start-up is the creation of its permanent objects in
// a fixed order; the main window's show runs the login.
#include "art/Art.h"
#include "backup/BackupCommand.h"
#include "categories/YDangAnLeiBie.h"
#include "operators/YGongXiXinXi.h"
#include "shared/DataModule.h"
#include "shared/MessageBox.h"
#include "shared/MessageWindows.h"
#include "shared/ProgramSetup.h"
#include "shared/Version.h"
#include "shell/StartUp.h"
#include "shell/YDaoRu.h"
#include "shell/YDengLu.h"
#include "shell/YVelmoClien.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Which build is installed, for an administrator: no database, no window.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("VelmoClien %s\n", velmo::programVersion().toUtf8().constData());
            return 0;
        }
    }
    // A scheduled backup needs no desktop and takes no single-instance lock.
    if (velmo::isBackupCommand(argc, argv)) {
        QCoreApplication app(argc, argv);
        return velmo::runBackupCommand();
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "VelmoClien needs a graphical desktop, and none was found (DISPLAY is not set).\n"
                             "Start it from a desktop session. On a machine without a screen, scripts/run.sh of the\n"
                             "source folder shows it through a VNC server on 127.0.0.1 and an SSH tunnel (see README.md).\n");
        return 1;
    }
    QApplication app(argc, argv);
    velmo::setUpProgram(QStringLiteral("VelmoClien"));
    velmo::installMessageWindows();
    QApplication::setWindowIcon(velmo::art::icon(velmo::art::Icon::App));
    // Chinese text in Simplified Chinese glyphs wherever the default font has
    // none, whatever the machine's language settings.
    QFont font = QApplication::font();
    font.setFamilies({font.family(), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")});
    QApplication::setFont(font);

    // A user outside the practice's group can do nothing here: one message
    // that tells the administrator what to do, and no login window.
    const QString refused = velmo::groupRefusal();
    if (!refused.isEmpty()) {
        std::fprintf(stderr, "%s\n", refused.toUtf8().constData());
        velmo::Msg::show(nullptr, refused, velmo::MsgIcon::Warning);
        return 1;
    }
    HVelmoClient = new THVelmoClient;
    if (HVelmoClient->refusedSecondCopy())
        return 0;
    TData = new TTData(&app);
    TData->DataModuleCreate();
    HDengLu = new THDengLu(HVelmoClient);
    HGongXiXinXi = new THGongXiXinXi(HVelmoClient);
    HDaoRu = new THDaoRu(HVelmoClient);
    HDangAnLeiBie = new THDangAnLeiBie(HVelmoClient);

    HVelmoClient->showMaximized();
    const int rc = app.exec();
    delete HVelmoClient;
    return rc;
}
