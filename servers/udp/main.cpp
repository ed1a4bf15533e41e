// zludp: the UDP record server, as a service or a desktop program with its
// window (one counter, "Records").
#include "servers/common/MainFrm.h"
#include "servers/common/SocketServerMain.h"
#include "servers/udp/TmdlZlUdpServer.h"
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    ProgramUsage::Answer(argc, argv, ProgramUsage::ServerUsage(QStringLiteral("zludp"), QStringLiteral("Receives message records in UDP datagrams.")));
    SocketServerProgram program;
    program.OneCounter = true;
    program.MakeModule = [](QObject* parent) { return new TmdlZlUdpServer(parent); };
    program.WireWindow = [](TSocketServerModule* module, TfrmMain* window) {
        static_cast<TmdlZlUdpServer*>(module)->Listener.IncGood = [window] { window->IncGood(); };
    };
    return RunSocketServer(argc, argv, program);
}
