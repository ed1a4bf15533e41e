// Server replies: what an SMTP or SNPP server sends, in reads cut where the
// input says, through the connector's reply reading. The reply handed back
// is exactly what came unless a line or the whole passed its bound, and a
// reply of any length costs time in proportion to it.
#include "FuzzInput.h"

#include "connector/mail/ServerReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    // The first byte cuts the rest into reads of at most that many bytes.
    const int readSize = in.byte() + 1;
    const QByteArray bytes = in.rest();
    QStringList reads;
    for (qsizetype at = 0; at < bytes.size(); at += readSize)
        reads << QString::fromLatin1(bytes.mid(at, readSize));
    QString reply;
    const qint32 code = ServerReply::ReadReply(reads, reply);
    // (A code is the value of the line's first digits: "50-" passes the
    // reader's text comparison with "200" and "999" and reads as 50.)
    ZL_FUZZ_CHECK(code >= -1 && code <= 999);
    if (code != 0) {
        ZL_FUZZ_CHECK(reply == reads.join(QString()));
        // Past a bound the reading fails; what it hands back stays within.
        ZL_FUZZ_CHECK(reply.size() <= ServerReply::MaxReplyLength);
    }
    return 0;
}
