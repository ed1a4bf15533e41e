// The GSM senders in the connector's dispatch: "gsm" runs frmDial::SendGSM
// (a modem on the connector's serial port), "gip" runs frmDial::SendGSMIP
// (a modem behind a terminal server or its own TCP port, telnet and a
// console login when the templates ask), which hands a carrier on port 22
// or with TcpProtocol "ssh" to the SSH sender. Registration cannot fail.
#pragma once

namespace GsmDelivery {

void RegisterProtocols();

}  // namespace GsmDelivery
