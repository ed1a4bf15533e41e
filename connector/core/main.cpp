// zlconnector: one connector instance, numbered by the file name it was
// started under (zlconnector1 .. zlconnector16 are links to it).
#include "connector/core/mdlDial.h"
#include "shared/forms/ZlApplication.h"

int main(int argc, char** argv)
{
    auto app = ZlMakeApplication(argc, argv);
    mdlDial::Main(argc, argv);
    return app->exec();
}
