#include "shared/process/OsUser.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace mdlZLCommon {

QString OsUserName()
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

QString OsUserHome()
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return QString::fromLocal8Bit(found->pw_dir);
}

QString OsUserNameOr(const QString& fallback)
{
    const QString name = OsUserName();
    return name.isEmpty() ? fallback : name;
}

}  // namespace mdlZLCommon
