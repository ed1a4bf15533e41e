#include "servers/cgi/zlcgi/UniqueCounter.h"
#include "shared/files/FlockWithin.h"
#include "shared/files/WebFolders.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kCounterReadWrite = 1003;
constexpr int kCounterCreate = 1004;

// The open of step 1: a missing file is created (exclusively, so two first
// runs do not both start a file) and opened again.
int OpenCounter(const QByteArray& path, int& error)
{
    for (;;) {
        const int fd = WebFolders::Open(path, O_RDWR);
        if (fd >= 0)
            return fd;
        if (errno != ENOENT) {
            error = errno;
            return -1;
        }
        const int created = WebFolders::Create(path, O_RDWR);
        if (created >= 0)
            ::close(created);
        else if (errno != EEXIST) {
            error = kCounterCreate;
            return -1;
        }
    }
}

// Linux has no share modes: the copies queue on flock instead, at most for
// lockWaitMs, so a hung holder cannot block every later request for ever.
bool LockCounter(int fd, int lockWaitMs)
{
    return mdlZLCommon::FlockWithin(fd, LOCK_EX, std::chrono::milliseconds(lockWaitMs));
}

bool ReadNumber(int fd, long& n)
{
    char buf[64];
    const ssize_t got = ::pread(fd, buf, sizeof buf - 1, 0);
    if (got < 0)
        return false;
    n = 0;
    for (ssize_t i = 0; i < got && buf[i] >= '0' && buf[i] <= '9'; ++i)
        n = (n * 10 + (buf[i] - '0')) % 1000000000L;
    return true;
}

bool WriteNumber(int fd, long stored)
{
    char buf[32];
    const int len = std::snprintf(buf, sizeof buf, "%05ld\r\n", stored);
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, buf, size_t(len), 0) == len;
}

}  // namespace

UniqueNumber NextUniqueNumber(const QByteArray& counterPath, int lockWaitMs)
{
    UniqueNumber result;
    const int fd = OpenCounter(counterPath, result.error);
    if (fd < 0)
        return result;
    long n = 0;
    if (!LockCounter(fd, lockWaitMs) || !ReadNumber(fd, n) || !WriteNumber(fd, (n + 1) % 100000)) {
        ::close(fd);
        result.error = kCounterReadWrite;
        return result;
    }
    ::close(fd);  // releases the lock
    result.number = n + 1;
    return result;
}
