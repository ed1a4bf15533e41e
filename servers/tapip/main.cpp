// zltapip: the TAP-over-TCP server, as a service or a desktop program with
// its window (headless when no display exists).
#include "servers/common/MainFrm.h"
#include "servers/common/SocketServerMain.h"
#include "servers/tapip/TmdlTapIpServer.h"

int main(int argc, char** argv)
{
    SocketServerProgram program;
    program.MakeModule = [](QObject* parent) { return new TmdlTapIpServer(parent); };
    program.WireWindow = [](TSocketServerModule* module, TfrmMain* window) {
        auto* tap = static_cast<TmdlTapIpServer*>(module);
        tap->Listener.IncGood = [window] { window->IncGood(); };
        tap->Listener.IncBad = [window] { window->IncBad(); };
    };
    return RunSocketServer(argc, argv, program);
}
