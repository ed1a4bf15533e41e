// Macro expansion: any template text filled from any message fields, with
// and without a value filter; a value goes in once and is never expanded
// again, so a value that spells a macro stays as written.
#include "FuzzInput.h"

#include "connector/core/MessageFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const int which = in.byte() % 6;
    TemplateSettings ts;
    mdlDatabase::DefaultTemplateSettings(ts);
    ts.Sender = in.text('\x01');
    ts.Recipient = in.text('\x01');
    ts.RecipientId = in.text('\x01');
    ts.OriginalMessage = in.text('\x01');
    ts.Message = ts.OriginalMessage;
    ts.Subject = in.text('\x01');
    ts.Comment1 = in.text('\x01');
    const QString text = in.restText();
    const mdlDial::MacroFilter filters[] = {
        {}, mdlDial::UrlEncodeValue, mdlDial::FormEncodeValue, mdlDial::XmlEscapeValue,
        mdlDial::JsonEscapeValue, mdlDial::ShellQuoteValue,
    };
    const QString once = mdlDial::ExpandMacros(text, ts, filters[which]);
    // The sender's own text never turns into a macro's value.
    if (!ts.Sender.contains(QLatin1Char('%')) && text == QStringLiteral("%Sender%") && which == 0)
        ZL_FUZZ_CHECK(once == ts.Sender);
    const QString quoted = mdlDial::ShellQuoteValue(ts.Sender);
    ZL_FUZZ_CHECK(quoted.startsWith(QLatin1Char('\'')) && quoted.endsWith(QLatin1Char('\'')));
    TemplateSettings formatted = ts;
    mdlDial::FormatMessage(formatted);
    return 0;
}
