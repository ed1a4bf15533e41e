// Who runs the program, as the system itself says: the passwd name of the
// effective uid, never an environment variable (which anyone can set before
// starting the program). Empty, or the given fallback, when the uid has no
// passwd entry. The desktop programs' automatic logins rest on it.
#pragma once

#include <QString>

namespace mdlZLCommon {

QString OsUserName();
QString OsUserNameOr(const QString& fallback);
// The account database's home folder of the effective uid; empty when none.
QString OsUserHome();

}  // namespace mdlZLCommon
