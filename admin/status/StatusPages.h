// What the read-only status pages share: a state flag shown as "Running"
// (green) or "Stopped" (red; Null counts as stopped), the box and the
// Refresh button they stand on, and the one call that makes the status
// pages known to the tree. Nothing here fails.
#pragma once

#include "shared/text/VbValue.h"

class QLineEdit;

namespace zladmin {

// The flag's text in the box; coloured unless textOnly.
void ShowState(QLineEdit& box, const VbValue& flag, bool textOnly = false);

// service_status, interfaces_status, global_status, connector_status and
// db_status as panels; names already registered (by a test) are left alone.
void RegisterStatusPages();

}  // namespace zladmin
