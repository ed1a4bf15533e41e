// Who runs the program, as the system itself says: the passwd name of the
// effective uid, never an environment variable (which anyone can set before
// starting the program). Empty, or the given fallback, when the uid has no
// passwd entry.
#pragma once

#include <QString>

namespace mdlZLAdmin {

QString OsUserName();
QString OsUserNameOr(const QString& fallback);

}  // namespace mdlZLAdmin
