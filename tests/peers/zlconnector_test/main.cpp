// zlconnector_test: the connector program of the test build, with the test
// protocol "tst" registered before the entry runs.
#include "connector/core/mdlDial.h"
#include "peers/zlconnector_test/TstProtocol.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TstProtocol::Register();
    mdlDial::Main(argc, argv);
    return app.exec();
}
