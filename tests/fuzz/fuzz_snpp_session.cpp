// zlsnpp on loopback: any bytes from one client (then its close), the
// session run by the real listener with its PIN list. The server answers
// every session, ends it when the client has gone, and leaves only whole
// drop files.
#include "FuzzSession.h"

#include "servers/snpp/TmdlSnppServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    TmdlSnppServer& server = fuzz::StartedServer<TmdlSnppServer>(QStringLiteral("zlsnpp.ini"));
    const QByteArray answer =
        fuzz::Converse(server.Listener.BoundPort(), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    ZL_FUZZ_CHECK(answer.startsWith("220"));
    fuzz::Settle(server.Listener);
    fuzz::CheckAndClearDrops();
    return 0;
}
