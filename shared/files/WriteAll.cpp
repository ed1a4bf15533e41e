#include "shared/files/WriteAll.h"

#include <cerrno>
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

bool CopyAll(int in, int out)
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
