// zlgserial: the serial input, the entry of pages that a device on a
// serial line sends as text records into the queue.
#include "inputs/serial/mdlZLGSerial.h"
#include "shared/forms/ZlApplication.h"

int main(int argc, char** argv)
{
    auto app = ZlMakeApplication(argc, argv);
    mdlZLGSerial::Main();
    return app->exec();
}
