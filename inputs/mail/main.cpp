// zlgmail: the mail interface, the entry of received mail files into the
// queue.
#include "inputs/mail/mdlZLGMail.h"
#include "shared/forms/ZlApplication.h"

int main(int argc, char** argv)
{
    auto app = ZlMakeApplication(argc, argv);
    mdlZLGMail::Main();
    return app->exec();
}
