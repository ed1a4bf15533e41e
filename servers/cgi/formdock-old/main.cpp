// formdock-old: the older web-form CGI's program start (see FormDockOld.h).
#include "servers/cgi/formdock-old/FormDockOld.h"
#include "shared/forms/ZlApplication.h"

#include <cstdio>

int main()
{
    ZlRestrictFileModes();
    FormDockOld::Outcome o;
    try {
        o = FormDockOld::Run();
    } catch (...) {
        o = {1007, {}};
    }
    std::fwrite(o.out.constData(), 1, size_t(o.out.size()), stdout);
    std::fflush(stdout);
    return o.status & 0xff;  // one byte: 1001 is 233, 1003 is 235, 1004 is 236
}
