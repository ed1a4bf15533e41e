// formdock-old as a web server runs it: any environment and form data.
// Every run answers with a page; an internal error is a number above 1000
// (or the system's), and a submission leaves no ".new" file behind.
#include "FuzzCgi.h"

#include "servers/cgi/formdock-old/FormDockOld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const fuzz::CgiInput cgi(in);
    fuzz::CgiRun run(cgi.body, cgi.env, cgi.post);
    const FormDockOld::Outcome o = FormDockOld::Run();
    ZL_FUZZ_CHECK(o.out.startsWith("Content-type: text/html\r\n\r\n"));
    ZL_FUZZ_CHECK(o.status >= 0);
    for (const QString& name : QDir(run.folder()).entryList(QDir::Files))
        ZL_FUZZ_CHECK(!name.endsWith(QLatin1String(".new")));
    FormDockOld::DecodeItem(cgi.body);
    return 0;
}
