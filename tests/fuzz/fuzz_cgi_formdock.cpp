// formdock as a web server runs it: any environment and body, POST or GET.
// Whatever came, the run answers with a page, and no web-form file stays
// under its temporary name.
#include "FuzzCgi.h"

#include "servers/cgi/formdock/FormDock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const fuzz::CgiInput cgi(in);
    fuzz::CgiRun run(cgi.body, cgi.env, cgi.post);
    const QByteArray reply = FormDock::Run();
    ZL_FUZZ_CHECK(reply.contains("\r\n\r\n") || reply.contains("\n\n"));
    for (const QString& name : QDir(run.folder()).entryList(QDir::Files))
        ZL_FUZZ_CHECK(!name.endsWith(QLatin1String(".tmp")));
    FormDock::DecodeValue(cgi.body);
    FormDock::FieldValue(cgi.body, cgi.env.value(0));
    return 0;
}
