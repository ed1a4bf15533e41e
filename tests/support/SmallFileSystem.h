// A file system of a few pages mounted at a folder (tmpfs, root's, mode
// 0750) for the life of the object: where a test needs a full disk for one
// folder alone. It needs root and a machine that lets it mount; mounted()
// says whether it is there, and the caller skips otherwise. It is unmounted
// at its end, also when a test fails half-way.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallFileSystem {
public:
    // size as tmpfs takes it ("64k", "1m").
    explicit SmallFileSystem(const QString& at, const char* size = "64k") : at_(QFile::encodeName(at))
    {
        const QByteArray options = QByteArray("size=") + size + ",mode=0750";
        mounted_ = ::mount("tmpfs", at_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    // More room (or less): the same file system, what it holds kept.
    bool resize(const char* size) const
    {
        const QByteArray options = QByteArray("size=") + size;
        return ::mount(nullptr, at_.constData(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (mounted_)
            ::umount2(at_.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return mounted_; }

    // Writes one file until the file system is full; true when it is.
    bool fill() const
    {
        const int fd = ::open(filler().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        ssize_t n = 0;
        while ((n = ::write(fd, block.constData(), size_t(block.size()))) > 0) {
        }
        const bool full = n < 0 && errno == ENOSPC;
        ::close(fd);
        return full;
    }
    // Room again.
    bool empty() const { return ::unlink(filler().constData()) == 0; }

private:
    QByteArray filler() const { return at_ + "/filler"; }
    QByteArray at_;
    bool mounted_ = false;
};
