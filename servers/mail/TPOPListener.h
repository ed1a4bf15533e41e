// The POP3 listener: the threaded TCP server running one PopSession per
// connection: admission against Max_POP_Listener_Threads (one atomic step),
// the read loop with POP_Timeout, the stop (a session waiting for a command
// ends at once, deleting nothing), and the end that releases the mailbox lock
// and hands the connection's log over.
#pragma once

#include "servers/common/TcpServer.h"

class TPOPListener : public TcpServer {
public:
    ~TPOPListener() override { Deactivate(); }

protected:
    void DoConnect(TcpConnection& c) override;
    void DoExecute(TcpConnection& c) override;
    void DoDisconnect(TcpConnection& c) override;
    void OnUnexpectedError(TcpConnection& c, const QString& text) override;
};
