// zlgascii: the ASCII interface, the entry of drop files, watched files and
// the desktop hand-over into the queue.
#include "inputs/ascii/mdlZLGAscii.h"
#include "shared/forms/ZlApplication.h"

int main(int argc, char** argv)
{
    auto app = ZlMakeApplication(argc, argv);
    mdlZLGAscii::Main();
    return app->exec();
}
