// NTLM challenges: any message a server sends after AUTH NTLM read as the
// mail kit reads it, and one that reads answered; the answer's fields all
// lie inside the answer.
#include "FuzzInput.h"

#include "connector/mail/NtlmExchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    Ntlm::Challenge challenge;
    if (!Ntlm::ReadChallenge(in.rest(), challenge))
        return 0;
    ZL_FUZZ_CHECK(challenge.ServerChallenge.size() == 8);
    ZL_FUZZ_CHECK(challenge.Timestamp.isEmpty() || challenge.Timestamp.size() == 8);
    const QByteArray answer =
        Ntlm::AuthenticateMessage(challenge, "svc", "EXAMPLE", "pw", QByteArray(8, 'a'), 0);
    if (answer.isEmpty())
        return 0;
    ZL_FUZZ_CHECK(answer.size() >= 64);
    for (int at = 12; at <= 52; at += 8) {
        const auto u = [&](int i) { return quint32(quint8(answer.at(i))); };
        const qint64 length = u(at) | u(at + 1) << 8;
        const qint64 offset = u(at + 4) | u(at + 5) << 8 | u(at + 6) << 16 | qint64(u(at + 7)) << 24;
        ZL_FUZZ_CHECK(offset >= 64 && offset + length <= answer.size());
    }
    return 0;
}
