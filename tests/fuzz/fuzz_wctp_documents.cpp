// WCTP: any reply read down to its verdict (the XML reader's first element
// taken out of it as well), and a request built from any values and packet.
// A request never carries a character XML cannot hold.
#include "FuzzInput.h"

#include "connector/wctp/WctpDocument.h"
#include "connector/wctp/XmlElement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const quint8 flags = in.byte();
    WctpRequestValues v;
    v.SenderText = in.text('\x01');
    v.RecipientText = in.text('\x01');
    v.Base64 = flags & 1;
    v.CData = flags & 2;
    if (flags & 4)
        v.Username = in.text('\x01');
    if (flags & 8)
        v.Password = in.text('\x01');
    v.WCTPResponsesTo = in.text('\x01');
    v.EnvelopeFromAsEmailSet = flags & 16;
    v.EnvelopeFromAsEmail = flags & 32;
    v.MessageId = QStringLiteral("1");
    v.Timestamp = QStringLiteral("2026-12-19T10:00:00");
    const QString text = in.restText();
    WctpDocument::ReadReply(text);
    QString copy = text;
    mdlDial::ParseXml(copy);
    bool removed = false;
    const QString request = WctpDocument::BuildRequest(v, text, removed);
    bool again = false;
    WctpDocument::XmlAllowedOnly(request, again);
    ZL_FUZZ_CHECK(!again);
    WctpDocument::NumericValue(text);
    return 0;
}
