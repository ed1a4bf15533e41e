// zlconnector_test: the connector program of the test build, with the test
// protocol "tst" registered before the entry runs, and the service manager's
// command the test names in ZL_TEST_SYSTEMCTL (a stand-in) in place of
// systemctl.
#include "connector/core/mdlDial.h"
#include "peers/zlconnector_test/TstProtocol.h"
#include "shared/process/ServiceHost.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TstProtocol::Register();
    const QString systemctl = qEnvironmentVariable("ZL_TEST_SYSTEMCTL");
    if (!systemctl.isEmpty())
        ServiceHost::SetSystemctlProgram(systemctl);
    mdlDial::Main(argc, argv);
    return app.exec();
}
