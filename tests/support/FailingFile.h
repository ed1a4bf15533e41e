// A file that stands where the family looks and cannot be read, as a file
// on a failing disk: a FUSE file system of one regular file (root's, mode
// 0640, one name) mounted over a file of the test's for the life of the
// object, served by a thread of the test. Its open fails with EIO
// (Fails::Open), or its reads give the bytes given and then fail with EIO
// (Fails::Read, with no bytes: the first read fails). Reads go straight to
// the server (direct I/O), so what a reader gets does not hang on the page
// cache. It needs root and a machine that lets it mount FUSE; mounted()
// says whether it is there, and the caller skips otherwise. It is unmounted
// at its end, also when a test fails half-way.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

class FailingFile {
public:
    enum class Fails { Open, Read };

    FailingFile(const QString& at, QByteArray bytes, Fails fails = Fails::Read)
        : at_(QFile::encodeName(at)), bytes_(std::move(bytes)), fails_(fails)
    {
        // The mount point: a file of its own at the name.
        const int made = ::open(at_.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0640);
        if (made >= 0)
            ::close(made);
        fuse_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        if (made < 0 || fuse_ < 0 || stop_ < 0)
            return;
        const QByteArray options =
            "fd=" + QByteArray::number(fuse_) + ",rootmode=100640,user_id=0,group_id=0,default_permissions";
        if (::mount("zltest", at_.constData(), "fuse", MS_NOSUID | MS_NODEV, options.constData()) != 0)
            return;
        mounted_ = true;
        server_ = std::thread([this] { serve(); });
    }
    ~FailingFile()
    {
        if (mounted_)
            ::umount2(at_.constData(), MNT_DETACH);
        if (server_.joinable()) {
            const uint64_t one = 1;
            (void)!::write(stop_, &one, sizeof one);
            server_.join();
        }
        if (fuse_ >= 0)
            ::close(fuse_);
        if (stop_ >= 0)
            ::close(stop_);
    }
    FailingFile(const FailingFile&) = delete;
    FailingFile& operator=(const FailingFile&) = delete;
    bool mounted() const { return mounted_; }
    // The reads that failed so far (a reader that never came gave none).
    int failedReads() const { return failedReads_; }

private:
    void serve()
    {
        std::vector<char> buf(1 << 18);
        for (;;) {
            pollfd fds[2] = {{fuse_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents)
                return;
            const ssize_t n = ::read(fuse_, buf.data(), buf.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT))
                continue;
            if (n < ssize_t(sizeof(fuse_in_header)))
                return;  // unmounted
            fuse_in_header in;
            std::memcpy(&in, buf.data(), sizeof in);
            answer(in, buf.data() + sizeof in);
        }
    }
    void reply(const fuse_in_header& in, int error, const void* data = nullptr, size_t size = 0)
    {
        std::vector<char> out(sizeof(fuse_out_header) + size);
        fuse_out_header head{uint32_t(out.size()), -error, in.unique};
        std::memcpy(out.data(), &head, sizeof head);
        if (size)
            std::memcpy(out.data() + sizeof head, data, size);
        (void)!::write(fuse_, out.data(), out.size());
    }
    void answer(const fuse_in_header& in, const char* arg)
    {
        switch (in.opcode) {
        case FUSE_INIT: {
            fuse_init_in init;
            std::memcpy(&init, arg, sizeof init);
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = init.minor < FUSE_KERNEL_MINOR_VERSION ? init.minor : FUSE_KERNEL_MINOR_VERSION;
            out.max_readahead = init.max_readahead;
            out.max_background = 4;
            out.congestion_threshold = 3;
            out.max_write = 4096;
            out.time_gran = 1;
            reply(in, 0, &out, sizeof out);
            return;
        }
        case FUSE_GETATTR: {
            fuse_attr_out out{};
            out.attr.ino = 1;
            out.attr.size = uint64_t(bytes_.size()) + 4096;  // more than can be read
            out.attr.blocks = 16;
            out.attr.mode = S_IFREG | 0640;
            out.attr.nlink = 1;
            out.attr.blksize = 4096;
            reply(in, 0, &out, sizeof out);
            return;
        }
        case FUSE_OPEN: {
            if (fails_ == Fails::Open) {
                reply(in, EIO);
                return;
            }
            fuse_open_out out{};
            out.fh = 1;
            out.open_flags = FOPEN_DIRECT_IO;
            reply(in, 0, &out, sizeof out);
            return;
        }
        case FUSE_READ: {
            fuse_read_in read;
            std::memcpy(&read, arg, sizeof read);
            if (read.offset >= uint64_t(bytes_.size())) {
                ++failedReads_;
                reply(in, EIO);
                return;
            }
            const size_t left = size_t(bytes_.size()) - size_t(read.offset);
            reply(in, 0, bytes_.constData() + read.offset, read.size < left ? read.size : left);
            return;
        }
        case FUSE_FLUSH:
        case FUSE_RELEASE:
            reply(in, 0);
            return;
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            return;  // no answer is awaited
        default:
            reply(in, ENOSYS);
            return;
        }
    }

    QByteArray at_;
    QByteArray bytes_;
    Fails fails_;
    int fuse_ = -1;
    int stop_ = -1;
    bool mounted_ = false;
    std::atomic<int> failedReads_{0};
    std::thread server_;
};
