#include "shared/files/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

bool WriteAll(int fd, const char* data, qsizetype size, qsizetype* written)
{
    qsizetype done = 0;
    bool ok = true;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing would otherwise be retried forever.
            if (n == 0)
                errno = EIO;
            ok = false;
            break;
        }
        done += n;
    }
    if (written)
        *written = done;
    return ok;
}

bool WriteAll(int fd, const QByteArray& data, qsizetype* written)
{
    return WriteAll(fd, data.constData(), data.size(), written);
}

bool PwriteAll(int fd, const char* data, qsizetype size, long long at)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= n;
        at += n;
    }
    return true;
}

bool ReadUpTo(int fd, QByteArray& bytes, qint64 limit)
{
    bytes.clear();
    char buf[65536];
    while (bytes.size() < limit) {
        const qint64 want = qMin<qint64>(qint64(sizeof buf), limit - bytes.size());
        const ssize_t n = ::read(fd, buf, size_t(want));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        bytes.append(buf, qsizetype(n));
    }
    return true;
}

qint64 RoomOn(int fd)
{
    struct statvfs v {};
    if (::fstatvfs(fd, &v) != 0 || v.f_blocks == 0 || v.f_frsize == 0)
        return -1;
    // Root may write into the blocks a file system keeps back for it.
    const unsigned long long blocks = ::geteuid() == 0 ? v.f_bfree : v.f_bavail;
    const unsigned long long most = static_cast<unsigned long long>(std::numeric_limits<qint64>::max()) / v.f_frsize;
    return blocks >= most ? std::numeric_limits<qint64>::max() : qint64(blocks * v.f_frsize);
}

namespace {

bool regular(int fd, struct stat& st) { return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode); }


// Bytes [from, to) of in written at the same offsets of out, moved by
// shift; reached says where in ended (before to when it was cut short).
bool copyRange(int in, int out, off_t from, off_t to, off_t shift, off_t& reached)
{
    char buf[65536];
    reached = from;
    while (reached < to) {
        const ssize_t n = ::pread(in, buf, size_t(std::min<off_t>(off_t(sizeof buf), to - reached)), reached);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!PwriteAll(out, buf, n, reached + shift))
            return false;
        reached += n;
    }
    return true;
}

bool copyThrough(int in, int out)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || !WriteAll(out, buf, n))
            return false;
    }
}

// A regular file copied from its offset on as it stood when the copy
// began: only its data is written, so what it holds as holes (a sparse
// file of a few blocks and gigabytes of length) stays holes in the copy,
// whose length is set at the end. A file cut short meanwhile ends the copy
// where it ended. Both offsets are left at the copy's end.
bool copyData(int in, int out, const struct stat& st)
{
    const off_t start = ::lseek(in, 0, SEEK_CUR);
    const off_t outStart = ::lseek(out, 0, SEEK_CUR);
    if (start < 0 || outStart < 0)
        return false;
    off_t end = std::max<off_t>(st.st_size, start);
    for (off_t at = start; at < end;) {
        const off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break;  // holes to the end
        // A file system that cannot tell its holes is read through.
        if (data < 0 && errno == EINVAL && at == start)
            return ::lseek(in, start, SEEK_SET) >= 0 && copyThrough(in, out);
        if (data < 0)
            return false;
        if (data >= end)
            break;
        const off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            return false;
        const off_t until = std::min(hole, end);
        off_t reached = data;
        if (!copyRange(in, out, data, until, outStart - start, reached))
            return false;
        if (reached < until) {
            end = reached;
            break;
        }
        at = until;
    }
    const off_t length = outStart + (end - start);
    return ::ftruncate(out, length) == 0 && ::lseek(out, length, SEEK_SET) >= 0 && ::lseek(in, end, SEEK_SET) >= 0;
}

}  // namespace

bool CopyFits(int in, int out)
{
    struct stat st {};
    if (!regular(in, st))
        return true;
    const qint64 room = RoomOn(out);
    return room < 0 || qint64(st.st_blocks) * 512 <= room;
}

bool CopyAll(int in, int out)
{
    struct stat from {};
    struct stat to {};
    // A regular file of no length may be a kernel's file that holds what it
    // is read for (/proc, /sys): read through, as any other descriptor.
    if (!regular(in, from) || !regular(out, to) || from.st_size == 0)
        return copyThrough(in, out);
    // A copy that cannot fit is not begun: it would fill the disk for
    // everyone else before it failed.
    if (!CopyFits(in, out)) {
        errno = ENOSPC;
        return false;
    }
    return copyData(in, out, from);
}
