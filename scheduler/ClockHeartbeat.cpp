#include "scheduler/ClockHeartbeat.h"

#include "shared/db/DBObject.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/mdlDatabase.h"

namespace zlsched {

bool ClockHeartbeat(bool ClockStampEnabled, DBObject& SchedDb)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    // Off during maintenance and between the hourly release and the next
    // housekeeping pass: the database is being compacted, purged or closed.
    if (!ClockStampEnabled)
        return false;
    try {
        SchedDb.Execute(QStringLiteral("UPDATE \"control\" SET \"zephlink_time\" = ?"), -1,
                        {mdlDatabase::BindValue(VbValue(mdlDatabase::NowCorrected()))});
        return true;
    } catch (const ZlError&) {
        return false;
    }
}

}  // namespace zlsched
