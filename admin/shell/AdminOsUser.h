// The administration program's name for who runs it: the shared passwd
// lookup of the effective uid (shared/process/OsUser.h).
#pragma once

#include "shared/process/OsUser.h"

namespace mdlZLAdmin {

using mdlZLCommon::OsUserName;
using mdlZLCommon::OsUserNameOr;

}  // namespace mdlZLAdmin
