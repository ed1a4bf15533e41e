#include "shared/mdlDatabase.h"

#include "shared/ProcessContext.h"

#include <cmath>

namespace mdlDatabase {

QDateTime NowCorrected()
{
    QDateTime now = QDateTime::currentDateTime();
    const qint64 offsetMs = std::llround(ctx().ServerTimeOffset * 86400000.0);
    now = now.addMSecs(offsetMs);
    // Stored times are whole seconds (text order must be time order).
    return now.addMSecs(-now.time().msec());
}

}  // namespace mdlDatabase
