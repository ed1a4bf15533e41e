// zlgmail: the mail interface, the entry of received mail files into the
// queue.
#include "inputs/mail/mdlZLGMail.h"
#include "shared/forms/ZlApplication.h"
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    ProgramUsage::Answer(argc, argv, ProgramUsage::ModuleUsage(QStringLiteral("zlgmail"), QStringLiteral("Queues the mail the mail server received (RovErid).")));
    auto app = ZlMakeApplication(argc, argv);
    mdlZLGMail::Main();
    return app->exec();
}
