#include "BatchExport.h"
#include "PreviewFolder.h"
#include "YTdata.h"
#include "YTessaro.h"
#include "shared/Layout.h"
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
    // What a generator that crashed or was killed left in the private run
    // folder (copies of records on their way to PDF) goes now; a generator
    // still at work keeps its own.
    velmo::Layout::removeDeadRunFolders();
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
