// The five template files (global, interface, connector, carrier and
// recipient templates): export_templates writes them, import_templates
// reads whichever the folder holds. Names compare as the database does
// (case-blind); an update keeps the stored name. One file's trouble
// does not stop the others.
#pragma once

#include "shared/exchange/ExchangeColumns.h"

#include <QString>

namespace zladmin {

const exchange::ColumnTable& TemplateColumns();
void export_templates(QString& folder);
void import_templates(QString& folder);

}  // namespace zladmin
