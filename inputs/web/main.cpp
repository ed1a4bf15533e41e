// zlgweb: the web-form interface, the entry of the web forms' message files
// into the queue.
#include "inputs/web/mdlZLGWeb.h"
#include "shared/forms/ZlApplication.h"
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    ProgramUsage::Answer(argc, argv, ProgramUsage::ModuleUsage(QStringLiteral("zlgweb"), QStringLiteral("Queues the message files of the web forms (ZovEra).")));
    auto app = ZlMakeApplication(argc, argv);
    mdlZLGWeb::Main();
    return app->exec();
}
