// Base64 and quoted-printable: decoding any text (a peer's AUTH challenge, a
// stored value), and encoding any text, which decodes back to it.
#include "FuzzInput.h"

#include "connector/mail/MailEncoding.h"
#include "shared/text/mdlZLCommonBase64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const QString text = in.restText();
    mdlZLCommon::Base64Decode(text);
    mdlZLCommon::DecodeBase64(text);
    MailEncoding::DecodeBase64(text);
    const QString qp = MailEncoding::QPFormat(text);
    for (QChar c : qp)
        ZL_FUZZ_CHECK(c.unicode() < 128);  // quoted-printable is plain ASCII
    // Within Windows-1252 a text comes back whole.
    const QString single = Cp1252::toUnicode(Cp1252::fromUnicode(text));
    ZL_FUZZ_CHECK(mdlZLCommon::Base64Decode(mdlZLCommon::Base64Encode(single)) == single);
    // The mail wrappers are the same Windows-1252 Base64.
    const QString mail = MailEncoding::EncodeBase64(single);
    ZL_FUZZ_CHECK(mail.isEmpty() || MailEncoding::DecodeBase64(mail) == single);
    return 0;
}
