// The reply filter's result: any text a filter gives back split into the
// reply's recipient, sender and text. The three parts and the two line
// breaks between them are the result again.
#include "FuzzInput.h"

#include "connector/replies/ReplyFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const QString result = in.restText();
    const FilteredReply r = ReplyFilter::Split(result);
    const QString crlf = QStringLiteral("\r\n");
    ZL_FUZZ_CHECK(!r.Recipient.contains(crlf) && !r.Sender.contains(crlf));
    QString joined = r.Recipient;
    if (result.size() > joined.size())
        joined += crlf + r.Sender;
    if (result.size() > joined.size())
        joined += crlf + r.Text;
    ZL_FUZZ_CHECK(joined == result);
    return 0;
}
