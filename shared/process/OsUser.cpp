#include "shared/process/OsUser.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace mdlZLCommon {

namespace {

// A field of the running account's entry in the account database; "" when
// it has none.
QString ownEntry(char* passwd::*field)
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !(found->*field))
        return {};
    return QString::fromLocal8Bit(found->*field);
}

}  // namespace

QString OsUserName() { return ownEntry(&passwd::pw_name); }

QString OsUserHome() { return ownEntry(&passwd::pw_dir); }

QString OsUserNameOr(const QString& fallback)
{
    const QString name = OsUserName();
    return name.isEmpty() ? fallback : name;
}

}  // namespace mdlZLCommon
