#include "shared/files/OutsideFiles.h"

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
#include <cstring>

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

// Moves from into the folder dir as to, never over a file there: the
// no-replace rename where the file system has it, else a test first.
int moveNoReplace(const QByteArray& from, int dir, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), dir, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return -1;
    struct stat st {};
    if (::fstatat(dir, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(AT_FDCWD, from.constData(), dir, to.constData());
}

// Moves from into dir as name, or name ".1", ".2" ... when taken; the name
// used, or empty with err set.
QString placeUnder(const QByteArray& from, int dir, const QString& name, int& err)
{
    for (int n = 0; n < 10000; ++n) {
        const QString candidate = n ? name + QLatin1Char('.') + QString::number(n) : name;
        if (moveNoReplace(from, dir, native(candidate)) == 0)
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

bool FolderWritableByGroupOrOthers(const QString& folder)
{
    struct stat st {};
    return ::stat(native(folder).constData(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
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

StandStill::StandStill() { SetClock({}, {}); }

void StandStill::SetClock(Clock clock, Wait wait)
{
    clock_ = clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); });
    wait_ = wait ? std::move(wait) : Wait(waitRunning);
}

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
    // A time ahead of the clock (another machine's) counts as young: the
    // file waits until the clock has passed it by the whole interval.
    return now - look.firstMs >= StillMs && mtime <= (now - StillMs) * 1000000;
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
    if (::mkdir(native(base).constData(), 0750) != 0 && errno != EEXIST)
        return failed(why, errorText(errno));
    // Opened without following a link, and the move made relative to what
    // was opened: a "bad" swapped for a link meanwhile is not used either.
    const int dir = ::open(native(base).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return failed(why, errno == ELOOP || errno == ENOTDIR ? QStringLiteral("bad is a link or no folder")
                                                              : errorText(errno));
    int err = 0;
    const QString placed = placeUnder(native(file), dir, name, err);
    ::close(dir);
    if (placed.isEmpty())
        return failed(why, errorText(err));
    return base + QLatin1Char('/') + placed;
}

QString RenameAside(const QString& file, const QString& target, QString* why)
{
    const QFileInfo t(target);
    const int dir = ::open(native(t.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return failed(why, errorText(errno));
    int err = 0;
    const QString placed = placeUnder(native(file), dir, t.fileName(), err);
    ::close(dir);
    if (placed.isEmpty())
        return failed(why, errorText(err));
    return t.absolutePath() + QLatin1Char('/') + placed;
}

bool CopyWhole(const QString& source, const QString& target)
{
    const QFileInfo t(target);
    const QByteArray part = native(t.absolutePath() + QStringLiteral("/.") + t.fileName() + QStringLiteral(".part"));
    const int in = ::open(native(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    // A stale part (a copy cut short) or whatever was planted under its name
    // goes; the new one is made afresh, so a link put there in between makes
    // the open fail instead of writing where it points.
    if (::unlink(part.constData()) != 0 && errno != ENOENT) {
        ::close(in);
        return false;
    }
    const int out = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = CopyAll(in, out) && ::fchmod(out, 0640) == 0 && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    ok = ok && ::rename(part.constData(), native(target).constData()) == 0;
    if (!ok)
        ::unlink(part.constData());
    return ok;
}

}  // namespace OutsideFiles
