// An HTTP carrier's body pattern: any formatted text with any delimiter
// composed as every POST type and as GET, and the entry parses alone. A
// value marked before the parse comes back whole and unchanged, so a
// sender's text cannot add an entry or a header; a header the plan writes
// has an allowed name and a value on one line.
#include "FuzzInput.h"

#include "connector/http/HttpEntries.h"
#include "connector/http/HttpRequestPlan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const QString delimiter = in.text('\x01').left(3);
    const QString value = in.text('\x01');
    const QString text = in.restText();
    const HttpEntries::ValueMarks marks(delimiter);
    const QString marked = marks.mark(value);
    ZL_FUZZ_CHECK(marks.unmark(marked) == value);
    if (!delimiter.isEmpty())
        ZL_FUZZ_CHECK(!marked.contains(delimiter));
    const QString withValue = text + marked;
    HttpEntries::EntryList(withValue, delimiter);
    HttpEntries::LastDelimiterSplit(withValue, delimiter);
    HttpEntries::BlankLineSplit(withValue);
    const QString shown = HttpEntries::HeaderValue(value);
    ZL_FUZZ_CHECK(!shown.contains(QLatin1Char('\r')) && !shown.contains(QLatin1Char('\n')));
    HttpEntries::Shown(text, value);
    for (const char* type : {"headbody", "urlheadbody", "delete", "put", "paramonly", ""}) {
        const HttpRequestPlan plan = ComposePost(QString::fromLatin1(type), withValue, delimiter);
        for (const HttpEntries::Entry& h : plan.headers) {
            ZL_FUZZ_CHECK(HttpEntries::HeaderNameAllowed(h.first));
            ZL_FUZZ_CHECK(!h.second.contains(QLatin1Char('\r')) && !h.second.contains(QLatin1Char('\n')));
        }
        plan.bodyBytes();
    }
    ComposeGet(withValue, delimiter, [](const QString& s) { return s; }).bodyBytes();
    return 0;
}
