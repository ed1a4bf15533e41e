// zlsched: the scheduler, the system's clock and caretaker.
#include "scheduler/mdlZLSched.h"
#include "shared/forms/ZlApplication.h"
#include "shared/process/ProgramUsage.h"

// Creates the application object before the module start, because the scheduler's form is built
// there on QCoreApplication::instance().
int main(int argc, char** argv)
{
    ProgramUsage::Answer(argc, argv, ProgramUsage::ModuleUsage(QStringLiteral("zlsched"), QStringLiteral("Routes queued messages to their carriers and connectors, and keeps the database in order.")));
    auto app = ZlMakeApplication(argc, argv);
    mdlZLSched::Main(argc, argv);
    // The form and its tick, set up in Main, are driven from this loop.
    return app->exec();
}
