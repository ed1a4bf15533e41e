// A desktop user's single-instance lock in ~/.config/zephlink/run/ (no
// XDG_RUNTIME_DIR) under user private groups: a ~/.config its group may
// write, that group the user's alone, is the user's own, and the lock is
// taken there (a second take fails while the first holds it). Under a
// group that holds another account (in its own entry or in a second entry
// of its gid) the folder is refused with its line and no lock is taken.
#include "support/CapturedStderr.h"
#include "support/OtherAccount.h"
#include "support/ZlTest.h"

#include "shared/forms/ModuleEntry.h"

#include <QDir>
#include <QFile>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class UserLocks : public ZlTest {};

TEST_F(UserLocks, TakenUnderAConfigOfTheUsersOwnGroupAndRefusedUnderASharedOne)
{
    if (!ThrowAwayAccounts::Possible())
        GTEST_SKIP() << "throw-away groups need root, useradd, groupadd and setpriv";
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    const QString self = QString::fromLocal8Bit(me->pw_name);
    qunsetenv("XDG_RUNTIME_DIR");
    ThrowAwayAccounts accounts;
    const QString other = accounts.AddUser(QStringLiteral("o"));
    ASSERT_FALSE(other.isEmpty());
    const struct Case {
        const char* what;
        QStringList members;
        bool own;
        QStringList secondEntry;  // a second entry of the gid, its members
    } cases[] = {
        {"a group whose one member is this account", {self}, true, {}},
        {"a group that lists another account too", {self, other}, false, {}},
        {"a second entry of the group's gid that lists another account", {self}, false, {other}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString groupName = accounts.AddGroup(QStringLiteral("g"), c.members);
        ASSERT_FALSE(groupName.isEmpty());
        if (!c.secondEntry.isEmpty()) {
            ASSERT_FALSE(accounts.AddGroup(QStringLiteral("d"), c.secondEntry, groupName).isEmpty());
        }
        const struct group* g = ::getgrnam(groupName.toLocal8Bit().constData());
        ASSERT_NE(g, nullptr);
        const QString home = path(QStringLiteral("home-") + groupName);
        const QString config = home + QStringLiteral("/.config");
        ASSERT_TRUE(QDir().mkpath(config));
        ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0750), 0);
        ASSERT_EQ(::chown(QFile::encodeName(config).constData(), uid_t(-1), g->gr_gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0775), 0);
        qputenv("HOME", QFile::encodeName(home));
        const QString module = QStringLiteral("ZLLockTest") + groupName;
        CapturedStderr err;
        const bool first = ModuleEntry::AcquireUserSingleInstance(module);
        const bool second = ModuleEntry::AcquireUserSingleInstance(module);
        const QByteArray said = err.text().toLocal8Bit();
        EXPECT_TRUE(first);
        EXPECT_EQ(second, !c.own);
        EXPECT_EQ(QFile::exists(config + QStringLiteral("/zephlink/run/") + module + QStringLiteral(".lock")), c.own);
        EXPECT_EQ(said.contains("Folder is reached through a folder its group may write: " + QFile::encodeName(config) + "/"),
                  !c.own)
            << said.toStdString();
    }
}

}  // namespace
