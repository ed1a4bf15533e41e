// The start and stop commands of the scheduler, the five input interfaces,
// all interfaces, one connector and all connectors: each writes the audit
// row and then the module's run flag (a start also clears its pause flag) in
// one UPDATE of the control row or the dialers rows. The supervisor and the
// modules act on the flags; nothing here starts, stops or waits for a
// process. A failing step goes to the reporter and runs again alone.
#pragma once

#include <QString>

namespace zladmin::actions {

// Registers the eighteen commands (scheduler_start ... connectors_stop).
void RegisterModuleCommands();

// The connector's number of a node text "Connector1" .. "Connector16": the
// text after its first nine characters.
QString ConnectorNumber(const QString& nodeText);

}  // namespace zladmin::actions
