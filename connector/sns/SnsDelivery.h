// The cloud carriers' entry: RegisterProtocols puts SendAwsSns ("sns") and
// the carrier lookup SendData247 (the carrier "data247") in the connector's
// dispatch.
#pragma once

namespace SnsDelivery {
void RegisterProtocols();
}
