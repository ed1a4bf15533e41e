// zltcp on loopback with its default settings and a fixed recipient: any
// bytes from one client (then its close) cut into records by the real
// listener. The server lets go once the client has gone and leaves only
// whole drop files.
#include "FuzzSession.h"

#include "servers/tcp/TmdlZlTcpServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    TmdlZlTcpServer& server = fuzz::StartedServer<TmdlZlTcpServer>(QStringLiteral("zltcp.ini"), "StaticRecipient=ops\n");
    fuzz::Converse(server.Listener.BoundPort(), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    fuzz::Settle(server.Listener);
    fuzz::CheckAndClearDrops();
    return 0;
}
