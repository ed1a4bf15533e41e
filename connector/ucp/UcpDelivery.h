// The UCP sender in the connector's dispatch: "ucp" runs frmDial::SendUCP, a
// message centre dialled with the connector's modem (or on a direct line)
// that takes each packet as one operation 01 frame and answers it; "ser"
// runs frmDial::SendSerial, raw text to a device or a dialled modem; "ton"
// runs frmDial::SendTone, numeric pages dialled as touch tones.
// Registration cannot fail; the run reports through the engine.
#pragma once

namespace UcpDelivery {

void RegisterProtocols();

}  // namespace UcpDelivery
