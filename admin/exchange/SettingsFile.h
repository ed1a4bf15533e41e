// The settings file "settings.csv": the settings row's 145 columns,
// export_settings and import_settings. Every data row of the file
// overwrites the one row (in one transaction) whatever the import options
// say. A database without a settings row is said in a box, not a halt.
#pragma once

#include "shared/exchange/ExchangeColumns.h"

#include <QString>

namespace zladmin {

const exchange::ColumnTable& SettingsColumns();
void export_settings(QString& folder);
void import_settings(QString& folder);

}  // namespace zladmin
