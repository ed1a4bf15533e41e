// The carriers file "carriers.csv": its fifteen columns, export_carriers and
// import_carriers. A new carrier's tree nodes follow the committed file;
// a key differing only in case is the stored carrier (its key kept).
// Failures as the exchange frame reports them.
#pragma once

#include "admin/exchange/ExchangeFrame.h"
#include "shared/exchange/ExchangeColumns.h"
#include "shared/exchange/KnownKeys.h"

#include <QString>

namespace zladmin {

const exchange::ColumnTable& CarrierColumns();
void export_carriers(QString& folder);
void import_carriers(QString& folder);
// The statement of one row of a carriers file against the known keys, its
// values bound: none when the row is passed over; isNew tells an insert.
ImportStatement CarrierStatement(const QStringList& fields, const QString& key, exchange::KnownKeys& known,
                                 bool overwrite, bool& isNew);

}  // namespace zladmin
