// zlgtap: the TAP receiver, the entry of pages that TAP callers send
// into the queue.
#include "inputs/tap/mdlZLGTap.h"
#include "shared/forms/ZlApplication.h"

int main(int argc, char** argv)
{
    auto app = ZlMakeApplication(argc, argv);
    mdlZLGTap::Main();
    return app->exec();
}
