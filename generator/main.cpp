#include "BatchExport.h"
#include "PreviewFolder.h"
#include "YTdata.h"
#include "YTessaro.h"
#include "shared/MessageWindows.h"
#include "shared/ProgramSetup.h"

#include <QApplication>

// The generator takes no arguments: its job is in PeiZhi.ini (and table 008).
int main(int argc, char *argv[])
{
    tessaro::KeepMemoryBetweenDocuments();
    QApplication app(argc, argv);
    velmo::setUpProgram(QStringLiteral("Tessaro"));
    velmo::installMessageWindows();
    tessaro::RemoveOldPreviews();
    HTessaro = new THTessaro; // reads the job, or ends the program when PeiZhi.ini is missing
    if (HTessaro->Terminated()) {
        delete HTessaro;
        return 0;
    }
    Tdata = new TTdata(&app);
    Tdata->DataModuleCreate();
    HTessaro->show();
    const int rc = app.exec();
    delete HTessaro;
    HTessaro = nullptr;
    return rc;
}
