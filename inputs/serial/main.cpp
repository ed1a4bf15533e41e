// zlgserial: the serial input, the entry of pages that a device on a
// serial line sends as text records into the queue.
#include "inputs/serial/mdlZLGSerial.h"
#include "shared/forms/ZlApplication.h"
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    ProgramUsage::Answer(argc, argv, ProgramUsage::ModuleUsage(QStringLiteral("zlgserial"), QStringLiteral("Queues the records read from a serial line (DazAzuzaz).")));
    auto app = ZlMakeApplication(argc, argv);
    mdlZLGSerial::Main();
    return app->exec();
}
