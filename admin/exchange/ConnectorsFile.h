// The connectors file "connectors.csv": the dialers rows' ten travelling
// columns, export_connectors and import_connectors. Every row the import
// writes has run, state and pause false, which stops a running connector.
// Numbers compare as numbers ("007" is connector 7); a connector's tree
// nodes are added only when the tree lacks them.
#pragma once

#include "shared/exchange/ExchangeColumns.h"

#include <QString>

namespace zladmin {

const exchange::ColumnTable& ConnectorColumns();
void export_connectors(QString& folder);
void import_connectors(QString& folder);

}  // namespace zladmin
