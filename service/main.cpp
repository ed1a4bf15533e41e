// zephlink: the service program that brings the family up and keeps it up.
// The application object is chosen before it is made: widgets only in
// desktop mode with a display.
#include "service/mdlZephlink.h"
#include "shared/forms/ZlApplication.h"
#include "shared/process/StartLines.h"

#include <QCoreApplication>
#include <memory>
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    ProgramUsage::Answer(argc, argv, ProgramUsage::ModuleUsage(QStringLiteral("zephlink"), QStringLiteral("The service program: starts the scheduler, the connectors and the inputs and keeps them up.")));
    ZlStartProcess();
    StartLines::KeepToolkitOff();
    std::unique_ptr<QCoreApplication> app;
    if (mdlZephlink::WantsWidgets())
        app = ZlMakeWindowApplication(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    mdlZephlink::Main(argc, argv);
    return app->exec();
}
