// The one write-until-done loop: a buffer far larger than a pipe holds goes
// through writes that a small reader and its signals cut short, and a write
// that cannot go on is a failure with its errno, never a success. A copy
// between files keeps the holes of a sparse file, and one that cannot fit
// its disk is not begun.
#include "support/SmallFileSystem.h"
#include "support/ZlTest.h"

#include "shared/files/WriteAll.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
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

int openFile(const QString& file, int flags)
{
    return ::open(QFile::encodeName(file).constData(), flags | O_CLOEXEC, 0600);
}

// A file of length bytes that holds data only at the given places: the
// rest are holes.
bool writeSparse(const QString& file, off_t length, const QList<std::pair<off_t, QByteArray>>& pieces)
{
    const int fd = openFile(file, O_WRONLY | O_CREAT | O_TRUNC);
    bool ok = fd >= 0 && ::ftruncate(fd, length) == 0;
    for (const auto& [at, bytes] : pieces)
        ok = ok && ::pwrite(fd, bytes.constData(), size_t(bytes.size()), at) == bytes.size();
    return fd >= 0 && ::close(fd) == 0 && ok;
}

struct stat lookAt(const QString& file)
{
    struct stat st {};
    ::stat(QFile::encodeName(file).constData(), &st);
    return st;
}

// The copy of a sparse file takes the blocks of its data, not of its length,
// and reads back byte for byte as the source (a hole reads as zeros), its
// length set where the source ends in a hole; from an offset inside the
// file the copy starts there.
TEST_F(WriteAllTest, ACopyBetweenFilesKeepsTheHolesOfASparseFile)
{
    constexpr off_t kLength = 64 << 20;
    const QString source = path(QStringLiteral("sparse.bin"));
    const QByteArray middle = pattern(100000);
    ASSERT_TRUE(writeSparse(source, kLength, {{0, "head"}, {off_t(32) << 20, middle}}));
    if (lookAt(source).st_blocks * 512 >= kLength)
        GTEST_SKIP() << "the test's file system keeps no holes";
    const struct {
        const char* name;
        off_t from;
    } cases[] = {{"whole", 0}, {"from inside", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = path(QStringLiteral("copy-%1.bin").arg(QLatin1String(c.name)));
        const int in = openFile(source, O_RDONLY);
        const int out = openFile(copy, O_WRONLY | O_CREAT | O_EXCL);
        ASSERT_GE(in, 0);
        ASSERT_GE(out, 0);
        ASSERT_EQ(::lseek(in, c.from, SEEK_SET), c.from);
        EXPECT_TRUE(CopyAll(in, out));
        EXPECT_EQ(::lseek(in, 0, SEEK_CUR), kLength);
        EXPECT_EQ(::lseek(out, 0, SEEK_CUR), kLength - c.from);
        ::close(in);
        ::close(out);
        const struct stat st = lookAt(copy);
        EXPECT_EQ(st.st_size, kLength - c.from);
        EXPECT_LE(st.st_blocks * 512, lookAt(source).st_blocks * 512 + 65536);
        QFile a(source);
        QFile b(copy);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        a.seek(c.from);
        EXPECT_TRUE(a.readAll() == b.readAll());
    }
}

// A copy whose source takes more blocks than the target's disk has free is
// not begun: ENOSPC, and nothing written to fill that disk for others; one
// that fits goes through.
TEST_F(WriteAllTest, ACopyThatCannotFitItsDiskIsNotBegun)
{
    const QString disk = path(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    const SmallFileSystem small(disk, "1m");
    if (!small.mounted())
        GTEST_SKIP() << "a small disk needs root and a machine that lets it mount tmpfs";
    const struct {
        const char* name;
        qsizetype size;
        bool fits;
    } cases[] = {{"too large", 2 << 20, false}, {"fits", 200 << 10, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path(QStringLiteral("%1.bin").arg(QLatin1String(c.name)));
        writeFile(source, pattern(c.size));
        const QString target = disk + QStringLiteral("/copy.bin");
        const int in = openFile(source, O_RDONLY);
        const int out = openFile(target, O_WRONLY | O_CREAT | O_TRUNC);
        ASSERT_GE(in, 0);
        ASSERT_GE(out, 0);
        EXPECT_EQ(CopyFits(in, out), c.fits);
        errno = 0;
        EXPECT_EQ(CopyAll(in, out), c.fits);
        if (!c.fits) {
            EXPECT_EQ(errno, ENOSPC);
        }
        ::close(in);
        ::close(out);
        const struct stat st = lookAt(target);
        EXPECT_EQ(st.st_size, c.fits ? c.size : 0);
        if (!c.fits) {
            EXPECT_EQ(st.st_blocks, 0);
        }
        QFile::remove(target);
    }
}

}  // namespace
