// zlsnpp: the SNPP server, as a service or a desktop program with its
// window (headless when no display exists).
#include "servers/common/MainFrm.h"
#include "servers/common/SocketServerMain.h"
#include "servers/snpp/TmdlSnppServer.h"
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    ProgramUsage::Answer(argc, argv, ProgramUsage::ServerUsage(QStringLiteral("zlsnpp"), QStringLiteral("The SNPP server: receives pages over TCP.")));
    SocketServerProgram program;
    program.MakeModule = [](QObject* parent) { return new TmdlSnppServer(parent); };
    program.WireWindow = [](TSocketServerModule* module, TfrmMain* window) {
        auto* snpp = static_cast<TmdlSnppServer*>(module);
        snpp->Listener.IncGood = [window] { window->IncGood(); };
        snpp->Listener.IncBad = [window] { window->IncBad(); };
    };
    return RunSocketServer(argc, argv, program);
}
