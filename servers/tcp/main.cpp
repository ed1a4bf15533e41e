// zltcp: the raw TCP record server, as a service or a desktop program with
// its window (one counter, "Records").
#include "servers/common/MainFrm.h"
#include "servers/common/SocketServerMain.h"
#include "servers/tcp/TmdlZlTcpServer.h"
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    ProgramUsage::Answer(argc, argv, ProgramUsage::ServerUsage(QStringLiteral("zltcp"), QStringLiteral("Receives message records on a TCP port.")));
    SocketServerProgram program;
    program.OneCounter = true;
    program.MakeModule = [](QObject* parent) { return new TmdlZlTcpServer(parent); };
    program.WireWindow = [](TSocketServerModule* module, TfrmMain* window) {
        static_cast<TmdlZlTcpServer*>(module)->Listener.IncGood = [window] { window->IncGood(); };
    };
    return RunSocketServer(argc, argv, program);
}
