/*
 * Makes folders with an exact mode and opens them as descriptors, so that later work needs no
 * second look-up of the name. MakePath, Make, Open and OpenExisting all go through Opened::Walk,
 * which lets OwnFolder walk and judge the levels and copies the outcome into an Opened with a
 * descriptor of its own. A failed walk is turned into an errno there, partly by comparing its
 * reason text. MakeAt stands apart: it makes a single level inside a folder already open.
 */
#include "shared/files/FolderMaker.h"

#include "shared/files/OwnFolder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace FolderMaker {

int MakeAt(int dirFd, const char* name, mode_t mode)
{
    if (::mkdirat(dirFd, name, mode) != 0)
        return errno;
    // The umask has taken its bits off: the mode is set again on what was
    // made, opened without following a link. The group's set-ID bit a
    // shared parent passed on stays, so the group stays the parent's.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st {};
    // errno is taken before close can change it. Mode 0750 under a parent with the set-ID bit ends
    // as 02750.
    const int rc = ::fstat(fd, &st) == 0 && ::fchmod(fd, mode | (st.st_mode & S_ISGID)) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

int MakePath(const QString& path, mode_t mode, QString* failedLevel, mode_t wayMode, OwnFolder::Rule rule,
             QString* refusal)
{
    // withSlash would turn a blank path into "/", and the walk would then be about the root
    // folder.
    if (path.trimmed().isEmpty())
        return ENOENT;
    const Opened made = Opened::Walk(path, mode, wayMode, rule);
    if (made.IsOpen())
        return 0;
    if (failedLevel)
        *failedLevel = made.failedAt_.isEmpty() ? made.Path() : made.failedAt_;
    if (refusal)
        *refusal = made.Refused() ? made.RefusalLine() : made.Why();
    return made.Error();
}

bool Make(const QString& path, mode_t mode, mode_t wayMode, OwnFolder::Rule rule)
{
    return MakePath(path, mode, nullptr, wayMode, rule) == 0;
}

namespace {

// The walk names a failing system call by its text: the errno a caller
// tells failures apart by (EIO for one not listed).
int errnoOf(const QString& why)
{
    // strerror's words follow the locale, so they are made afresh here, and the whole text must
    // match.
    for (const int err : {ENOTDIR, EACCES, EPERM, ENOSPC, EDQUOT, EROFS, ENAMETOOLONG, ELOOP, EEXIST})
        if (why == QString::fromLocal8Bit(std::strerror(err)))
            return err;
    return EIO;
}

QString withSlash(const QString& path)
{
    QString p = path.trimmed();
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p + QLatin1Char('/');
}

}  // namespace

Opened::~Opened()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// fd_ is already -1 from its initialiser, so the assignment finds nothing to close.
Opened::Opened(Opened&& other) noexcept { *this = std::move(other); }

bool Opened::Remove(const QString& name) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    // With flag 0 no folder is removed: one at the name gives false with errno set.
    return ::unlinkat(fd_, QFile::encodeName(name).constData(), 0) == 0 || errno == ENOENT;
}

Opened& Opened::operator=(Opened&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        // The -1 left in other keeps its destructor from closing the descriptor now held here.
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
        refused_ = other.refused_;
        path_ = std::move(other.path_);
        why_ = std::move(other.why_);
        offender_ = std::move(other.offender_);
        failedAt_ = std::move(other.failedAt_);
        refusedLink_ = std::move(other.refusedLink_);
        followedLink_ = std::move(other.followedLink_);
    }
    return *this;
}

QString Opened::Why() const
{
    // Walk clears why_ once the folder has opened, so the errno's text serves when duplicating the
    // descriptor failed.
    if (!why_.isEmpty())
        return why_;
    return error_ == 0 ? QString() : QString::fromLocal8Bit(std::strerror(error_));
}

QString Opened::RefusalLine() const { return QStringLiteral("Folder ") + Why() + QStringLiteral(" - not used: ") + path_; }

bool Opened::SetMode(mode_t mode) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && ::fchmod(fd_, mode | (st.st_mode & S_ISGID)) == 0;
}

Opened Opened::Walk(const QString& path, mode_t mode, mode_t wayMode, OwnFolder::Rule rule)
{
    Opened o;
    o.path_ = withSlash(path);
    OwnFolder own(o.path_, rule, mode, wayMode);
    o.why_ = own.Why();
    o.refused_ = own.Refused();
    o.offender_ = own.Offender();
    o.failedAt_ = own.FailedAt();
    o.refusedLink_ = own.RefusedLink();
    o.followedLink_ = own.FollowedLink();
    if (own.IsOpen()) {
        // A duplicate, since own ends with this function and the Opened closes its descriptor
        // itself; close-on-exec keeps it out of programs started later.
        o.fd_ = ::fcntl(own.Fd(), F_DUPFD_CLOEXEC, 0);
        o.error_ = o.fd_ < 0 ? errno : 0;
        o.why_.clear();
        return o;
    }
    // The errno the callers tell the refusals apart by.
    if (own.Missing())
        o.error_ = ENOENT;
    else if (!o.refused_)
        o.error_ = errnoOf(o.why_);
    else if (o.why_ == QLatin1String("is a link") || o.why_.startsWith(QLatin1String("is reached through the link")))
        o.error_ = ELOOP;
    else if (o.why_ == QLatin1String("is no folder"))
        o.error_ = ENOTDIR;
    else
        o.error_ = EACCES;
    return o;
}

Opened Open(const QString& path, mode_t mode, OwnFolder::Rule rule, mode_t wayMode)
{
    return Opened::Walk(path, mode, wayMode, rule);
}

// Mode 0 is how the walk is asked to make nothing.
Opened OpenExisting(const QString& path) { return Opened::Walk(path, 0); }

}  // namespace FolderMaker
