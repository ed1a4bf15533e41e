// The fax server session's readers of HylaFAX's answers (the end of an
// answer, the passive data port, a stored file's name, a new job's id) and
// the fax page of a message text: any answer is read without harm, a name or
// id read from it can carry nothing that would end a command, and the page
// is plain ASCII PostScript.
#include "FuzzInput.h"

#include "connector/faxserver/FaxDocument.h"
#include "connector/faxserver/FaxPostScript.h"
#include "connector/faxserver/FaxServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const QByteArray line = in.piece();
    FaxServer::FinalLine(line);
    const QString answer = Cp1252::decodeOutside(line);
    FaxServer::PassivePort(answer);
    const QString file = FaxStoredFileName(answer);
    for (const QChar c : file)
        ZL_FUZZ_CHECK(!c.isSpace() && c != u')');
    const QString job = FaxJobId(answer);
    for (const QChar c : job)
        ZL_FUZZ_CHECK(c >= u'0' && c <= u'9');
    for (const QChar c : FaxProtocolValue(answer))
        ZL_FUZZ_CHECK(c.unicode() >= 32 && c != u'"' && c != u'\\' && c.unicode() != 127);

    const QString text = in.restText();
    const QByteArray page = FaxPostScript::FromText(text);
    for (const char c : page)
        ZL_FUZZ_CHECK(static_cast<unsigned char>(c) < 128);
    ZL_FUZZ_CHECK(page.endsWith("%%EOF\n"));
    return 0;
}
