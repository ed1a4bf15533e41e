// The TAP senders in the connector's dispatch: "tap" runs frmDial::SendTAP
// (a Hayes modem on the connector's serial port), "tip" runs
// frmDial::SendTAPIP (TCP to the terminal, telnet when the templates ask).
// Registration cannot fail; the runs report through the engine.
#pragma once

namespace TapDelivery {

void RegisterProtocols();

}  // namespace TapDelivery
