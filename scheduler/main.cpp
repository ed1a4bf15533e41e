// zlsched: the scheduler, the system's clock and caretaker.
#include "scheduler/mdlZLSched.h"
#include "shared/forms/ZlApplication.h"

int main(int argc, char** argv)
{
    auto app = ZlMakeApplication(argc, argv);
    mdlZLSched::Main(argc, argv);
    return app->exec();
}
