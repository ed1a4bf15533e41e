// formdock-old: the older web-form CGI's program start (see FormDockOld.h).
#include "servers/cgi/formdock-old/FormDockOld.h"
#include "shared/forms/ZlApplication.h"

#include <cstdio>
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    // A web server passes a query's words as arguments: only a start from
    // a terminal is answered or refused.
    if (!qEnvironmentVariableIsSet("GATEWAY_INTERFACE"))
        ProgramUsage::AnswerNoArguments(argc, argv, QStringLiteral("usage: formdock-old (as a CGI program of the web server)\nThe older web form: turns a posted form into a message file.\n"));
    ZlStartProcess();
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
