// The WCTP carriers' entry: RegisterProtocols puts SendWCTP ("wct") in the
// connector's dispatch. Each packet of a message is one request document
// posted to the carrier's service; the reply's verdict decides the packet.
#pragma once

namespace WctpDelivery {
void RegisterProtocols();
}
