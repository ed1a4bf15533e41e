// The database module. For now only the corrected clock: the local time
// shifted by the stored difference to the database server's clock, which
// every stored and logged time uses. Never fails.
#pragma once

#include <QDateTime>

namespace mdlDatabase {

// Local now plus ctx().ServerTimeOffset days, in whole seconds.
QDateTime NowCorrected();

}  // namespace mdlDatabase
