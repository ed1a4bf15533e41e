// formdock: the web-form CGI's program start (see FormDock.h).
#include "servers/cgi/formdock/FormDock.h"
#include "shared/forms/ZlApplication.h"

#include <unistd.h>

int main()
{
    ZlRestrictFileModes();
    const QByteArray reply = FormDock::Run();
    qsizetype done = 0;
    while (done < reply.size()) {
        const ssize_t w = ::write(STDOUT_FILENO, reply.constData() + done, size_t(reply.size() - done));
        if (w <= 0)
            break;  // the client is gone; nothing is left to tell it
        done += w;
    }
    return 0;
}
