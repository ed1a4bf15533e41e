// The administration program's own reading of templates: one row at a time
// into a record, keeping every key the record already has, and the chain
// recipient, carrier, connector, interface, global over one object. A failed
// statement goes to the installed error reporter with "Procedure:
// UpdateTemplate" and runs again when it returns.
#pragma once

#include "shared/db/TemplateSettings.h"

class DBObject;

namespace mdlDatabase {

// Fills rec from the first row of (type, name); a missing row changes nothing.
void UpdateTemplate(TemplateSettings& rec, qint32 type, const QString& name, DBObject& db);

// The chain for rec's Recipient, Carrier, Connector (each when not empty),
// its Station's interface and the global template; sets UsesOrdinix when a
// pattern holds "%Ordinix%".
void LoadTemplateChain(TemplateSettings& rec, DBObject& db);

}  // namespace mdlDatabase
