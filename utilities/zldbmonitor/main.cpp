// zldbmonitor: the hidden login watcher that zephlink keeps running; it
// closes database login prompts so that no program of the family waits on one.
#include "utilities/zldbmonitor/frmZLDBMonitor.h"

#include "shared/forms/ModuleEntry.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"

#include "shared/forms/ZlApplication.h"

#include <QCoreApplication>
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    ZlStartProcess();
    ProgramUsage::AnswerNoArguments(argc, argv, QStringLiteral("usage: zldbmonitor\nKept running by zephlink: closes database login prompts so that no program waits on one.\n"));
    QCoreApplication app(argc, argv);
    mdlZLCommon::ExportHomeFolder();
    ctx().ModuleName = QStringLiteral("ZLDBMonitor");
    // Its window's socket lives in the home, which it would make.
    if (!ModuleEntry::HomePresent())
        return 1;
    frmZLDBMonitor form([](int code) {
        mdlZLErrorLogging::FlushLogQueuesAtExit();
        ZlTerminateProcess(code);
    });
    form.Form_Load();
    return app.exec();
}
