// The web carriers' entry: RegisterProtocols puts SendPost ("pst") and
// SendGet ("get") in the connector's dispatch.
#pragma once

namespace HttpDelivery {
void RegisterProtocols();
}
