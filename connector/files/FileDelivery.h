// The file and fax carriers in the connector's dispatch: "fil" runs
// frmDial::SendFile, which writes each message as a delivery file into the
// carrier's folder; "fax" runs SendFax (a fax modem on the connector's
// port), "fxs" SendFaxSrv. Registration cannot fail; the runs report
// through the engine. The seams give a test its own fax control and pause.
#pragma once

#include <functional>
#include <memory>

class FaxModemControl;

namespace FileDelivery {

void RegisterProtocols();

// The fax control of each run: efax when unset.
extern std::function<std::unique_ptr<FaxModemControl>()> NewFaxControl;
// The fax runs' one-second pauses: mdlZLCommon::Pause when unset.
extern std::function<void(double)> FaxPause;

}  // namespace FileDelivery
