// formdata: the request-file CGI's program start (see FormData.h).
#include "servers/cgi/formdata/FormData.h"
#include "shared/forms/ZlApplication.h"

#include <cstdio>
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    // A web server passes a query's words as arguments: only a start from
    // a terminal is answered or refused.
    if (!qEnvironmentVariableIsSet("GATEWAY_INTERFACE"))
        ProgramUsage::AnswerNoArguments(argc, argv, QStringLiteral("usage: formdata (as a CGI program of the web server)\nWrites a posted form into a request file.\n"));
    ZlStartProcess();  // request files are 0640: they may hold credentials
    const FormData::Outcome o = FormData::Run();
    std::fwrite(o.out.constData(), 1, size_t(o.out.size()), stdout);
    std::fflush(stdout);
    std::fwrite(o.err.constData(), 1, size_t(o.err.size()), stderr);
    return o.status;
}
