// formdock as a web server runs it: any environment and body, POST or GET.
// Whatever came, the run answers with a page, no web-form file stays under
// its temporary name, and the one it leaves is UTF-8.
#include "FuzzCgi.h"

#include "shared/text/Cp1252.h"

#include "servers/cgi/formdock/FormDock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const fuzz::CgiInput cgi(in);
    fuzz::CgiRun run(cgi.body, cgi.env, cgi.post);
    const QByteArray reply = FormDock::Run();
    ZL_FUZZ_CHECK(reply.contains("\r\n\r\n") || reply.contains("\n\n"));
    for (const QString& name : QDir(run.folder()).entryList(QDir::Files)) {
        ZL_FUZZ_CHECK(!name.endsWith(QLatin1String(".tmp")));
        // A web-form file is UTF-8 whatever code page its fields came in.
        if (name.endsWith(QLatin1String(".msg"))) {
            QFile file(run.folder() + QLatin1Char('/') + name);
            ZL_FUZZ_CHECK(file.open(QIODevice::ReadOnly) && Cp1252::readUtf8(file.readAll()));
        }
    }
    FormDock::DecodeValue(cgi.body);
    FormDock::FieldValue(cgi.body, cgi.env.value(0));
    return 0;
}
