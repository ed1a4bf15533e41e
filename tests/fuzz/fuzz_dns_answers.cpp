// DNS answers: any response message a name server sends read as the
// connector reads it, each MX answer then through the answer list's event.
#include "FuzzInput.h"

#include "connector/mail/DnsControl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    NVPList mx;
    DnsControl::ReadAnswers(in.rest(), [&](qint16 type, const QString& text) {
        MxAnswers::AnswerEvent(mx, type, text);
    });
    return 0;
}
