// A GSM modem's answers: any received bytes judged against a sent text in
// both command forms, and any text read as a stored-message listing, whole
// or cut at the size limit. A cut listing is never complete, and every
// index the listing allows to go back to the modem is a plain number.
#include "FuzzInput.h"

#include "connector/gsm/GsmLineClassifier.h"
#include "connector/replies/GsmListing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const bool cut = in.byte() & 1;
    const QByteArray sent = in.piece('\x01');
    const QByteArray received = in.rest();
    for (bool commandForm : {false, true})
        GsmLineClassifier(sent, commandForm).Classify(received);
    const GsmListing listing = GsmListingReader::Parse(QString::fromLatin1(received), cut);
    if (cut)
        ZL_FUZZ_CHECK(!listing.Complete);
    for (const GsmListedSms& sms : listing.Entries) {
        if (!sms.Deletable)
            continue;
        ZL_FUZZ_CHECK(!sms.Index.isEmpty());
        for (QChar c : sms.Index)
            ZL_FUZZ_CHECK(c.isDigit() && c.unicode() < 128);
    }
    return 0;
}
