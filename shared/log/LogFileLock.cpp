// flock locks belong to an open file description, so the lock is taken on
// the descriptor that writes, and a file renamed over the log while an
// append waited is found by comparing the descriptor's inode with the
// name's in the held folder: the append then opens the new file. The
// uncontended append costs one flock and the folder's few stats beyond the
// plain open-write-close.
#include "shared/log/LogFileLock.h"
#include "shared/files/WriteAll.h"
#include "shared/files/FlockWithin.h"
#include "shared/log/HeldLogFolder.h"

#include <QFileInfo>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <set>
#include <utility>

namespace mdlZLErrorLogging {

namespace {

// A trim holds the lock for a read, a write and a rename of one log, well
// under a second for any log size seen; an append never waits longer.
constexpr auto kLockDeadline = std::chrono::seconds(10);

using FileKey = std::pair<dev_t, ino_t>;

// The files this process holds exclusively; the servers append from
// several threads.
std::set<FileKey>& heldHere()
{
    static std::set<FileKey> s;
    return s;
}
std::mutex& heldMutex()
{
    static std::mutex m;
    return m;
}
bool isHeldHere(const FileKey& key)
{
    const std::lock_guard<std::mutex> guard(heldMutex());
    return heldHere().count(key) > 0;
}

bool keyOf(int fd, FileKey& key)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    key = {st.st_dev, st.st_ino};
    return true;
}

enum class Open { Append, Read };

// Opens the log at path inside its folder as the home's rule opened it (see
// HeldLogFolder) and takes the lock on it, reopening when the file was replaced
// while the lock was awaited; -1 when it cannot be opened. Past the deadline
// the descriptor comes back without the lock. The deadline covers all the
// reopenings together: a trimmer that replaces the file again and again
// must not make an append give up its line after a count of lost races.
int openLocked(const QString& path, Open how, int operation)
{
    const QFileInfo info(path);
    const HeldLogFolder folder = HeldLogFolder::Open(info.absolutePath());
    if (!folder.IsOpen())
        return -1;
    const QString name = info.fileName();
    const auto deadline = std::chrono::steady_clock::now() + kLockDeadline;
    for (;;) {
        const int fd = how == Open::Append ? folder.OpenAppend(name) : folder.OpenRead(name);
        if (fd < 0)
            return -1;
        FileKey key;
        if (keyOf(fd, key) && isHeldHere(key))
            return fd;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !mdlZLCommon::FlockWithin(fd, operation, left))
            return fd;
        if (folder.Holds(fd, name))
            return fd;
        ::close(fd);
    }
}

}  // namespace

int OpenLogForAppend(const QString& path) { return openLocked(path, Open::Append, LOCK_SH); }

bool WriteWhole(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    if (WriteAll(fd, bytes, &done))
        return true;
    if (done > 0) {
        // Taken back only while our bytes are still the file's last: a
        // writer that appended meanwhile keeps its line.
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        struct stat now {};
        if (end >= off_t(done) && ::fstat(fd, &now) == 0 && now.st_size == end && ::ftruncate(fd, end - done) != 0)
            return false;
    }
    return false;
}

bool AppendToLogFile(const QString& path, const QByteArray& bytes)
{
    const int fd = OpenLogForAppend(path);
    if (fd < 0)
        return false;
    const bool whole = WriteWhole(fd, bytes);
    ::close(fd);
    return whole;
}

LogFileExclusive::LogFileExclusive(const QString& path)
{
    fd_ = openLocked(path, Open::Read, LOCK_EX);
    FileKey key;
    if (fd_ >= 0 && keyOf(fd_, key)) {
        const std::lock_guard<std::mutex> guard(heldMutex());
        heldHere().insert(key);
    }
}

LogFileExclusive::~LogFileExclusive()
{
    if (fd_ < 0)
        return;
    FileKey key;
    if (keyOf(fd_, key)) {
        const std::lock_guard<std::mutex> guard(heldMutex());
        heldHere().erase(key);
    }
    ::close(fd_);
}

}  // namespace mdlZLErrorLogging
