// The web-form file as the web input takes it apart: any bytes read field by
// field (keeping every CR LF line; valid UTF-8 as UTF-8), cut into their
// lines and parsed into the fields, which keep their bounds (a user of at
// most 40 characters in lower case, a sender of 80, a message of 16,000).
#include "FuzzInput.h"

#include "inputs/web/WebFormMessage.h"
#include "shared/input/WebFormText.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const QByteArray bytes = in.rest();
    const QString text = WebFormText::DecodeFile(bytes);
    ZL_FUZZ_CHECK(text.count(QStringLiteral("\r\n")) == bytes.count("\r\n"));
    if (Cp1252::readUtf8(bytes))
        ZL_FUZZ_CHECK(text == QString::fromUtf8(bytes));
    const QStringList lines = ZLGWeb::SplitWebLines(text);
    for (const QString& l : lines)
        ZL_FUZZ_CHECK(!l.contains(QStringLiteral("\r\n")));
    ZLGWeb::WebFormMessage m;
    m.text = text;
    ZLGWeb::ParseWebLines(lines, m);
    // The bounds count characters (a pair of UTF-16 units outside the
    // Basic Multilingual Plane is one), as the cut does.
    ZL_FUZZ_CHECK(ZlText::CharCount(m.user) <= 40 && m.user == m.user.toLower());
    ZL_FUZZ_CHECK(ZlText::CharCount(m.sender) <= 80);
    ZL_FUZZ_CHECK(ZlText::CharCount(m.message) <= 16000);
    return 0;
}
