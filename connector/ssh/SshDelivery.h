// The SSH carriers in the connector's dispatch: "tcp" runs frmDial::SendTCP,
// which hands a carrier on port 22 or with TcpProtocol "ssh" to
// frmDial::SendSSH (the message typed into a shell on the carrier's host).
// The seams give a test its own client and line clock. Registration cannot fail.
#pragma once

#include "connector/line/LineLink.h"
#include "connector/line/SshLine.h"

#include <functional>
#include <memory>

class SshClient;
class frmDial;

namespace SshDelivery {

void RegisterProtocols();

// The client of each run: libssh when unset.
extern std::function<std::shared_ptr<SshClient>()> NewClient;
// A run's client from that seam.
std::shared_ptr<SshClient> MakeClient();
// The session of the carrier in work: dial prefix, host (phone number),
// port (modem settings), user name and password.
SshSessionOptions CarrierSessionOptions(const frmDial& f, bool logCredentials);
// The clock of each run's line: the program's when unset.
extern std::function<LineClock()> NewLineClock;

}  // namespace SshDelivery
