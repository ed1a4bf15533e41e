#include "shared/files/OwnFolder.h"

#include "shared/files/FileMaker.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/HeldFile.h"
#include "shared/files/OneEntry.h"
#include "shared/files/OutsideFiles.h"  // the stand-still interval
#include "shared/files/WriteAll.h"
#include "shared/files/mdlZLCommonFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString errorText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

int renameNoReplace(int fromDir, const char* from, int toDir, const char* to)
{
    // Where the file system lacks the flag, a look first: a window only a
    // writer of the target folder itself could use.
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return -1;
    struct stat st {};
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromDir, from, toDir, to);
}

// Opens the regular file name of dir (never a link's target, never a FIFO
// that would block the open); -1 with errno set otherwise.
int openRegular(int dir, const QByteArray& name, struct stat& st)
{
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        return fd;
    ::close(fd);
    errno = EINVAL;
    return -1;
}

bool oneEntry(const QString& name) { return OneEntry(name); }

// Keeps errno across the clean-up of a failed step.
struct KeepErrno {
    int saved = errno;
    ~KeepErrno() { errno = saved; }
};

// Root and the service's account are the only owners whose links and
// folders are taken as the operator's; a folder either may write is trusted
// only while nobody else may write it too.
bool trustedOwner(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

std::atomic<bool> g_ownersByAccount{false};

// The owners trustedOwner takes, as a refusal names them: a service's
// account is "the service"; a desktop program's is the user it runs as.
QString notOwnedText()
{
    if (!g_ownersByAccount.load())
        return QStringLiteral("is not owned by root or the service");
    const uid_t self = ::geteuid();
    if (self == 0)
        return QStringLiteral("is not owned by root");
    const passwd* pw = ::getpwuid(self);
    return QStringLiteral("is not owned by root or ") +
           (pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(self));
}
// The group gid has the running account as its one member: no other
// account has it as its primary group, and no entry of the gid names
// anybody else in its member list (a user's private group, as user private
// groups make it). Every entry of the gid counts, not only the first a
// look-up by gid finds: a second line of the same gid (groupadd -o) gives
// its members the same rights over the group's files. Read afresh each
// time: an account added to the group since is another writer. A walk
// moves the C library's one position in its database: one walk at a time
// (no other code of the programs walks these databases).
bool accountsOwnGroup(gid_t gid)
{
    static std::mutex walking;
    const std::lock_guard<std::mutex> guard(walking);
    const uid_t self = ::geteuid();
    std::vector<char> entry(1 << 16);
    passwd mine {};
    passwd* me = nullptr;
    if (::getpwuid_r(self, &mine, entry.data(), entry.size(), &me) != 0 || me == nullptr)
        return false;
    const QByteArray myName(me->pw_name);
    const gid_t myGroup = me->pw_gid;
    bool listed = false;  // the gid has an entry at all
    bool member = myGroup == gid;
    bool others = false;
    // A walk that breaks off (an entry too long for any buffer, a directory
    // service that fails) cannot say nobody else is listed.
    bool broken = false;
    const auto walk = [&](auto next) {
        for (;;) {
            const int rc = next();
            if (rc == ERANGE && entry.size() < (std::size_t(1) << 24)) {
                entry.resize(entry.size() * 2);  // the same entry is read again
                continue;
            }
            if (rc != 0)
                return rc == ENOENT;
            if (others)
                return true;
        }
    };
    ::setgrent();
    group g {};
    group* found = nullptr;
    broken = !walk([&] {
        const int rc = ::getgrent_r(&g, entry.data(), entry.size(), &found);
        if (rc == 0 && found != nullptr && g.gr_gid == gid) {
            listed = true;
            for (char** m = g.gr_mem; m != nullptr && *m != nullptr && !others; ++m) {
                others = myName != *m;
                member = member || !others;
            }
        }
        return rc == 0 && found == nullptr ? ENOENT : rc;
    });
    ::endgrent();
    if (broken || !listed || others || !member)
        return false;
    // Every account whose primary group it is: the account alone.
    ::setpwent();
    passwd pw {};
    passwd* next = nullptr;
    broken = !walk([&] {
        const int rc = ::getpwent_r(&pw, entry.data(), entry.size(), &next);
        if (rc == 0 && next != nullptr)
            others = pw.pw_gid == gid && pw.pw_uid != self;
        return rc == 0 && next == nullptr ? ENOENT : rc;
    });
    ::endpwent();
    return !broken && !others;
}

// Nobody but its owner may write what st is (others not, its group not),
// or under Rule::Account its group is the running account's alone and the
// account owns it.
bool nobodyElseWrites(const struct stat& st, OwnFolder::Rule rule)
{
    if (st.st_mode & S_IWOTH)
        return false;
    if (!(st.st_mode & S_IWGRP))
        return true;
    return rule == OwnFolder::Rule::Account && st.st_uid == ::geteuid() && accountsOwnGroup(st.st_gid);
}

bool trustedFolder(const struct stat& st, OwnFolder::Rule rule)
{
    return trustedOwner(st.st_uid) && nobodyElseWrites(st, rule);
}
// A sticky folder of root's or ours (/tmp) lets others add names, but only
// an entry's owner, the folder's and root may rename or remove one: an entry
// of root's or ours in it is as safe from a swap as in a folder nobody else
// may write.
bool stickyFolder(const struct stat& st) { return trustedOwner(st.st_uid) && (st.st_mode & S_ISVTX) != 0; }

// How a walk ended: the folder opened for reading (fd), or why not.
struct WalkEnd {
    int fd = -1;
    QString why;
    QString offender;  // the entry refused (or that failed), as walked
    QString link;      // the link refused, itself or on the way
    // The folder opened, as walked, when a link led to it: what a refusal
    // of the folder itself is about, not the link the operator made.
    QString reachedThroughLink;
    int error = 0;  // the system's error of a walk that failed for one
    // The link of root's or ours whose target led to the entry the walk
    // ended at (the folder opened, or the one refused): empty when that
    // entry was not reached by resolving a link's target.
    QString followedLink;
    bool missing = false;
    bool refused = false;
    bool onTheWay = false;  // refused for a link or folder on the way
};

WalkEnd walkFailed(const QString& why, bool refused = false, bool missing = false, const QString& offender = {})
{
    WalkEnd end;
    end.why = why;
    end.offender = offender;
    end.refused = refused;
    end.missing = missing;
    return end;
}

// The folders walked so far, from "/" down, each held open (O_PATH) so that
// ".." and a link's relative target resolve against what was walked, never
// against a path looked up again.
class Walk {
public:
    ~Walk()
    {
        for (const Folder& f : way_)
            ::close(f.fd);
    }

    // Under Rule::Watched the way is the watched application's (see
    // safeToEnter); every other rule holds it to the home's, Rule::Account
    // the folders on the way as it holds the folder.
    explicit Walk(OwnFolder::Rule rule) : rule_(rule), watched_(rule == OwnFolder::Rule::Watched) {}

    WalkEnd To(const QByteArray& path, mode_t createMode, mode_t wayMode)
    {
        // A relative path starts at the working folder: getcwd names it
        // without links, so its folders are walked like the rest.
        QByteArray whole = path;
        if (!whole.startsWith('/'))
            whole = native(QDir::currentPath()) + '/' + whole;
        const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        if (root < 0 || ::fstat(root, &st) != 0) {
            const int err = errno;
            if (root >= 0)
                ::close(root);
            return failedFor(err);
        }
        way_.push_back({root, trustedFolder(st, rule_), stickyFolder(st), st, QStringLiteral("/"), QString()});
        std::deque<QByteArray> rest;
        prepend(rest, whole);
        int links = 0;
        // The link being resolved and the names left after its target's.
        QString link;
        size_t afterLink = 0;
        while (!rest.empty()) {
            const QByteArray name = rest.front();
            rest.pop_front();
            if (!link.isEmpty() && rest.size() < afterLink)
                link.clear();
            // The link this entry was reached through, if any.
            const QString via = link;
            if (name == ".")
                continue;
            if (name == "..") {
                up();
                continue;
            }
            const Folder& here = way_.back();
            const QString shown = here.path + QFile::decodeName(name);
            int fd = ::openat(here.fd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT && createMode != 0) {
                // Nothing is made where another could swap it afterwards.
                if (!safeToEnter(here, ::geteuid(), false))
                    return openFolderOnWay(here);
                const mode_t mode = rest.empty() || wayMode == 0 ? createMode : wayMode;
                if (const int err = FolderMaker::MakeAt(here.fd, name.constData(), mode); err != 0 && err != EEXIST) {
                    WalkEnd end = walkFailed(errorText(err), false, err == ENOENT, shown);
                    end.error = err;
                    return end;
                }
                fd = ::openat(here.fd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            }
            if (fd < 0)
                return failedFor(errno, shown);
            if (::fstat(fd, &st) != 0) {
                const int err = errno;
                ::close(fd);
                return failedFor(err, shown);
            }
            if (S_ISDIR(st.st_mode)) {
                // Whoever else may write the folder holding this one could
                // have swapped it for a folder of their own (or moved ours
                // there from elsewhere) without any link.
                if (!safeToEnter(here, st.st_uid, watched_)) {
                    ::close(fd);
                    // In a sticky folder of root's or ours only the entry's
                    // owner may swap it: that owner is what fails, not
                    // the sticky folder (/tmp) others may add names to.
                    WalkEnd end = openFolderOnWay(here);
                    if (here.sticky && !watched_) {
                        end.offender = shown + QLatin1Char('/');
                        end.followedLink = via;
                    }
                    return end;
                }
                way_.push_back({fd, trustedFolder(st, rule_), stickyFolder(st), st, shown + QLatin1Char('/'), via});
                continue;
            }
            if (!S_ISLNK(st.st_mode)) {
                ::close(fd);
                if (rest.empty())
                    return walkFailed(QStringLiteral("is no folder"), true, false, shown);
                return failedFor(ENOTDIR, shown);
            }
            // Whoever may write a folder on the way could have put this link
            // there (or the folder holding it), and the link's owner chose
            // its target: only root's or ours, on a way nobody else may
            // write, is the operator's.
            const bool trusted = trustedOwner(st.st_uid) && wayTrusted();
            if (!trusted) {
                ::close(fd);
                // The folder itself when it is the last name given; any
                // other is named.
                const bool itself = rest.empty() && links == 0;
                WalkEnd end = walkFailed(
                    itself ? QStringLiteral("is a link") : QStringLiteral("is reached through the link ") + shown, true,
                    false, shown);
                end.onTheWay = !itself;
                end.link = shown;
                // A link of root's or ours fails for the way it lies on:
                // the folder there that others may write is what fails.
                if (trustedOwner(st.st_uid))
                    end.offender = untrustedOnTheWay();
                return end;
            }
            if (++links > OwnFolder::MaxLinks) {
                ::close(fd);
                return failedFor(ELOOP);
            }
            int err = 0;
            const QByteArray target = readLink(fd, err);
            ::close(fd);
            if (target.isEmpty())
                return failedFor(err);
            if (target.startsWith('/'))
                toRoot();
            // A link met inside another's target takes over: the names
            // after the outer target are still the outer link's.
            if (link.isEmpty())
                afterLink = rest.size();
            link = shown;
            prepend(rest, target);
        }
        // The folder reached, opened for reading: the listing needs a
        // descriptor O_PATH does not give.
        const int fd = ::openat(way_.back().fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return failedFor(errno);
        WalkEnd end;
        end.fd = fd;
        if (links > 0)
            end.reachedThroughLink = way_.back().path;
        end.followedLink = way_.back().via;
        return end;
    }

private:
    struct Folder {
        int fd;
        bool trusted;
        bool sticky;
        struct stat look;
        QString path;  // as walked, ending with "/"
        QString via;   // the link whose target led here, if any
    };

    // A folder of here's, owned by owner, may be gone into: nobody else may
    // write here, or here is sticky and the entry root's or ours. On the way
    // to a watched folder (watched) every folder is the application's: its
    // owner and its group may have put what they like there, as they may
    // write the files read anyway; only one any account at all may write
    // stops the walk, unless it is sticky, where only an entry's owner
    // renames or removes it.
    static bool safeToEnter(const Folder& here, uid_t owner, bool watched)
    {
        if (watched)
            return (here.look.st_mode & S_IWOTH) == 0 || (here.look.st_mode & S_ISVTX) != 0;
        return here.trusted || (here.sticky && trustedOwner(owner));
    }

    // The line names what the folder on the way lets happen: any account
    // may write it, its group may, or it is another account's.
    static WalkEnd openFolderOnWay(const Folder& here)
    {
        const mode_t mode = here.look.st_mode;
        const QString what = (mode & S_IWOTH)   ? QStringLiteral("others may write")
                             : (mode & S_IWGRP) ? QStringLiteral("its group may write")
                                                : QStringLiteral("another account owns");
        WalkEnd end = walkFailed(QStringLiteral("is reached through a folder ") + what + QStringLiteral(": ") + here.path,
                                 true, false, here.path);
        end.onTheWay = true;
        end.followedLink = here.via;
        return end;
    }

    static void prepend(std::deque<QByteArray>& rest, const QByteArray& path)
    {
        const QList<QByteArray> parts = path.split('/');
        for (auto it = parts.crbegin(); it != parts.crend(); ++it)
            if (!it->isEmpty())
                rest.push_front(*it);
    }

    static WalkEnd failedFor(int err, const QString& at = {})
    {
        WalkEnd end = err == ENOENT ? walkFailed(QStringLiteral("is missing"), false, true, at)
                                    : walkFailed(errorText(err), false, false, at);
        end.error = err;
        return end;
    }

    // The target of the link fd holds (the link opened, not one put under
    // its name since); empty with err set on failure.
    static QByteArray readLink(int fd, int& err)
    {
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlinkat(fd, "", target.data(), size_t(target.size()));
        if (n <= 0 || n >= target.size()) {
            err = n < 0 ? errno : n == 0 ? ENOENT : ENAMETOOLONG;
            return {};
        }
        target.truncate(n);
        return target;
    }

    // The deepest folder walked that others may write (one there is when
    // the way is not trusted).
    QString untrustedOnTheWay() const
    {
        for (auto it = way_.crbegin(); it != way_.crend(); ++it)
            if (!it->trusted)
                return it->path;
        return way_.back().path;
    }

    bool wayTrusted() const
    {
        return std::all_of(way_.cbegin(), way_.cend(), [](const Folder& f) { return f.trusted; });
    }

    void up()
    {
        if (way_.size() <= 1)
            return;  // ".." of "/" is "/"
        ::close(way_.back().fd);
        way_.pop_back();
    }

    void toRoot()
    {
        while (way_.size() > 1)
            up();
    }

    std::vector<Folder> way_;
    OwnFolder::Rule rule_;
    bool watched_ = false;
};

}  // namespace

OwnFolder::OwnFolder(const QString& path, Rule rule, mode_t createMode, mode_t wayMode)
{
    path_ = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    if (path.isEmpty()) {
        // No folder named: not "/".
        why_ = QStringLiteral("is missing");
        error_ = ENOENT;
        missing_ = true;
        return;
    }
    Walk walk(rule);
    const WalkEnd end = walk.To(native(path_), createMode, wayMode);
    followedLink_ = end.followedLink;
    if (end.fd < 0) {
        why_ = end.why;
        error_ = end.error;
        missing_ = end.missing;
        refused_ = end.refused;
        refusedOnTheWay_ = end.onTheWay;
        offender_ = end.offender;
        link_ = end.link;
        return;
    }
    const int fd = end.fd;
    // A refusal below is about the folder itself: the one the links led to.
    offender_ = end.reachedThroughLink.isEmpty() ? path_ : end.reachedThroughLink;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error_ = errno;
        why_ = errorText(error_);
    } else if (const QString why = WhyRefused(st, rule); !why.isEmpty()) {
        why_ = why;
        refused_ = true;
    } else {
        fd_ = fd;
        return;
    }
    ::close(fd);
}

void OwnFolder::NameOwnersByAccount() { g_ownersByAccount.store(true); }

bool OwnFolder::OwnersNamedByAccount() { return g_ownersByAccount.load(); }

QString OwnFolder::WhyRefused(const struct stat& st, Rule rule)
{
    if (rule == Rule::Owned && st.st_uid != ::geteuid())
        // Another account's folder under our name: whatever we put there it
        // may change, and what is there it chose.
        return QStringLiteral("is not owned by the service");
    if ((rule == Rule::Family || rule == Rule::Account) && !trustedOwner(st.st_uid))
        return notOwnedText();
    if (rule == Rule::Account && nobodyElseWrites(st, rule))
        return QString();
    if (rule == Rule::Watched)
        // The group that writes the watched files may write their folder:
        // whatever it could do there it could do to the files read. Any
        // account at all may not, unless the folder is sticky, where only
        // an entry's owner renames or removes it.
        return (st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX) ? QStringLiteral("is writable by others") : QString();
    if (rule != Rule::Trusted && (st.st_mode & S_IWOTH))
        return QStringLiteral("is writable by others");
    if (rule != Rule::Trusted && (st.st_mode & S_IWGRP))
        // A group that may write our folder may rename what we keep there
        // and put a file or link of its own in its place, as others could.
        return QStringLiteral("is writable by its group");
    if (rule == Rule::Trusted && (st.st_mode & (S_IWGRP | S_IWOTH)))
        return QStringLiteral("is writable by its group or others");
    return QString();
}

OwnFolder::~OwnFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

OwnFolder::OwnFolder(OwnFolder&& other) noexcept { *this = std::move(other); }

OwnFolder& OwnFolder::operator=(OwnFolder&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        missing_ = other.missing_;
        refused_ = other.refused_;
        refusedOnTheWay_ = other.refusedOnTheWay_;
        path_ = std::move(other.path_);
        offender_ = std::move(other.offender_);
        link_ = std::move(other.link_);
        followedLink_ = std::move(other.followedLink_);
        why_ = std::move(other.why_);
        error_ = other.error_;
    }
    return *this;
}

QString OwnFolder::RefusalLine() const
{
    return QStringLiteral("Folder ") + why_ + QStringLiteral(" - not used: ") + path_;
}

bool OwnFolder::LookAt(const QString& name, struct stat& st) const
{
    if (!oneEntry(name))
        return false;
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return ::fstatat(fd_, native(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool OwnFolder::HasFile(const QString& name) const
{
    struct stat st {};
    return LookAt(name, st) && S_ISREG(st.st_mode);
}

QStringList OwnFolder::FileNames() const { return names(false); }

QStringList OwnFolder::EntryNamesAt(int dirFd)
{
    QStringList names;
    if (dirFd < 0)
        return names;
    // The listing reads a descriptor of its own: closedir closes it.
    const int dup = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = dup >= 0 ? ::fdopendir(dup) : nullptr;
    if (!dir) {
        if (dup >= 0)
            ::close(dup);
        return names;
    }
    while (const dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names << QFile::decodeName(e->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

QStringList OwnFolder::names(bool links) const
{
    QStringList names;
    for (const QString& name : EntryNamesAt(fd_)) {
        struct stat st {};
        if (LookAt(name, st) && (S_ISREG(st.st_mode) || (links && S_ISLNK(st.st_mode))))
            names << name;
    }
    return names;
}

namespace {

QString accountOf(uid_t uid)
{
    // getpwuid_r: the mail server looks from several threads at once.
    passwd pw {};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// Where the folder open at dirFd is, for a line: as the kernel names it.
QString folderOfFd(int dirFd)
{
    if (dirFd == AT_FDCWD)
        return QDir::currentPath() + QLatin1Char('/');
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(dirFd);
    const ssize_t n = ::readlink(link.constData(), target.data(), size_t(target.size()));
    if (n <= 0 || n >= target.size())
        return QString();
    target.truncate(n);
    const QString path = QFile::decodeName(target);
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

}  // namespace

QString OwnFolder::WhyNotOneRegularFile(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("is a link");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("is no regular file");
    if (st.st_nlink != 1)
        // A second name is a hard link: whoever made it chose the file, and
        // may change it through a name of its own.
        return QStringLiteral("has more than one name");
    return QString();
}

QString OwnFolder::WhyFileRefused(const struct stat& st)
{
    if (const QString why = WhyNotOneRegularFile(st); !why.isEmpty())
        return why;
    if (!trustedOwner(st.st_uid))
        return notOwnedText();
    if (st.st_mode & S_IWOTH)
        return QStringLiteral("is writable by others");
    if (st.st_mode & S_IWGRP)
        return QStringLiteral("is writable by its group");
    return QString();
}

QString OwnFolder::FileRefusalLine(const QString& path, const struct stat& st, const QString& why)
{
    const QString look = S_ISLNK(st.st_mode) ? QStringLiteral("a link")
                                             : QStringLiteral("mode 0") + QString::number(st.st_mode & 07777, 8);
    // Only a file that is ours, of one name, and merely open to writing
    // may be kept once the operator has seen what it holds.
    const bool ours = S_ISREG(st.st_mode) && st.st_nlink == 1 && trustedOwner(st.st_uid);
    const QString fix = ours ? QStringLiteral("remove it, or check what it holds and chmod g-w,o-w %1").arg(path)
                             : QStringLiteral("remove it");
    return QStringLiteral("File %1 - passed over: %2 (owner %3, %4; fix: %5)")
        .arg(why, path, accountOf(st.st_uid), look, fix);
}

int OwnFolder::OpenOwnFileAt(int dirFd, const QString& name, struct stat& st, QString* refusal, const QString& folderPath)
{
    const QByteArray native = QFile::encodeName(name);
    const auto passOver = [&](const struct stat& look, const QString& why) {
        if (refusal) {
            QString folder = folderPath.isEmpty() ? folderOfFd(dirFd) : folderPath;
            if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
                folder += QLatin1Char('/');
            *refusal = FileRefusalLine(folder + name, look, why);
        }
        errno = EPERM;
        return -1;
    };
    if (refusal)
        refusal->clear();
    st = {};
    if (!oneEntry(name))
        return -1;
    // O_NONBLOCK: a FIFO planted under the name must not hold the open.
    const int fd = ::openat(dirFd, native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat look {};
        // A link (ELOOP), or an entry the service may not open at all:
        // judged by what stands there.
        if (err != ENOENT && ::fstatat(dirFd, native.constData(), &look, AT_SYMLINK_NOFOLLOW) == 0) {
            st = look;
            if (const QString why = WhyFileRefused(look); !why.isEmpty())
                return passOver(look, why);
        }
        errno = err;
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        KeepErrno keep;
        ::close(fd);
        return -1;
    }
    if (const QString why = WhyFileRefused(st); !why.isEmpty()) {
        ::close(fd);
        return passOver(st, why);
    }
    // Reads block again: the file is a regular one.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

int OwnFolder::OpenOwnFile(const QString& name, struct stat& st, QString* refusal) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    return OpenOwnFileAt(fd_, name, st, refusal, path_);
}

bool OwnFolder::ReadOwnFileAt(int dirFd, const QString& name, QByteArray& bytes, QString* refusal, qint64 limit,
                              struct stat* info, const QString& folderPath)
{
    bytes.clear();
    struct stat st {};
    const int fd = OpenOwnFileAt(dirFd, name, st, refusal, folderPath);
    if (info)
        *info = st;
    if (fd < 0)
        return false;
    const bool ok = ReadOpened(fd, bytes, limit);
    KeepErrno keep;
    ::close(fd);
    return ok;
}

bool OwnFolder::ReadOpened(int fd, QByteArray& bytes, qint64 limit)
{
    return ReadUpTo(fd, bytes, limit);
}

namespace {

// Whether the folder is open; when not, errno says why (EPERM for a refusal,
// whose line refusal is then given, ENOENT for a missing folder, EIO else).
bool openedOrErrno(const OwnFolder& folder, QString* refusal = nullptr)
{
    if (folder.IsOpen())
        return true;
    if (folder.Refused()) {
        if (refusal)
            *refusal = folder.RefusalLine();
        errno = EPERM;
    } else {
        errno = folder.Missing() ? ENOENT : EIO;
    }
    return false;
}

// The folder and the name a path of the family's settings ends at: the
// operator's own links at its name (root's or ours: update-ca-certificates
// leaves one per certificate, an operator may keep a store on another disk)
// followed to what they name, each folder on the way opened under
// Rule::Family, so that name holds no such link. false with errno as
// openedOrErrno (ENOTDIR for a file on the way), ELOOP past MaxLinks.
bool followOperatorLinks(const QString& path, OwnFolder& folder, QString& name, QString* refusal,
                         OwnFolder::Rule rule = OwnFolder::Rule::Family)
{
    QString at = path;
    for (int links = 0; links <= OwnFolder::MaxLinks; ++links) {
        auto [folderPath, entry] = OwnFolder::SplitPath(at);
        folder = OwnFolder(folderPath, rule);
        name = entry;
        if (!openedOrErrno(folder, refusal)) {
            // A file where a folder of the way should be: no file at the
            // name, as the system's own open says. Any other error of the
            // walk is the file's own cause too (a folder this account may
            // not enter reads "Permission denied", never an I/O error).
            if (!folder.Refused() && !folder.Missing() && folder.Why() == errorText(ENOTDIR))
                errno = ENOTDIR;
            else if (!folder.Refused() && !folder.Missing() && folder.Error() != 0)
                errno = folder.Error();
            return false;
        }
        struct stat look {};
        if (!folder.LookAt(name, look) || !S_ISLNK(look.st_mode) || !trustedOwner(look.st_uid))
            return true;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlinkat(folder.Fd(), native(name).constData(), target.data(), size_t(target.size()));
        if (n <= 0 || n >= target.size()) {
            errno = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        target.truncate(n);
        const QString named = QFile::decodeName(target);
        at = named.startsWith(QLatin1Char('/')) ? named : folder.Path() + named;
    }
    errno = ELOOP;
    return false;
}

}  // namespace

std::pair<QString, QString> OwnFolder::SplitPath(const QString& path)
{
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    return {cut < 0 ? QStringLiteral("./") : path.left(cut + 1), path.mid(cut + 1)};
}

QString OwnFolder::FindNoCase(const QString& path, Rule folderRule)
{
    const auto [folderPath, name] = SplitPath(path);
    if (name.isEmpty())
        return path;
    const OwnFolder folder(folderPath, folderRule);
    struct stat st {};
    if (!folder.IsOpen() || folder.LookAt(name, st))
        return path;
    for (const QString& n : EntryNamesAt(folder.Fd())) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return path.left(path.size() - name.size()) + n;
    }
    return path;
}

bool OwnFolder::ReadOwnFile(const QString& path, Rule folderRule, QByteArray& bytes, QString* refusal)
{
    bytes.clear();
    if (refusal)
        refusal->clear();
    const auto [folderPath, name] = SplitPath(path);
    const OwnFolder folder(folderPath, folderRule);
    return openedOrErrno(folder, refusal) &&
           ReadOwnFileAt(folder.Fd(), name, bytes, refusal, MaxOwnFileBytes, nullptr, folder.Path());
}

QString OwnFolder::WhySettingsStoreRefused(const struct stat& st, Rule rule)
{
    if (const QString why = WhyNotOneRegularFile(st); !why.isEmpty())
        return why;
    if (!trustedOwner(st.st_uid))
        return QStringLiteral("is not owned by root or this account");
    if (!nobodyElseWrites(st, rule))
        return QStringLiteral("is writable by its group or others");
    return QString();
}

int OwnFolder::OpenSettingsStore(const QString& path, struct stat& st, QString* why, Rule folderRule)
{
    st = {};
    if (why)
        why->clear();
    OwnFolder folder;
    QString name;
    if (!followOperatorLinks(path, folder, name, why, folderRule))
        return -1;
    const auto refuse = [&](const QString& text) {
        if (why)
            *why = text;
        errno = EPERM;
        return -1;
    };
    // O_NONBLOCK: a FIFO at the name must not hold the reader.
    const int fd = ::openat(folder.Fd(), native(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? refuse(QStringLiteral("is a link that is not the operator's")) : -1;
    if (::fstat(fd, &st) != 0) {
        KeepErrno keep;
        ::close(fd);
        return -1;
    }
    if (const QString refused = WhySettingsStoreRefused(st, folderRule); !refused.isEmpty()) {
        ::close(fd);
        return refuse(refused);
    }
    return fd;
}

bool OwnFolder::WriteFileAt(const QString& path, const QByteArray& bytes, bool sync)
{
    const auto [folderPath, name] = SplitPath(path);
    const OwnFolder folder(folderPath);
    return openedOrErrno(folder) && folder.WriteBytes(name, bytes, sync);
}

bool OwnFolder::RemoveFileAt(const QString& path)
{
    const auto [folderPath, name] = SplitPath(path);
    const OwnFolder folder(folderPath);
    // A folder missing here may stand elsewhere with the file in it (moved
    // away, a mount gone): that is no removal, or the file comes back with
    // its folder and is taken again.
    return openedOrErrno(folder) && folder.Remove(name);
}

bool OwnFolder::CopyOwnFileIn(const QString& folderPath, const QString& from, const QString& to, QString* refusal)
{
    if (refusal)
        refusal->clear();
    if (!oneEntry(from) || !oneEntry(to))
        return false;
    QString line;
    // A refusal is final: no try mends it.
    const bool copied = mdlZLCommon::RetryStep(3, 0.5, [&] {
        const OwnFolder folder(folderPath);
        if (folder.Refused()) {
            line = folder.RefusalLine();
            return true;
        }
        return (folder.IsOpen() && folder.CopyOwnFile(from, to, &line)) || !line.isEmpty();
    });
    if (refusal)
        *refusal = line;
    return copied && line.isEmpty();
}

bool OwnFolder::FlagSet(const QString& path, Rule folderRule, QString* refusal)
{
    if (refusal)
        refusal->clear();
    const auto [folderPath, name] = SplitPath(path);
    const OwnFolder folder(folderPath, folderRule);
    if (!openedOrErrno(folder, refusal))
        return false;
    struct stat st {};
    if (!folder.LookAt(name, st))
        return false;
    if (const QString why = WhyFileRefused(st); !why.isEmpty()) {
        if (refusal)
            *refusal = FileRefusalLine(folder.Path() + name, st, why);
        return false;
    }
    return true;
}

bool OwnFolder::ReadTrustFile(const QString& path, QByteArray& bytes, QString* refusal, OwnFolder* refusedFolder)
{
    bytes.clear();
    if (refusal)
        refusal->clear();
    OwnFolder folder;
    QString name;
    if (!followOperatorLinks(path, folder, name, refusal)) {
        if (refusedFolder && folder.Refused()) {
            KeepErrno keep;
            *refusedFolder = std::move(folder);
        }
        return false;
    }
    return ReadOwnFileAt(folder.Fd(), name, bytes, refusal, MaxOwnFileBytes, nullptr, folder.Path());
}

bool OwnFolder::FollowOperatorLinks(const QString& path, OwnFolder& folder, QString& name, QString* refusal)
{
    return followOperatorLinks(path, folder, name, refusal);
}

bool OwnFolder::Remove(const QString& name) const
{
    if (!oneEntry(name))
        return false;
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return ::unlinkat(fd_, native(name).constData(), 0) == 0 || errno == ENOENT;
}

QStringList OwnFolder::RemoveAbandonedParts(bool olderParts, QStringList* failed) const
{
    QStringList removed;
    for (const QString& name : names(true)) {
        const bool older = olderParts && name.startsWith(QLatin1Char('.')) && name.endsWith(QStringLiteral(".part")) && name.size() > 6;
        if (!older && !mdlZLCommon::IsAbandonedCopy(name))
            continue;
        if (Remove(name))
            removed << name;
        else if (failed)
            *failed << name;
    }
    return removed;
}

bool OwnFolder::placePart(const QString& part, const QString& name) const
{
    if (::renameat(fd_, native(part).constData(), fd_, native(name).constData()) == 0)
        return true;
    KeepErrno keep;
    ::unlinkat(fd_, native(part).constData(), 0);
    return false;
}

bool OwnFolder::copyFd(int in, const QString& name, bool sync) const
{
    return writePart(name, sync, [in](int out) { return CopyAll(in, out); });
}

bool OwnFolder::writePart(const QString& name, bool sync, const std::function<bool(int out)>& fill) const
{
    if (!oneEntry(name))
        return false;
    const QString part = mdlZLCommon::PrivateName(name, "part");
    const int out = ::openat(fd_, native(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (out < 0)
        return false;
    // The mode is set on the descriptor: the umask may have taken bits off,
    // and the copy is what the programs keep, 0640 whatever the source had.
    bool ok = fill(out) && ::fchmod(out, 0640) == 0 && (!sync || ::fsync(out) == 0);
    ok = ::close(out) == 0 && ok;
    if (!ok) {
        KeepErrno keep;
        ::unlinkat(fd_, native(part).constData(), 0);
        return false;
    }
    return placePart(part, name);
}

bool OwnFolder::copyAt(int fromDir, const QByteArray& from, const QString& name, bool sync) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    struct stat st {};
    const int in = openRegular(fromDir, from, st);
    if (in < 0)
        return false;
    const bool ok = copyFd(in, name, sync);
    KeepErrno keep;
    ::close(in);
    return ok;
}

bool OwnFolder::CopyFromPath(const QString& source, const QString& name, bool sync) const
{
    return copyAt(AT_FDCWD, native(source), name, sync);
}

bool OwnFolder::CopyFrom(const OwnFolder& from, const QString& fromName, const QString& name, bool sync) const
{
    if (!oneEntry(fromName))
        return false;
    if (from.fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return copyAt(from.fd_, native(fromName), name, sync);
}

bool OwnFolder::CopyOwnFile(const QString& fromName, const QString& name, QString* refusal, bool sync) const
{
    if (refusal)
        refusal->clear();
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    struct stat st {};
    const int in = OpenOwnFileAt(fd_, fromName, st, refusal, path_);
    if (in < 0)
        return false;
    const bool ok = copyFd(in, name, sync);
    KeepErrno keep;
    ::close(in);
    return ok;
}

namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The file held (st) may be shared by a link: ours, with no other name,
// still the file as read, and standing still: unchanged since and
// untouched for the stand-still interval.
bool linkable(const struct stat& st, const struct stat& taken)
{
    return st.st_uid == ::geteuid() && st.st_nlink == 1 && OutsideFiles::SameLook(st, taken) &&
           OutsideFiles::StandStill::OldEnough(st, QDateTime::currentMSecsSinceEpoch());
}

}  // namespace

bool OwnFolder::linkHeld(const HeldFile& source, const QString& name) const
{
    if (!oneEntry(name))
        return false;
    const int in = source.Fd();
    struct stat st {};
    if (::fstat(in, &st) != 0 || !linkable(st, source.Look()))
        return false;
    // Our own file of one name is closed to others first: the link then
    // gives nobody more than the copy would (0640), and costs no new file. A
    // file with another name is another file too (a program, someone's
    // document): its mode is not ours to change. Another account's file may
    // be opened up again by its owner at any time: it is copied.
    const mode_t mode = st.st_mode & 07777;
    const bool chmodded = mode != 0640;
    if (chmodded && ::fchmod(in, 0640) != 0)
        return false;
    // Linked from the descriptor, so the part is the file looked at and read
    // whatever its name holds by now (a file renamed over it, a link); the
    // kernel refuses a file that has no name left.
    const QByteArray part = native(mdlZLCommon::PrivateName(name, "part"));
    const QByteArray held = "/proc/self/fd/" + QByteArray::number(in);
    bool ok = ::linkat(AT_FDCWD, held.constData(), fd_, part.constData(), AT_SYMLINK_FOLLOW) == 0;
    if (ok) {
        // Two names now, the source's own and the part: a third made since
        // the look would share what we keep (and has seen the mode change),
        // and a source renamed away leaves the part the file's only name
        // but one we do not know.
        struct stat linked {};
        struct stat now {};
        struct stat named {};
        ok = ::fstatat(fd_, part.constData(), &linked, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(linked, st) &&
             ::fstat(in, &now) == 0 && now.st_nlink == 2 &&
             ::lstat(native(source.Path()).constData(), &named) == 0 && sameFile(named, st);
        // rename(2) leaves both names when they already were one file (the
        // same source kept twice): the part goes anyway.
        ok = ok && ::renameat(fd_, part.constData(), fd_, native(name).constData()) == 0;
        KeepErrno keep;
        ::unlinkat(fd_, part.constData(), 0);
    }
    if (!ok && chmodded) {
        KeepErrno keep;
        ::fchmod(in, mode);
    }
    return ok;
}

bool OwnFolder::LinkOrCopyHeld(const HeldFile& source, const QString& name) const
{
    if (fd_ < 0 || !source.IsOpen()) {
        errno = EBADF;
        return false;
    }
    if (linkHeld(source, name))
        return true;
    // Another file system, another owner's file, one with other names or
    // written lately, or a name that meanwhile holds another file: a copy of
    // the bytes read, which are what was queued.
    const QByteArray& bytes = source.Bytes();
    return writePart(name, false, [&bytes](int out) { return WriteAll(out, bytes); });
}

bool OwnFolder::WriteBytes(const QString& name, const QByteArray& bytes, bool sync) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return writePart(name, sync, [&bytes](int out) { return WriteAll(out, bytes); });
}

bool OwnFolder::RewriteInPlace(const QString& name, const QByteArray& bytes) const
{
    if (!oneEntry(name))
        return false;
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    // O_NONBLOCK: a FIFO planted under the name must not hold the open.
    const int fd = ::openat(fd_, native(name).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !WhyFileRefused(st).isEmpty()) {
        errno = EPERM;
        ok = false;
    }
    ok = ok && PwriteAll(fd, bytes.constData(), bytes.size(), 0);
    ok = ok && ::ftruncate(fd, off_t(bytes.size())) == 0;
    KeepErrno keep;
    ::close(fd);
    return ok;
}

bool OwnFolder::moveAt(int fromDir, const QByteArray& from, const QString& name, bool noReplace) const
{
    if (!oneEntry(name))
        return false;
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    const QByteArray to = native(name);
    const int rc = noReplace ? renameNoReplace(fromDir, from.constData(), fd_, to.constData())
                             : ::renameat(fromDir, from.constData(), fd_, to.constData());
    if (rc == 0)
        return true;
    if (errno != EXDEV)
        return false;
    // Across file systems: a whole copy here first, then the source goes.
    struct stat st {};
    if (noReplace && LookAt(name, st)) {
        errno = EEXIST;
        return false;
    }
    if (!copyAt(fromDir, from, name, true))
        return false;
    return ::unlinkat(fromDir, from.constData(), 0) == 0 || errno == ENOENT;
}

bool OwnFolder::MoveFrom(const OwnFolder& from, const QString& fromName, const QString& name, bool noReplace) const
{
    if (!oneEntry(fromName))
        return false;
    if (from.fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return moveAt(from.fd_, native(fromName), name, noReplace);
}

bool OwnFolder::MoveFromPath(const QString& source, const QString& name, bool noReplace) const
{
    return moveAt(AT_FDCWD, native(source), name, noReplace);
}

int OwnFolder::RenameNoReplace(int fromDir, const QString& from, int toDir, const QString& to)
{
    // Beside AT_FDCWD each is a path, as renameat(2) takes it.
    if ((fromDir != AT_FDCWD && !oneEntry(from)) || (toDir != AT_FDCWD && !oneEntry(to)))
        return -1;
    return renameNoReplace(fromDir, native(from).constData(), toDir, native(to).constData());
}

bool OwnFolder::MoveOutTo(const QString& name, const QString& target) const
{
    if (!oneEntry(name))
        return false;
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return renameNoReplace(fd_, native(name).constData(), AT_FDCWD, native(target).constData()) == 0;
}

// ---- Acts on what the rule opened ---------------------------------------------

namespace {

// The line of a file passed over, naming it in folderPath or where dirFd is.
QString lineAt(int dirFd, const QString& folderPath, const QString& name, const struct stat& st, const QString& why)
{
    QString folder = folderPath.isEmpty() ? folderOfFd(dirFd) : folderPath;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return OwnFolder::FileRefusalLine(folder + name, st, why);
}

// What stands at name of dirFd, opened for reading there: never through a
// link, never waiting on a FIFO; a regular file with one name, else -1
// (ELOOP for a link, EPERM with its line for anything else).
int openOneFile(int dirFd, const QString& name, struct stat& st, QString* refusal, const QString& folderPath)
{
    const int fd = ::openat(dirFd, native(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP && refusal) {
            KeepErrno keep;
            struct stat link {};
            if (::fstatat(dirFd, native(name).constData(), &link, AT_SYMLINK_NOFOLLOW) == 0)
                *refusal = lineAt(dirFd, folderPath, name, link, OwnFolder::WhyNotOneRegularFile(link));
        }
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        KeepErrno keep;
        ::close(fd);
        return -1;
    }
    if (const QString why = OwnFolder::WhyNotOneRegularFile(st); !why.isEmpty()) {
        ::close(fd);
        if (refusal)
            *refusal = lineAt(dirFd, folderPath, name, st, why);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// A path through the folder open at dirFd (its magic link), for the calls
// that take only a path (bind, connect): what they reach is the folder as
// opened, whatever stands at its name since.
QByteArray throughFd(int fd, const QByteArray& name = QByteArray())
{
    QByteArray path = "/proc/self/fd/" + QByteArray::number(fd);
    if (!name.isEmpty())
        path += '/' + name;
    return path;
}

bool socketAddress(const QByteArray& path, sockaddr_un& addr)
{
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof addr.sun_path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    return true;
}

}  // namespace

bool OwnFolder::SetModeAt(int dirFd, const QString& name, mode_t mode, QString* refusal, const QString& folderPath)
{
    if (!oneEntry(name))
        return false;
    struct stat st {};
    const int fd = openOneFile(dirFd, name, st, refusal, folderPath);
    if (fd < 0)
        return false;
    const bool set = ::fchmod(fd, mode) == 0;
    KeepErrno keep;
    ::close(fd);
    return set;
}

bool OwnFolder::SetFileMode(const QString& path, mode_t mode, Rule folderRule, QString* refusal)
{
    const auto [folderPath, name] = SplitPath(path);
    const OwnFolder folder(folderPath, folderRule);
    return openedOrErrno(folder, refusal) && SetModeAt(folder.Fd(), name, mode, refusal, folder.Path());
}

int OwnFolder::OpenLockFileAt(int dirFd, const QString& name, bool create, QString* refusal, const QString& folderPath)
{
    if (!oneEntry(name))
        return -1;
    struct stat st {};
    for (int tries = 0; tries < 3; ++tries) {
        const int fd = openOneFile(dirFd, name, st, refusal, folderPath);
        if (fd >= 0 || errno != ENOENT || !create)
            return fd;
        // Made afresh, so a name taken meanwhile (by a link above all) is
        // opened as it stands on the next turn, never written through.
        const int made = FileMaker::CreateAt(dirFd, native(name).constData(), O_RDONLY | O_NONBLOCK, 0640);
        if (made >= 0)
            return made;
        if (errno != EEXIST)
            return -1;
    }
    errno = EAGAIN;
    return -1;
}

bool OwnFolder::ReadHeadAt(int dirFd, const QString& name, qint64 count, QByteArray& bytes)
{
    bytes.clear();
    if (!oneEntry(name))
        return false;
    struct stat st {};
    const int fd = openOneFile(dirFd, name, st, nullptr, QString());
    if (fd < 0)
        return false;
    const bool read = ReadUpTo(fd, bytes, count);
    KeepErrno keep;
    ::close(fd);
    return read;
}

namespace {

// A work folder's name: its stem, "-" and this many of these letters.
constexpr char kWorkLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr qsizetype kWorkLetterCount = 6;

bool isWorkFolderName(const QString& name, const QString& stem)
{
    if (name.size() != stem.size() + 1 + kWorkLetterCount || !name.startsWith(stem) || name[stem.size()] != u'-')
        return false;
    for (qsizetype i = stem.size() + 1; i < name.size(); ++i)
        if (name[i].unicode() > 127 || !std::strchr(kWorkLetters, char(name[i].unicode())))
            return false;
    return true;
}

}  // namespace

QString OwnFolder::MakeWorkFolder(const QString& stem) const
{
    if (!oneEntry(stem))
        return QString();
    if (fd_ < 0) {
        errno = EBADF;
        return QString();
    }
    for (int tries = 0; tries < 100; ++tries) {
        QString name = stem + QLatin1Char('-');
        for (int i = 0; i < kWorkLetterCount; ++i)
            name += QLatin1Char(kWorkLetters[QRandomGenerator::system()->bounded(int(sizeof kWorkLetters) - 1)]);
        const int err = FolderMaker::MakeAt(fd_, native(name).constData(), 0700);
        if (err == 0)
            return name;
        if (err != EEXIST) {
            errno = err;
            return QString();
        }
    }
    errno = EEXIST;
    return QString();
}

namespace {

// The work folder name of parent removed with the files it holds, inside it
// as opened (never through a link at its name); with ownOnly only when what
// was opened is this account's. A missing one counts as removed.
bool removeWorkFolderAt(int parent, const QString& name, bool ownOnly)
{
    const QByteArray n = native(name);
    const int dir = ::openat(parent, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return errno == ENOENT;
    struct stat st {};
    if (ownOnly && (::fstat(dir, &st) != 0 || st.st_uid != ::geteuid())) {
        ::close(dir);
        return false;
    }
    // The run writes only files there; a folder in it is nobody's to empty.
    for (const QString& entry : OwnFolder::EntryNamesAt(dir))
        ::unlinkat(dir, native(entry).constData(), 0);
    ::close(dir);
    return ::unlinkat(parent, n.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace

bool OwnFolder::RemoveWorkFolder(const QString& name) const
{
    if (!oneEntry(name))
        return false;
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return removeWorkFolderAt(fd_, name, false);
}

QStringList OwnFolder::RemoveLeftoverWorkFolders(const QString& stem) const
{
    QStringList removed;
    if (fd_ < 0 || !oneEntry(stem))
        return removed;
    for (const QString& name : EntryNamesAt(fd_))
        if (isWorkFolderName(name, stem) && removeWorkFolderAt(fd_, name, true))
            removed << name;
    return removed;
}

namespace {

// Only a socket of root's or ours at a socket's name is one the family
// left: another account's, a link or a file at the name is nobody's to
// remove. Why it is left, or "" for one to take over.
QString whySocketNameLeft(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("is a link");
    if (!S_ISSOCK(st.st_mode))
        return S_ISFIFO(st.st_mode) ? QStringLiteral("is a FIFO") : QStringLiteral("is no socket");
    return trustedOwner(st.st_uid) ? QString() : notOwnedText();
}

}  // namespace

QString OwnFolder::SocketNameRefusal(int dirFd, const QString& name, const QString& folderPath)
{
    struct stat st {};
    if (!oneEntry(name) || ::fstatat(dirFd, native(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return QString();
    const QString why = whySocketNameLeft(st);
    if (why.isEmpty())
        return QString();
    const QString folder = folderPath.endsWith(QLatin1Char('/')) ? folderPath : folderPath + QLatin1Char('/');
    const QString look = S_ISLNK(st.st_mode) ? QStringLiteral("a link")
                                             : QStringLiteral("mode 0") + QString::number(st.st_mode & 07777, 8);
    return QStringLiteral("Socket %1 - not used: %2 (owner %3, %4; fix: remove it)")
        .arg(why, folder + name, accountOf(st.st_uid), look);
}

int OwnFolder::ListenSocketAt(int dirFd, const QString& name, mode_t mode, int backlog, struct stat* bound,
                              QString* refusal)
{
    if (refusal)
        refusal->clear();
    if (!oneEntry(name))
        return -1;
    const QByteArray n = native(name);
    sockaddr_un addr {};
    if (!socketAddress(throughFd(dirFd, n), addr))
        return -1;
    struct stat st {};
    if (::fstatat(dirFd, n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!whySocketNameLeft(st).isEmpty()) {
            if (refusal)
                *refusal = SocketNameRefusal(dirFd, name, folderOfFd(dirFd));
            errno = EEXIST;
            return -1;
        }
        if (::unlinkat(dirFd, n.constData(), 0) != 0 && errno != ENOENT)
            return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const auto fail = [fd] {
        KeepErrno keep;
        ::close(fd);
        return -1;
    };
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return fail();
    // The umask has taken its bits off: the mode is set on the socket as
    // bound, reached through a descriptor of its own (O_PATH), never
    // through a name looked up again.
    const int at = ::openat(dirFd, n.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (at < 0)
        return fail();
    const bool set = ::fstat(at, &st) == 0 && S_ISSOCK(st.st_mode) && ::chmod(throughFd(at).constData(), mode) == 0;
    {
        KeepErrno keep;
        ::close(at);
    }
    if (!set || ::listen(fd, backlog) != 0)
        return fail();
    if (bound)
        *bound = st;
    return fd;
}

int OwnFolder::ConnectSocketAt(int dirFd, const QString& name)
{
    if (!oneEntry(name))
        return -1;
    const int at = ::openat(dirFd, native(name).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (at < 0)
        return -1;
    struct stat st {};
    int err = ::fstat(at, &st) != 0      ? errno
              : S_ISLNK(st.st_mode)      ? ELOOP
              : !S_ISSOCK(st.st_mode)    ? ENOTSOCK
              : !trustedOwner(st.st_uid) ? EPERM
                                         : 0;
    int fd = -1;
    sockaddr_un addr {};
    if (err == 0 && socketAddress(throughFd(at), addr)) {
        // The socket reached through the descriptor of what was judged.
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            err = errno;
            ::close(fd);
            fd = -1;
        } else if (fd < 0) {
            err = errno;
        }
    } else if (err == 0) {
        err = errno;
    }
    ::close(at);
    errno = err;
    return fd;
}

bool OwnFolder::RemoveSocketAt(int dirFd, const QString& name, dev_t dev, ino_t ino)
{
    if (!oneEntry(name))
        return false;
    const QByteArray n = native(name);
    struct stat st {};
    if (::fstatat(dirFd, n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISSOCK(st.st_mode) || st.st_dev != dev || st.st_ino != ino)
        return true;
    return ::unlinkat(dirFd, n.constData(), 0) == 0 || errno == ENOENT;
}

bool OwnFolder::MayBeShown(const QString& path, QString* refusal)
{
    if (refusal)
        refusal->clear();
    struct stat st {};
    const OwnFolder itself(path, Rule::Family);
    if (itself.IsOpen())
        return true;
    // A folder refused is named as a folder; what is no folder (or a link
    // at the name) is judged as a file below.
    const bool file = itself.Refused() && !itself.RefusedOnTheWay() &&
                      (itself.Why() == QLatin1String("is no folder") || itself.Why() == QLatin1String("is a link"));
    if (!file) {
        openedOrErrno(itself, refusal);
        return false;
    }
    const auto [folderPath, name] = SplitPath(path);
    const OwnFolder folder(folderPath, Rule::Family);
    if (!openedOrErrno(folder, refusal) || !folder.LookAt(name, st))
        return false;
    if (const QString why = WhyFileRefused(st); !why.isEmpty()) {
        if (refusal)
            *refusal = FileRefusalLine(folder.Path() + name, st, why);
        errno = EPERM;
        return false;
    }
    return true;
}

QUrl OwnFolder::ShownFileUrl(const QString& path, QString* refusal)
{
    return MayBeShown(path, refusal) ? QUrl::fromLocalFile(path) : QUrl();
}
