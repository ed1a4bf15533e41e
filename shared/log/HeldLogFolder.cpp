// The held folders are a few (a program writes into its log folder and,
// for a server, a folder of its own settings): a small list under a mutex,
// since the servers log from several threads. Each caller gets a duplicate
// of the held descriptor, so a walk that replaces the held one meanwhile
// never closes a folder under another thread's open.
#include "shared/log/HeldLogFolder.h"

#include "shared/files/FolderMaker.h"
#include "shared/files/HomeFolders.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/LogFileLock.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/Cp1252.h"
#include "shared/process/ProcessContext.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace mdlZLErrorLogging {

namespace {

using Clock = std::chrono::steady_clock;

// How long a walk of the path holds: a folder on the way loosened since is
// found at the next use after this.
constexpr auto kWalkHolds = std::chrono::seconds(1);
constexpr size_t kHeldFolders = 8;

QByteArray native(const QString& s) { return QFile::encodeName(s); }

QString withSlash(const QString& path) { return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'); }

struct Held {
    QString path;
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    Clock::time_point walked;
};

struct HeldFolders {
    std::mutex mutex;
    std::vector<Held> list;
    std::set<QString> reported;
};

HeldFolders& held()
{
    static HeldFolders h;
    return h;
}

// The folder itself still passes the rule it was opened by.
bool soundFolder(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A log is a plain file of root's or ours with no other name: a hard link
// planted in a loosened folder would have the line written into another
// file. No name at all is a log a trim replaced since the open: the
// caller's look at the name finds the new one.
bool plainLog(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    if (S_ISREG(st.st_mode) && st.st_nlink <= 1 && (st.st_uid == 0 || st.st_uid == ::geteuid()))
        return true;
    errno = EINVAL;
    return false;
}

QString moduleName() { return ctx().ModuleName.isEmpty() ? QCoreApplication::applicationName() : ctx().ModuleName; }

// Printed once a process for each line, where the program's refusals go;
// false when it was said before.
bool report(const QString& line)
{
    {
        HeldFolders& h = held();
        const std::lock_guard<std::mutex> guard(h.mutex);
        if (!h.reported.insert(line).second)
            return false;
    }
    std::fprintf(stderr, "%s\n", (moduleName() + QStringLiteral(": ") + line).toLocal8Bit().constData());
    std::fflush(stderr);
    return true;
}

// A log refused in a folder that passes: standard error is the null device
// of a module zephlink started, so the line also goes, once, where the
// operator reads: the family's message log, or the module's own log when
// the message log is the one refused. A refusal of that one in turn is
// said once on standard error and stops there (each line is said once).
void reportLog(const QString& path, const QString& name, const QString& line)
{
    if (!report(line))
        return;
    const QString folder = LogFolder();
    const bool messageLog = withSlash(path) == withSlash(folder) && name == QLatin1String("Zephlink.log");
    const QString other = messageLog ? moduleName() + QStringLiteral(".log") : QStringLiteral("Zephlink.log");
    if (messageLog && other == name)
        return;
    const QString text = messageLog ? line : moduleName() + QLatin1Char(' ') + line;
    AppendToLogFile(folder + other, Cp1252::fromUnicode(DateTimeText() + QLatin1String("  ") + CleanText(text)) + "\r\n");
}

void closeHeld(Held& h)
{
    if (h.fd >= 0)
        ::close(h.fd);
    h.fd = -1;
}

// A duplicate of the held folder of path while it still is what was walked
// and nobody else may write it; -1 when it must be walked again.
int stillHeld(const QString& path)
{
    HeldFolders& h = held();
    const std::lock_guard<std::mutex> guard(h.mutex);
    for (auto it = h.list.begin(); it != h.list.end(); ++it) {
        if (it->path != path)
            continue;
        struct stat open {}, named {};
        const bool same = Clock::now() - it->walked < kWalkHolds && ::fstat(it->fd, &open) == 0 &&
                          soundFolder(open) && ::stat(native(path).constData(), &named) == 0 &&
                          named.st_dev == it->dev && named.st_ino == it->ino;
        if (same)
            return ::fcntl(it->fd, F_DUPFD_CLOEXEC, 0);
        closeHeld(*it);
        h.list.erase(it);
        return -1;
    }
    return -1;
}

void hold(const QString& path, int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return;
    Held entry;
    entry.path = path;
    entry.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    entry.dev = st.st_dev;
    entry.ino = st.st_ino;
    entry.walked = Clock::now();
    if (entry.fd < 0)
        return;
    HeldFolders& h = held();
    const std::lock_guard<std::mutex> guard(h.mutex);
    if (h.list.size() >= kHeldFolders) {
        closeHeld(h.list.front());
        h.list.erase(h.list.begin());
    }
    h.list.push_back(entry);
}

int openLog(int dir, const QString& path, const QString& name, int flags)
{
    const QByteArray n = native(name);
    int fd = ::openat(dir, n.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) {
            const int err = errno;
            reportLog(path, name, HeldLogFolder::RefusedLogLine(path + name, true));
            errno = err;
        }
        return -1;
    }
    if (plainLog(fd))
        return fd;
    const int err = errno;
    ::close(fd);
    reportLog(path, name, HeldLogFolder::RefusedLogLine(path + name, false));
    errno = err;
    return -1;
}

}  // namespace

QString HeldLogFolder::RefusedLogLine(const QString& log, bool link)
{
    // The entry stays what it is after the folder is mended: whoever could
    // write the folder may have put it there, and only its removal lets
    // the log be made afresh.
    return (link ? QStringLiteral("Log file is a link - not used: ")
                 : QStringLiteral("Log file is no plain file of the service's own - not used: ")) +
           log + QStringLiteral(" (fix: remove ") + log + QStringLiteral("; the log is made afresh)");
}

HeldLogFolder HeldLogFolder::Open(const QString& folder)
{
    HeldLogFolder f;
    f.path_ = withSlash(folder);
    f.fd_ = stillHeld(f.path_);
    if (f.fd_ >= 0)
        return f;
    const FolderMaker::Opened opened = FolderMaker::OpenExisting(f.path_);
    if (opened.IsOpen()) {
        f.fd_ = ::fcntl(opened.Fd(), F_DUPFD_CLOEXEC, 0);
        if (f.fd_ >= 0)
            hold(f.path_, f.fd_);
        return f;
    }
    errno = opened.Error();
    if (opened.Refused()) {
        f.refusal_ = HomeFolders::Refusal(f.path_);
        if (f.refusal_.isEmpty())
            f.refusal_ = opened.RefusalLine();
        report(f.refusal_);
        errno = opened.Error();
    }
    return f;
}

HeldLogFolder HeldLogFolder::Sub(const QString& name) const
{
    HeldLogFolder f;
    f.path_ = withSlash(path_ + name);
    if (fd_ < 0) {
        errno = EBADF;
        return f;
    }
    const QByteArray n = native(name);
    if (const int err = FolderMaker::MakeAt(fd_, n.constData(), FolderMaker::kMode); err != 0 && err != EEXIST) {
        errno = err;
        return f;
    }
    const int fd = ::openat(fd_, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) {
            f.refusal_ = QStringLiteral("Folder is a link - not used: ") + f.path_;
            report(f.refusal_);
            errno = ELOOP;
        }
        return f;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && soundFolder(st)) {
        f.fd_ = fd;
        return f;
    }
    ::close(fd);
    f.refusal_ = HomeFolders::Refusal(f.path_);
    if (!f.refusal_.isEmpty())
        report(f.refusal_);
    errno = EACCES;
    return f;
}

HeldLogFolder::~HeldLogFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

HeldLogFolder::HeldLogFolder(HeldLogFolder&& other) noexcept { *this = std::move(other); }

HeldLogFolder& HeldLogFolder::operator=(HeldLogFolder&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        refusal_ = std::move(other.refusal_);
    }
    return *this;
}

bool HeldLogFolder::Stat(const QString& name, struct stat& st) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return ::fstatat(fd_, native(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool HeldLogFolder::Holds(int fd, const QString& name) const
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && Stat(name, named) && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

int HeldLogFolder::OpenAppend(const QString& name) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    // Several programs append to one log: whichever makes it first makes it
    // afresh (never through what stands there), the others open its file.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = openLog(fd_, path_, name, O_WRONLY | O_APPEND);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        const int made = ::openat(fd_, native(name).constData(),
                                  O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
        if (made >= 0)
            return made;
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

int HeldLogFolder::OpenRead(const QString& name) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    return openLog(fd_, path_, name, O_RDONLY);
}

int HeldLogFolder::CreatePart(const QString& name, QString* part) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    *part = mdlZLCommon::PrivateName(name, "part");
    return ::openat(fd_, native(*part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
}

bool HeldLogFolder::Rename(const QString& from, const QString& name) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return ::renameat(fd_, native(from).constData(), fd_, native(name).constData()) == 0;
}

bool HeldLogFolder::Remove(const QString& name) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return ::unlinkat(fd_, native(name).constData(), 0) == 0 || errno == ENOENT;
}

QString HeldLogFolder::HeldPath(const QString& name) const
{
    return QStringLiteral("/proc/self/fd/") + QString::number(fd_) + QLatin1Char('/') + name;
}

}  // namespace mdlZLErrorLogging
