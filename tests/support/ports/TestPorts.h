// Ports for the servers and peers a test starts as other processes.
//
// A port taken from the kernel with bind(0) and let go comes from the
// ephemeral range, where any other test running beside this one may get the
// same number for its own listener or outgoing connection before the child
// binds it. These ports come from below the ephemeral range instead, handed
// out in turn through one counter that every test process of this user
// shares (a locked file under /tmp), and each is checked free for TCP and
// UDP, on loopback and on every address, before it is handed out.
//
// Failure: when no free port is found the call returns 0 (the test's own
// check of its server then fails and says so).
#pragma once
#include <QtGlobal>

namespace ZlTestPorts {

quint16 FreePort();               // free for TCP and UDP alike
bool Listening(quint16 tcpPort);  // some socket listens on it (any address)
bool UdpBound(quint16 udpPort);   // some UDP socket is bound to it (any address)

}  // namespace ZlTestPorts
