// A fresh folder whose whole way from "/" belongs to root or this user and
// nobody else may write: the place for tests of a link the programs follow
// as the operator's own. A test's home lies under /tmp, which everybody may
// write, so no link under it is ever followed. Made in the build tree when
// its way is such, else in /run (root's own); null when neither is.
// Foreign() gives an entry away to nobody (uid and gid 65534), as a dropper
// of another account would have made it; it needs root. PlantWays() lays out
// the ways the tests walk.
#pragma once

#include "support/FixtureModes.h"
#include "support/paths/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace TrustedFolder {

inline constexpr uid_t kNobody = 65534;

inline bool WayNobodyElseMayWrite(const QString& folder)
{
    QString at = QFileInfo(folder).absoluteFilePath();
    for (;;) {
        struct stat st {};
        if (::lstat(QFile::encodeName(at).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            (st.st_uid != 0 && st.st_uid != ::geteuid()) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return false;
        if (at == QLatin1String("/"))
            return true;
        at = QFileInfo(at).path();
    }
}

inline std::unique_ptr<QTemporaryDir> Make()
{
    for (const QString& base : {QFileInfo(ZlTestPaths::BinDir()).path(), QStringLiteral("/run")}) {
        if (!WayNobodyElseMayWrite(base))
            continue;
        auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/zlt-trusted-XXXXXX"));
        if (dir->isValid())
            return dir;
    }
    return nullptr;
}

// Set in a fixture's constructor: the next test's home (ZlTest) is made
// here, where the programs follow the operator's links inside it (a home
// under /tmp has every link in it refused); Home() then says whether it
// could be.
inline bool& NextHome()
{
    static bool next = false;
    return next;
}
inline bool Home(const QString& home) { return !home.startsWith(QLatin1String("/tmp/")); }

// The entry itself (a link is not followed) made nobody's; false unless root.
inline bool Foreign(const QString& entry)
{
    return ::geteuid() == 0 && ::lchown(QFile::encodeName(entry).constData(), kNobody, kNobody) == 0;
}

inline bool Link(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// In t (ending with "/"): disk/, the operator's folder, and link, the
// operator's own link to it; rootonly/ (0700), which no refused way may
// reach; open/, which others may write, holding exp, a link to rootonly/;
// and when the test runs as root, share/, another account's folder holding
// its own link exp to rootonly/. False when a step failed.
inline bool PlantWays(const QString& t, const QString& link)
{
    const auto folder = [](const QString& f, mode_t mode) {
        return FixtureModes::Folder(f) && ::chmod(QFile::encodeName(f).constData(), mode) == 0;
    };
    if (!folder(t + QStringLiteral("disk"), 0755) || !folder(t + QStringLiteral("rootonly"), 0700) ||
        !folder(t + QStringLiteral("open"), 0777) || !Link(t + QStringLiteral("disk"), t + link) ||
        !Link(t + QStringLiteral("rootonly"), t + QStringLiteral("open/exp")))
        return false;
    if (::geteuid() != 0)
        return true;
    return folder(t + QStringLiteral("share"), 0755) && Link(t + QStringLiteral("rootonly"), t + QStringLiteral("share/exp")) &&
           Foreign(t + QStringLiteral("share/exp")) && Foreign(t + QStringLiteral("share"));
}

}  // namespace TrustedFolder
