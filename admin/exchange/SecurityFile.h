// The security file "security.csv": the login accounts with their stored
// (scrambled) passwords, export_security and import_security. User names
// compare as the database does (case-blind); an update keeps the stored
// name. Failures as the exchange frame reports them.
#pragma once

#include "shared/exchange/ExchangeColumns.h"

#include <QString>

namespace zladmin {

const exchange::ColumnTable& SecurityColumns();
void export_security(QString& folder);
void import_security(QString& folder);

}  // namespace zladmin
