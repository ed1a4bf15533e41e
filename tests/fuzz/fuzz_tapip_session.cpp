// zltapip on loopback: any bytes from one caller (then its close), the TAP
// block dialogue run by the real listener with its PIN list. The server
// prompts every caller, lets go once the caller has gone and leaves only
// whole drop files.
#include "FuzzSession.h"

#include "servers/tapip/TmdlTapIpServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    TmdlTapIpServer& server = fuzz::StartedServer<TmdlTapIpServer>(QStringLiteral("zltapip.ini"));
    fuzz::Converse(server.Listener.BoundPort(), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    fuzz::Settle(server.Listener);
    fuzz::CheckAndClearDrops();
    return 0;
}
