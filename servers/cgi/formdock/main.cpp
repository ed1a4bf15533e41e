// formdock: the web-form CGI's program start (see FormDock.h).
#include "servers/cgi/formdock/FormDock.h"
#include "shared/files/WriteAll.h"
#include "shared/forms/ZlApplication.h"

#include <unistd.h>
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    // A web server passes a query's words as arguments: only a start from
    // a terminal is answered or refused.
    if (!qEnvironmentVariableIsSet("GATEWAY_INTERFACE"))
        ProgramUsage::AnswerNoArguments(argc, argv, QStringLiteral("usage: formdock (as a CGI program of the web server)\nTurns a posted web form into a message file for the web-form interface.\n"));
    ZlStartProcess();
    const QByteArray reply = FormDock::Run();
    // A failure means the client is gone; nothing is left to tell it.
    WriteAll(STDOUT_FILENO, reply);
    return 0;
}
