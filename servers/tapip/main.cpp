// zltapip: the TAP-over-TCP server, as a service or a desktop program with
// its window (headless when no display exists).
#include "servers/common/MainFrm.h"
#include "servers/common/SocketServerMain.h"
#include "servers/tapip/TmdlTapIpServer.h"
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    ProgramUsage::Answer(argc, argv, ProgramUsage::ServerUsage(QStringLiteral("zltapip"), QStringLiteral("Receives TAP pages over TCP.")));
    SocketServerProgram program;
    program.MakeModule = [](QObject* parent) { return new TmdlTapIpServer(parent); };
    program.WireWindow = [](TSocketServerModule* module, TfrmMain* window) {
        auto* tap = static_cast<TmdlTapIpServer*>(module);
        tap->Listener.IncGood = [window] { window->IncGood(); };
        tap->Listener.IncBad = [window] { window->IncBad(); };
    };
    return RunSocketServer(argc, argv, program);
}
