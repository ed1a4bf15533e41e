// zlgtap: the TAP receiver, the entry of pages that TAP callers send
// into the queue.
#include "inputs/tap/mdlZLGTap.h"
#include "shared/forms/ZlApplication.h"
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    ProgramUsage::Answer(argc, argv, ProgramUsage::ModuleUsage(QStringLiteral("zlgtap"), QStringLiteral("Queues the pages a TAP sender delivers over a modem (VedEzo).")));
    auto app = ZlMakeApplication(argc, argv);
    mdlZLGTap::Main();
    return app->exec();
}
