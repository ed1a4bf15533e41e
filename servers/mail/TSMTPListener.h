// The SMTP listener: the threaded TCP server running one SmtpSession per
// connection: admission against Max_SMTP_Listener_Threads (one atomic step),
// the greeting, the read loop with the session's time-outs and the 16,384
// character cap, the stop (421 between commands; a mail's data read on to
// its end within the stop's bound), and the end that hands the connection's
// logs over and flushes them.
#pragma once

#include "servers/common/TcpServer.h"

class TSMTPListener : public TcpServer {
public:
    ~TSMTPListener() override { Deactivate(); }

protected:
    void DoConnect(TcpConnection& c) override;
    void DoExecute(TcpConnection& c) override;
    void DoDisconnect(TcpConnection& c) override;
    void OnUnexpectedError(TcpConnection& c, const QString& text) override;

private:
    // The service's stop flag, or the listener's own orderly stop.
    bool stopping() const;
};
