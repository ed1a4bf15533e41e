// zlconnector: one connector instance, numbered by the file name it was
// started under (zlconnector1 .. zlconnector16 are links to it).
#include "connector/core/mdlDial.h"
#include "shared/forms/ZlApplication.h"
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    ProgramUsage::Answer(argc, argv, ProgramUsage::ModuleUsage(QStringLiteral("zlconnector<n>"), QStringLiteral("Delivers the queued messages of connector <n> (1 to 16, from the name it is started under).")));
    // The delivery dialogues write a command and wait for its answer many
    // times a message: on Qt's Unix dispatcher that costs no wake-ups.
    auto app = ZlMakeApplication(argc, argv, ZlEventDispatcher::Unix);
    mdlDial::Main(argc, argv);
    return app->exec();
}
