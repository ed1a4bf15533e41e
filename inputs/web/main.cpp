// zlgweb: the web-form interface, the entry of the web forms' message files
// into the queue.
#include "inputs/web/mdlZLGWeb.h"
#include "shared/forms/ZlApplication.h"

int main(int argc, char** argv)
{
    auto app = ZlMakeApplication(argc, argv);
    mdlZLGWeb::Main();
    return app->exec();
}
