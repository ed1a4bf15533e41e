// The servers' line and record reads: any bytes from a peer that then
// closes, read as lines, as records ended by a delimiter from the input and
// up to terminator bytes, each with a small length cap. Every read is cut
// within the cap, and what the reads hand back is never more than came.
#include "FuzzSession.h"

#include "servers/common/TcpServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const int mode = in.byte() % 3;
    const int cap = 1 + in.byte() * 4;
    const QByteArray delimiter = in.piece('\x01').left(4);
    const QByteArray bytes = in.rest();
    fuzz::FedSocket pair(bytes);
    TcpConnection c(pair.near());
    qsizetype taken = 0;
    for (int reads = 0; reads < 10000; ++reads) {
        TcpConnection::LineResult r;
        char ended = 0;
        if (mode == 0)
            r = c.ReadLine(0, cap);
        else if (mode == 1)
            r = c.ReadRecord(delimiter, 0, cap);
        else
            r = c.ReadTo(delimiter.isEmpty() ? QByteArray("\r") : delimiter, 0, cap, &ended);
        ZL_FUZZ_CHECK(r.line.size() <= cap);
        taken += r.line.size() + r.partial.size();
        ZL_FUZZ_CHECK(taken <= bytes.size());
        if (r.status == TcpConnection::ReadStatus::Closed || r.status == TcpConnection::ReadStatus::TimedOut)
            break;
    }
    return 0;
}
