// The file carriers in the connector's dispatch: "fil" runs
// frmDial::SendFile, which writes each message as a delivery file into the
// carrier's folder. Registration cannot fail; the run reports through the
// engine.
#pragma once

namespace FileDelivery {

void RegisterProtocols();

}  // namespace FileDelivery
