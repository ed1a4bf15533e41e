// XMPP: any text read as a received message stanza (its sender, the name
// part the replies take, type and body), and any text judged as a
// recipient address. An address judged valid has no blank or control and a
// local part without the characters that could change where it goes.
#include "FuzzInput.h"

#include "connector/xmpp/XmppClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const QByteArray stanza = in.piece('\x01');
    QString from, name, type, body;
    bool hasBody = false;
    if (XmppClient::ReadMessageStanza(stanza, from, name, type, body, hasBody)) {
        ZL_FUZZ_CHECK(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('@')));
        ZL_FUZZ_CHECK(hasBody || body.isEmpty());
    }
    const QString jid = in.restText();
    if (!XmppClient::ValidJid(jid))
        return 0;
    const QString bare = jid.section(QLatin1Char('/'), 0, 0);
    for (QChar c : bare)
        ZL_FUZZ_CHECK(c > QLatin1Char(' ') && c.unicode() != 0x7f);
    if (bare.contains(QLatin1Char('@')))
        for (QChar c : bare.section(QLatin1Char('@'), 0, 0))
            ZL_FUZZ_CHECK(!QStringLiteral("\"&'/:<>@").contains(c));
    return 0;
}
