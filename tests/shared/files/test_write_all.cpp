// The one write-until-done loop: a buffer far larger than a pipe holds goes
// through writes that a small reader and its signals cut short, and a write
// that cannot go on is a failure with its errno, never a success.
#include "support/ZlTest.h"

#include "shared/files/WriteAll.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

class WriteAllTest : public ZlTest {};

void onSignal(int) {}

QByteArray pattern(qsizetype size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char('a' + (i * 7 + i / 251) % 26);
    return b;
}

// Reads the pipe in small pieces and, after each, interrupts the writer with
// a signal that does not restart its write: the write returns what the pipe
// took so far (a short write) or EINTR.
class SmallReader {
public:
    explicit SmallReader(int fd) : fd_(fd), writer_(pthread_self()), thread_([this] { run(); }) {}
    // Called once the writer has returned: no more signals, the rest is read.
    void WriterDone() { done_.store(true); }
    QByteArray Finish()
    {
        thread_.join();
        return got_;
    }
    int interrupts() const { return interrupts_; }

private:
    void run()
    {
        char piece[700];
        for (;;) {
            const ssize_t n = ::read(fd_, piece, sizeof piece);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            got_.append(piece, n);
            if (!done_.load()) {
                pthread_kill(writer_, SIGUSR1);
                ++interrupts_;
            }
        }
    }

    int fd_;
    pthread_t writer_;
    QByteArray got_;
    int interrupts_ = 0;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

struct SignalWithoutRestart {
    SignalWithoutRestart()
    {
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sa.sa_flags = 0;  // no SA_RESTART: the write comes back early
        sigemptyset(&sa.sa_mask);
        sigaction(SIGUSR1, &sa, &old);
    }
    ~SignalWithoutRestart() { sigaction(SIGUSR1, &old, nullptr); }
    struct sigaction old {};
};

TEST_F(WriteAllTest, ABufferLargerThanThePipeArrivesWholeThroughShortWrites)
{
    const SignalWithoutRestart interrupted;
    const QByteArray data = pattern(600 * 1024);
    const QString source = path(QStringLiteral("source.bin"));
    writeFile(source, data);
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "CopyAll" : "WriteAll");
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::fcntl(fds[1], F_SETPIPE_SZ, 4096);  // the smallest pipe: many short writes
        SmallReader reader(fds[0]);
        bool ok = false;
        if (copy) {
            const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(in, 0);
            ok = CopyAll(in, fds[1]);
            ::close(in);
        } else {
            qsizetype written = -1;
            ok = WriteAll(fds[1], data, &written);
            EXPECT_EQ(written, data.size());
        }
        reader.WriterDone();
        ::close(fds[1]);
        const QByteArray got = reader.Finish();
        ::close(fds[0]);
        EXPECT_TRUE(ok);
        EXPECT_GT(reader.interrupts(), 10);
        EXPECT_EQ(got.size(), data.size());
        EXPECT_TRUE(got == data);
    }
}

TEST_F(WriteAllTest, AWriteThatCannotGoOnIsAFailureWithItsErrno)
{
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);  // the reader is gone
    const int badFd = 1000000;
    const struct {
        const char* name;
        int fd;
        int err;
    } cases[] = {{"reader closed", fds[1], EPIPE}, {"bad descriptor", badFd, EBADF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        qsizetype written = -1;
        EXPECT_FALSE(WriteAll(c.fd, pattern(300 * 1024), &written));
        EXPECT_EQ(errno, c.err);
        EXPECT_EQ(written, 0);
        const int in = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(in, 0);
        errno = 0;
        EXPECT_FALSE(CopyAll(in, c.fd));
        EXPECT_EQ(errno, c.err);
        ::close(in);
    }
    EXPECT_FALSE(CopyAll(badFd, fds[1]));
    EXPECT_EQ(errno, EBADF);
    ::close(fds[1]);
    std::signal(SIGPIPE, oldPipe);
}

}  // namespace
