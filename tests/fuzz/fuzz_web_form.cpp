// The web-form file as the web input takes it apart: any text cut into its
// CR LF lines and parsed into the fields, which keep their bounds (a user of
// at most 40 characters in lower case, a sender of 80, a message of 16,000).
#include "FuzzInput.h"

#include "inputs/web/WebFormMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const QString text = in.restText();
    const QStringList lines = ZLGWeb::SplitWebLines(text);
    for (const QString& l : lines)
        ZL_FUZZ_CHECK(!l.contains(QStringLiteral("\r\n")));
    ZLGWeb::WebFormMessage m;
    m.text = text;
    ZLGWeb::ParseWebLines(lines, m);
    ZL_FUZZ_CHECK(m.user.size() <= 40 && m.user == m.user.toLower());
    ZL_FUZZ_CHECK(m.sender.size() <= 80);
    ZL_FUZZ_CHECK(m.message.size() <= 16000);
    return 0;
}
