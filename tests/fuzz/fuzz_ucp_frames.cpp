// UCP: any centre answer searched for the reply to a frame's reference, any
// destination checked, and a frame built from any packet and sender. A
// destination that passes the check holds nothing that could shift a field,
// and a built frame is one STX ... ETX block.
#include "FuzzInput.h"

#include "connector/ucp/UcpFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const QByteArray trn = in.piece('\x01').left(4);
    const QString destination = in.text('\x01');
    const QString frm = in.text('\x01');
    const QByteArray received = in.rest();
    UcpFrame::FindAnswer(received, trn);
    UcpFrame::WithoutAnswer(received);
    const std::optional<QString> clean = UcpFrame::CleanDestination(destination);
    if (clean) {
        for (QChar c : *clean)
            ZL_FUZZ_CHECK(c.isDigit() || c == QLatin1Char('+'));
        quint32 counter = quint32(in.number());
        const QByteArray frame = UcpFrame::BuildFrame(QString::fromLatin1(received), *clean, frm, QString(), counter);
        ZL_FUZZ_CHECK(frame.startsWith(UcpFrame::Stx) && frame.endsWith(UcpFrame::Etx));
        ZL_FUZZ_CHECK(frame.count(UcpFrame::Stx) == 1 && frame.count(UcpFrame::Etx) == 1);
    }
    ZL_FUZZ_CHECK(UcpFrame::Checksum(received).size() == 2);
    return 0;
}
