// zlrestart: started hidden by zephlink when the family cannot go on; stops
// it, ends what still runs and starts zephlink again. No arguments, no log.
#include "utilities/zlrestart/frmRestart.h"

#include "shared/files/HomeFolders.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/mdlZLRegistry.h"

#include "shared/forms/ZlApplication.h"

#include <QCoreApplication>
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    ZlStartProcess();
    ProgramUsage::AnswerNoArguments(argc, argv, QStringLiteral("usage: zlrestart\nStarted by zephlink when the family cannot go on: stops it, ends what still runs and starts zephlink again.\n"));
    QCoreApplication app(argc, argv);
    mdlZLCommon::ExportHomeFolder();
    ctx().ModuleName = QStringLiteral("ZLRestart");
    // Its window's socket and logs live in the home, which it would make.
    // The registry names the folder whose zephlink it starts: it is read
    // only from a home and registry/ nobody else may write.
    if (!ModuleEntry::HomePresent() || !ModuleEntry::HomeFoldersSound(HomeFolders::Home | HomeFolders::Registry))
        return 1;
    // Prog_Dir decides which processes the scan counts.
    mdlZLRegistry::LoadSettings();
    frmRestart form([](int code) {
        mdlZLErrorLogging::FlushLogQueuesAtExit();
        ZlTerminateProcess(code);
    });
    form.Form_Load();
    return app.exec();
}
