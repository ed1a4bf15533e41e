#include "shared/files/OutsideFiles.h"

#include "shared/files/mdlZLCommonFiles.h"
#include "shared/files/OneEntry.h"
#include "shared/files/OpenedText.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/WriteAll.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace OutsideFiles {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

qint64 mtimeNs(const struct stat& st) { return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

void waitRunning(qint64 ms)
{
    // The program's windows and sockets go on while a reader waits.
    QEventLoop loop;
    QTimer::singleShot(int(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Moves from (a path, or a name of fromDir) into toDir as name, or name
// ".1", ".2" ... when taken; the name used, or empty with err set.
QString placeUnder(int fromDir, const QString& from, int toDir, const QString& name, int& err)
{
    for (int n = 0; n < 10000; ++n) {
        const QString candidate = n ? name + QLatin1Char('.') + QString::number(n) : name;
        if (OwnFolder::RenameNoReplace(fromDir, from, toDir, candidate) == 0)
            return candidate;
        if ((err = errno) != EEXIST)
            break;
    }
    return QString();
}

QString failed(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return QString();
}

QString errorText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

}  // namespace

bool LookAt(const QString& path, struct stat& st) { return ::lstat(native(path).constData(), &st) == 0; }

bool WritableByGroupOrOthers(const struct stat& st)
{
    return S_ISLNK(st.st_mode) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

Refusal CheckFile(const struct stat& file, const struct stat& folder)
{
    if (!S_ISREG(file.st_mode))
        return Refusal::NotRegular;
    if (WritableByGroupOrOthers(file))
        return Refusal::GroupOrOthers;
    // Whoever may write the folder writes as its owner (or as this program's
    // own user): a file of a third account was put there by someone else.
    if (file.st_uid != folder.st_uid && file.st_uid != ::geteuid())
        return Refusal::ForeignOwner;
    return Refusal::None;
}

void ForCandidates(const QString& folder, const QString& pattern, bool owners, const Candidate& take,
                   const std::function<void(const QString& path, Refusal why)>& refused)
{
    const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(pattern),
                                   QRegularExpression::CaseInsensitiveOption);
    struct stat folderSt {};
    if (!LookAt(folder, folderSt))
        return;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::System, QDir::Name)) {
        if (name.startsWith(QLatin1Char('.')) || !match.match(name).hasMatch())
            continue;
        const QString path = dir.filePath(name);
        struct stat st {};
        if (!LookAt(path, st))
            continue;
        const Refusal why = owners ? CheckFile(st, folderSt) : S_ISREG(st.st_mode) ? Refusal::None : Refusal::NotRegular;
        if (why == Refusal::None)
            take(path, name, st);
        else if (why != Refusal::NotRegular && refused)
            refused(path, why);
    }
}

namespace {

// Whether the descriptor entry of /proc/<pid>/fd/ named fd is open for
// writing: the access mode of its "flags:" line in fdinfo.
bool openForWriting(int pidDir, const char* fd)
{
    const QByteArray info = QByteArray("fdinfo/") + fd;
    const int in = ::openat(pidDir, info.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    char text[512] = {};
    const ssize_t got = ::read(in, text, sizeof text - 1);
    ::close(in);
    if (got <= 0)
        return false;
    const char* flags = std::strstr(text, "flags:");
    if (!flags)
        return false;
    const unsigned long mode = std::strtoul(flags + 6, nullptr, 8);
    return (mode & O_ACCMODE) != O_RDONLY;
}

using FileKey = QPair<quint64, quint64>;  // device, inode

FileKey keyOf(const struct stat& st) { return {quint64(st.st_dev), quint64(st.st_ino)}; }

// Marks in held the files of wanted (key -> their indexes) that the process
// whose /proc folder is pidDir holds open for writing; left counts those not
// yet marked. A process of another account shows no descriptors unless this
// program runs as root; one gone meanwhile shows none.
void markHeldBy(int pidDir, const QHash<FileKey, QList<int>>& wanted, QList<bool>& held, qsizetype& left)
{
    const int fdDir = ::openat(pidDir, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* fds = fdDir >= 0 ? ::fdopendir(fdDir) : nullptr;
    if (!fds) {
        if (fdDir >= 0)
            ::close(fdDir);
        return;
    }
    while (left > 0) {
        const dirent* e = ::readdir(fds);
        if (!e)
            break;
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        struct stat st {};
        // Followed: the entry is the kernel's link to what the descriptor is.
        if (::fstatat(::dirfd(fds), e->d_name, &st, 0) != 0)
            continue;
        const auto it = wanted.constFind(keyOf(st));
        if (it == wanted.cend() || !openForWriting(pidDir, e->d_name))
            continue;
        for (const int i : *it)
            if (!held[i]) {
                held[i] = true;
                --left;
            }
    }
    ::closedir(fds);
}

}  // namespace

bool HeldOpenForWriting(const struct stat& st) { return HeldOpenForWriting(QList<struct stat>{st}).value(0); }

QList<bool> HeldOpenForWriting(const QList<struct stat>& files)
{
    QList<bool> held(files.size(), false);
    QHash<FileKey, QList<int>> wanted;
    for (qsizetype i = 0; i < files.size(); ++i)
        wanted[keyOf(files[i])].append(int(i));
    qsizetype left = files.size();
    DIR* proc = left > 0 ? ::opendir("/proc") : nullptr;
    if (!proc)
        return held;
    while (left > 0) {
        const dirent* e = ::readdir(proc);
        if (!e)
            break;
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        const int pidDir = ::openat(::dirfd(proc), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (pidDir < 0)
            continue;
        markHeldBy(pidDir, wanted, held, left);
        ::close(pidDir);
    }
    ::closedir(proc);
    return held;
}

bool Locked(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool locked = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && mdlZLCommon::DescriptorInUse(fd);
    ::close(fd);
    return locked;
}

bool WritersVisible(const struct stat& st) { return ::geteuid() == 0 || st.st_uid == ::geteuid(); }

bool SameLook(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

StandStill::StandStill() { SetClock({}, {}); }

void StandStill::SetClock(Clock clock, Wait wait)
{
    clock_ = clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); });
    wait_ = wait ? std::move(wait) : Wait(waitRunning);
}

bool StandStill::OldEnough(const struct stat& st, qint64 nowMs) { return mtimeNs(st) <= (nowMs - StillMs) * 1000000; }

bool StandStill::Whole(const QString& path, const struct stat& st)
{
    const qint64 now = clock_();
    const qint64 size = qint64(st.st_size), mtime = mtimeNs(st);
    Look& look = looks_[path];
    if (look.lastMs == 0 || look.size != size || look.mtimeNs != mtime) {
        look = {size, mtime, now, now};
        return false;
    }
    look.lastMs = now;
    // A time ahead of the clock counts as young: the file waits until the
    // clock has passed it by the whole interval.
    if (now - look.firstMs < StillMs || !OldEnough(st, now))
        return false;
    // Still, but a writer that holds the file open may only be pausing
    // between its rows: the file is whole once it lets go of it.
    return !HeldOpenForWriting(st);
}

void StandStill::WaitForSecondLooks()
{
    const qint64 now = clock_();
    qint64 due = 0;
    for (const Look& look : std::as_const(looks_)) {
        due = std::max(due, look.firstMs + StillMs);
        // The clock counts whole milliseconds: the part of one the file's
        // time holds is waited out too. A time ahead of the clock (a file
        // just written, another machine's) is waited for only so long: it
        // may be hours off.
        const qint64 mtimeMs = (look.mtimeNs + 999999) / 1000000;
        due = std::max(due, std::min(mtimeMs + StillMs, now + 2 * StillMs));
    }
    // A timer may end a little early: the clock decides when it is over,
    // unless it was stepped back meanwhile; then the steady clock does.
    QDeadlineTimer bound(std::max<qint64>(due - now, 0), Qt::PreciseTimer);
    for (qint64 at = now; at < due && !bound.hasExpired(); at = clock_())
        wait_(std::min(due - at, std::max<qint64>(bound.remainingTime(), 1)));
}

void StandStill::ForgetUnseenSince(qint64 since)
{
    for (auto it = looks_.begin(); it != looks_.end();)
        it = it->lastMs < since ? looks_.erase(it) : std::next(it);
}

QString SetAside(const QString& file, const QString& folder, const QString& name, QString* why)
{
    const QString base = (folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder) + QStringLiteral("/bad");
    // Walked without following a link but the operator's own (see
    // OwnFolder), and the move made relative to what was opened: a "bad"
    // swapped for a link meanwhile is not used either.
    const OwnFolder bad(base, OwnFolder::Rule::Trusted, 0750);
    if (!bad.IsOpen())
        return failed(why, bad.Missing() ? bad.Why() : QStringLiteral("bad ") + bad.Why());
    int err = 0;
    const QString placed = placeUnder(AT_FDCWD, file, bad.Fd(), name, err);
    if (placed.isEmpty())
        return failed(why, errorText(err));
    return base + QLatin1Char('/') + placed;
}

QString RenameAside(const QString& file, const QString& target, QString* why)
{
    const QFileInfo t(target);
    // The folder is the operator's own setting: it is followed.
    const int dir = ::open(native(t.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return failed(why, errorText(errno));
    int err = 0;
    const QString placed = placeUnder(AT_FDCWD, file, dir, t.fileName(), err);
    ::close(dir);
    if (placed.isEmpty())
        return failed(why, errorText(err));
    return t.absolutePath() + QLatin1Char('/') + placed;
}

QString RenameAsideIn(int dir, const QString& name, const QString& target, QString* why)
{
    int err = 0;
    const QString placed = placeUnder(dir, name, dir, target, err);
    if (placed.isEmpty())
        return failed(why, errorText(err));
    return placed;
}

int CreateNew(const QString& path, mode_t mode)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool PlaceNoReplace(const QString& from, const QString& to)
{
    // A peer's share (NFS, CIFS) may lack RENAME_NOREPLACE: the one rename
    // that never replaces falls back on a look there.
    return OwnFolder::RenameNoReplace(AT_FDCWD, from, AT_FDCWD, to) == 0;
}

bool Remove(const QString& path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

QStringList EntryNames(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
}

bool ReadWhole(const QString& path, QByteArray& bytes, bool waitUnlocked)
{
    return mdlZLCommon::ReadFileBytes(path, bytes, waitUnlocked);
}

bool OpenWhenFree(QFile& f, const QString& path, bool waitUnlocked)
{
    return mdlZLCommon::OpenRegularWhenFree(f, path, waitUnlocked);
}

bool ReadWholeText(const QString& path, QString& text, bool waitUnlocked)
{
    return mdlZLCommon::ReadRegularFile(path, text, waitUnlocked);
}

namespace {

// The walk of OpenResolved: from "/", each level opened inside the one
// before without following a link; the last one for reading (a file) or
// as a folder.
int openAlong(const QString& resolvedPath, bool folder)
{
    const bool absolute = resolvedPath.startsWith(QLatin1Char('/'));
    QList<QByteArray> levels = native(resolvedPath).split('/');
    if (absolute)
        levels.removeFirst();
    if (folder && !levels.isEmpty() && levels.last().isEmpty())
        levels.removeLast();  // a folder's closing "/", or the working folder itself
    int at = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (qsizetype i = 0; at >= 0 && i < levels.size(); ++i) {
        const QByteArray& level = levels[i];
        if (level.isEmpty() || level == "." || level == "..") {
            ::close(at);
            errno = EINVAL;
            return -1;
        }
        const bool file = !folder && i + 1 == levels.size();
        const int next = ::openat(at, level.constData(),
                                  file ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC
                                       : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int err = errno;
        ::close(at);
        errno = err;
        at = next;
    }
    return at;
}

}  // namespace

int OpenResolved(const QString& resolvedPath)
{
    if (resolvedPath.endsWith(QLatin1Char('/'))) {
        errno = EINVAL;
        return -1;
    }
    const int fd = openAlong(resolvedPath, false);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int OpenResolvedFolder(const QString& resolvedPath) { return openAlong(resolvedPath, true); }

QString ThroughFolder(int dir, const QString& name)
{
    return QStringLiteral("/proc/self/fd/%1/").arg(dir) + name;
}

bool CopyOpenedTo(int fd, const QString& to) { return mdlZLCommon::CopyOpenedFile(fd, to); }

bool CopyRetry(const QString& from, const QString& to, int tries, double pause)
{
    return mdlZLCommon::CopyFileRetry(from, to, tries, pause);
}

bool RemoveRetry(const QString& path)
{
    return mdlZLCommon::RetryStep(3, 0.5, [&] { return Remove(path); });
}

bool WriteWhole(const QString& path, const QByteArray& bytes, bool sync, QString* reason)
{
    const QFileInfo target(path);
    static quint32 counter = 0;
    const QString part = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                         QStringLiteral(".%1-%2.part").arg(::getpid()).arg(++counter);
    const auto failed = [&](int err) {
        ::unlink(QFile::encodeName(part).constData());
        if (reason)
            *reason = part + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
        errno = err;
        return false;
    };
    const int fd = CreateNew(part, 0666);
    if (fd < 0) {
        const int err = errno;
        if (reason)
            *reason = part + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
        return false;
    }
    if (!WriteAll(fd, bytes) || (sync && ::fsync(fd) != 0)) {
        const int err = errno;
        ::close(fd);
        return failed(err);
    }
    if (::close(fd) != 0)
        return failed(errno);
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0)
        return failed(errno);
    return true;
}

int OpenFolder(const QString& folder)
{
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool AddOwnerWrite(const QString& folder, const QString& name)
{
    const int dir = OpenFolder(folder);
    if (dir < 0)
        return false;
    const bool ok = AddOwnerWriteAt(dir, name);
    const int err = errno;
    ::close(dir);
    errno = err;
    return ok;
}

bool AddOwnerWriteAt(int dir, const QString& name)
{
    const int fd = ::openat(dir, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        ok = false;
    }
    ok = ok && ::fchmod(fd, (st.st_mode & 07777) | S_IWUSR) == 0;
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

QList<QFileInfo> ListFolder(const QString& folder, const QString& pattern, bool hidden)
{
    QDir dir(folder);
    dir.setNameFilters({pattern});
    // System: a link whose target is missing is still a link to report.
    dir.setFilter(QDir::Files | QDir::System | QDir::NoDotAndDotDot | (hidden ? QDir::Hidden : QDir::Filters()));
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    return dir.entryInfoList();
}

namespace {

bool oneEntry(const QString& name) { return OneEntry(name); }

// Keeps errno across the clean-up of a failed step.
struct KeepErrno {
    int saved = errno;
    ~KeepErrno() { errno = saved; }
};

// name of dir opened for reading as a regular file, never through a link
// nor waiting on a FIFO; -1 with errno set otherwise.
int openRegularAt(int dir, const QString& name, struct stat& st)
{
    if (!oneEntry(name))
        return -1;
    const int fd = ::openat(dir, native(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const bool statted = ::fstat(fd, &st) == 0;
    if (statted && S_ISREG(st.st_mode))
        return fd;
    const int err = statted ? EINVAL : errno;
    ::close(fd);
    errno = err;
    return -1;
}

}  // namespace

QList<Entry> ListFolderAt(int dir, const QString& pattern, bool hidden)
{
    const QString filter = pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern;
    const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(filter),
                                   QRegularExpression::CaseInsensitiveOption);
    QList<Entry> entries;
    for (const QString& name : OwnFolder::EntryNamesAt(dir)) {
        if ((!hidden && name.startsWith(QLatin1Char('.'))) || !match.match(name).hasMatch())
            continue;
        Entry e{name, {}};
        if (LookAtIn(dir, name, e.st) && !S_ISDIR(e.st.st_mode))
            entries.append(e);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return entries;
}

bool LookAtIn(int dir, const QString& name, struct stat& st)
{
    return oneEntry(name) && ::fstatat(dir, native(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool OpenWhenFreeAt(QFile& f, int dir, const QString& name, bool waitUnlocked)
{
    struct stat st {};
    const int fd = openRegularAt(dir, name, st);
    if (fd < 0)
        return false;
    if (waitUnlocked)
        mdlZLCommon::WaitWhileInUse(fd);
    // Back to blocking reads, as any regular file reads.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool ReadWholeTextAt(int dir, const QString& name, QString& text, bool waitUnlocked)
{
    text.clear();
    QFile f;
    return OpenWhenFreeAt(f, dir, name, waitUnlocked) && ReadOpenedText(f, text);
}

bool LockedAt(int dir, const QString& name)
{
    struct stat st {};
    const int fd = openRegularAt(dir, name, st);
    if (fd < 0)
        return false;
    const bool locked = mdlZLCommon::DescriptorInUse(fd);
    ::close(fd);
    return locked;
}

bool RemoveAt(int dir, const QString& name)
{
    return oneEntry(name) && (::unlinkat(dir, native(name).constData(), 0) == 0 || errno == ENOENT);
}

bool RemoveRetryAt(int dir, const QString& name)
{
    return mdlZLCommon::RetryStep(3, 0.5, [&] { return RemoveAt(dir, name); });
}

MoveEnd MoveNoReplaceAt(int fromDir, const QString& from, int toDir, const QString& to, mode_t copyMode)
{
    if (!oneEntry(from) || !oneEntry(to))
        return MoveEnd::Failed;
    if (OwnFolder::RenameNoReplace(fromDir, from, toDir, to) == 0)
        return MoveEnd::Moved;
    if (errno != EXDEV)
        return MoveEnd::Failed;
    // Another file system: a whole copy beside the target, of the file as
    // opened here, renamed into place; then the source goes.
    struct stat st {};
    const int in = openRegularAt(fromDir, from, st);
    if (in < 0)
        return MoveEnd::Failed;
    const QString part = mdlZLCommon::PrivateName(to, "part");
    const QByteArray partName = native(part);
    const int out = ::openat(toDir, partName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, copyMode);
    if (out < 0) {
        KeepErrno keep;
        ::close(in);
        return MoveEnd::Failed;
    }
    bool ok = CopyAll(in, out) && ::fchmod(out, copyMode) == 0 && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    {
        KeepErrno keep;
        ::close(in);
    }
    ok = ok && OwnFolder::RenameNoReplace(toDir, part, toDir, to) == 0;
    if (!ok) {
        KeepErrno keep;
        ::unlinkat(toDir, partName.constData(), 0);
        return MoveEnd::Failed;
    }
    return RemoveAt(fromDir, from) ? MoveEnd::Moved : MoveEnd::SourceStays;
}

}  // namespace OutsideFiles
