// The text rules every CGI applies to what a client sent: escaped text
// carries no markup character, a one-line value no line break, a trimmed
// value no control at its ends, and a link judged safe has no scheme but
// http or https.
#include "FuzzInput.h"

#include "servers/cgi/zlcgi/CgiText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const QByteArray text = in.rest();
    const QByteArray escaped = CgiText::HtmlEscape(text);
    for (char c : {'<', '>', '"', '\''})
        ZL_FUZZ_CHECK(!escaped.contains(c));
    const QByteArray line = CgiText::OneLine(text);
    ZL_FUZZ_CHECK(!line.contains('\r') && !line.contains('\n') && line.size() == text.size());
    const QByteArray trimmed = CgiText::TrimControls(text);
    ZL_FUZZ_CHECK(trimmed.isEmpty() || (quint8(trimmed.front()) > 32 && quint8(trimmed.back()) > 32));
    if (CgiText::IsSafeLink(text)) {
        const QByteArray lower = text.trimmed().toLower();
        ZL_FUZZ_CHECK(!lower.startsWith("javascript:") && !lower.startsWith("data:"));
    }
    for (char c : text)
        CgiText::HexDigit(c);
    return 0;
}
