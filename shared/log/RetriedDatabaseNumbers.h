// The database engine's lock and busy numbers: the failures every program's
// error handler retries rather than halts on. One list for the server
// programs' common handler and the desktop programs' form handlers.
#pragma once

#include <QList>

namespace mdlZLErrorLogging {

const QList<int>& RetriedDatabaseNumbers();

}  // namespace mdlZLErrorLogging
