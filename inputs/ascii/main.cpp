// zlgascii: the ASCII interface, the entry of drop files, watched files and
// the desktop hand-over into the queue.
#include "inputs/ascii/mdlZLGAscii.h"
#include "shared/forms/ZlApplication.h"
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    ProgramUsage::Answer(argc, argv, ProgramUsage::ModuleUsage(QStringLiteral("zlgascii"), QStringLiteral("Queues the drop files of the Ascii folder (RizEdavi).")));
    auto app = ZlMakeApplication(argc, argv);
    mdlZLGAscii::Main();
    return app->exec();
}
