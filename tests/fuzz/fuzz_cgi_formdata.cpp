// formdata as a web server runs it: any environment and body. A run either
// stores the request and answers, or says why on standard error with a
// status of 1; no ".tmp" file stays behind.
#include "FuzzCgi.h"

#include "servers/cgi/formdata/FormData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const fuzz::CgiInput cgi(in);
    fuzz::CgiRun run(cgi.body, cgi.env, cgi.post);
    const FormData::Outcome o = FormData::Run();
    ZL_FUZZ_CHECK(o.status == 0 || o.status == 1);
    for (const QString& name : QDir(run.folder()).entryList(QDir::Files))
        ZL_FUZZ_CHECK(!name.endsWith(QLatin1String(".tmp")));
    QByteArray decoded;
    FormData::DecodeQuery(cgi.body, decoded);
    return 0;
}
