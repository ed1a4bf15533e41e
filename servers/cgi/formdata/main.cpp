// formdata: the request-file CGI's program start (see FormData.h).
#include "servers/cgi/formdata/FormData.h"
#include "shared/forms/ZlApplication.h"

#include <cstdio>

int main()
{
    ZlRestrictFileModes();  // request files are 0640: they may hold credentials
    const FormData::Outcome o = FormData::Run();
    std::fwrite(o.out.constData(), 1, size_t(o.out.size()), stdout);
    std::fflush(stdout);
    std::fwrite(o.err.constData(), 1, size_t(o.err.size()), stderr);
    return o.status;
}
