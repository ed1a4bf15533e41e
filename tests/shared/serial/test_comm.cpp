/*
 * Checks the modCOMM serial functions from the parsing of line settings up to a real device. Most
 * port tests run against an in-process backend whose line state a test sets and inspects, and the
 * others drive the real backend through a socat pty pair. Both fixtures plug their backend in
 * through SetBackendFactory, which is shared state, so they install it before a port is opened and
 * close all ports before they remove it. The last two tests belong together: one holds a port and
 * starts this same program again to run the other, which must be refused.
 */
#include "support/ZlTest.h"

#include "shared/serial/modCOMM.h"
#include "support/PtyPair.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace modCOMM;

TEST(CommSettings, BuildCommDCBReadsBothForms)
{
    struct Row { const char* text; bool ok; qint32 baud; char parity; int data; int stop; };
    // Stop bits are held in tenths, so 1, 1.5 and 2 become 10, 15 and 20, and the parity letter is
    // stored in lower case. Rows that must fail give no further fields, because the loop does not
    // look at them.
    const Row rows[] = {
        {"9600,n,8,1", true, 9600, 'n', 8, 10},
        {"baud=9600 parity=n data=8 stop=1", true, 9600, 'n', 8, 10},
        {"baud=1200 parity=E data=7 stop=2", true, 1200, 'e', 7, 20},
        {"300,o,5,1.5", true, 300, 'o', 5, 15},
        {"19200,m,6,1", true, 19200, 'm', 6, 10},
        {"2400,s,8,2", true, 2400, 's', 8, 20},
        {"baud=4800", true, 4800, 'n', 8, 10},  // the rest as it was
        {"9600,q,8,1", false},
        {"9600,n,9,1", false},
        {"9600,n,4,1", false},
        {"9600,n,8,3", false},
        {"fast,n,8,1", false},
        {"baud=9600 speed=2", false},
        {"", false},
    };
    for (const Row& r : rows) {
        // A fresh object for each row, as fields missing in the text keep what they had:
        // "baud=4800" must leave the initial n, 8 and 10.
        LineSettings s;
        EXPECT_EQ(BuildCommDCB(r.text, s), r.ok) << r.text;
        if (!r.ok)
            continue;
        EXPECT_EQ(s.baud, r.baud) << r.text;
        EXPECT_EQ(s.parity, r.parity) << r.text;
        EXPECT_EQ(s.dataBits, r.data) << r.text;
        EXPECT_EQ(s.stopBits, r.stop) << r.text;
    }
}

// An in-process port with the modem lines a pty lacks.
struct FakeLine {
    QByteArray toPort;     // what the far end sent, waiting to be read
    QByteArray fromPort;   // what the program wrote
    // Handed out unchanged as the modem status bits, so a test can raise or drop single signals.
    quint32 status = 0;
    bool dtr = false, rts = false;
    // An errno value that every write returns until it is set back to 0.
    int failWrite = 0;
    // The settings last applied, which shows whether a call reached the port at all.
    LineSettings applied;
};

class FakeBackend : public CommBackend {
public:
    // The line belongs to the fixture, so a test can still look at it after the port is closed.
    explicit FakeBackend(FakeLine* l) : line(l) {}
    // Only this one name opens; all others give ENOENT, which is how the tests provoke a failed
    // open.
    int open(const QString& device) override { return device == "/dev/fake" ? 0 : ENOENT; }
    int close() override { return 0; }
    int apply(const LineSettings& s) override { line->applied = s; return 0; }
    int purge() override { line->toPort.clear(); return 0; }
    qint64 waiting() override { return line->toPort.size(); }
    // Never waits: with nothing in toPort it reports success and hands back no bytes. What exceeds
    // max stays for the next read.
    int read(qint64 max, int, QByteArray& out) override
    {
        out = line->toPort.left(max);
        line->toPort.remove(0, out.size());
        return 0;
    }
    int write(const QByteArray& d, int, qint64& written) override
    {
        // Returns before anything is recorded, so a failed write leaves both fromPort and the
        // written count alone.
        if (line->failWrite)
            return line->failWrite;
        line->fromPort += d;
        written = d.size();
        return 0;
    }
    int modemStatus(quint32& bits) override { bits = line->status; return 0; }
    int setLine(int l, bool on) override
    {
        if (l == 2) line->dtr = on;
        else if (l == 3) line->rts = on;
        else if (l != 1) return EINVAL;
        return 0;
    }
    FakeLine* line;
};

class CommFakeTest : public ZlTest {
protected:
    FakeLine line;
    void SetUp() override
    {
        ZlTest::SetUp();
        // The lambda holds a pointer to this fixture, so TearDown has to take the factory out
        // again before the fixture is gone.
        SetBackendFactory([this] { return std::make_unique<FakeBackend>(&line); });
    }
    void TearDown() override
    {
        CloseAll();
        SetBackendFactory(nullptr);
        ZlTest::TearDown();
    }
};

TEST_F(CommFakeTest, OpenStatesAndErrors)
{
    EXPECT_EQ(CommOpen(2, "/dev/fake", "2400,e,7,1"), 0);
    EXPECT_EQ(line.applied.baud, 2400);
    EXPECT_EQ(line.applied.parity, 'e');
    // A second open of the same port number gives -1, which is no errno value. The baud rate below
    // must still be 2400, so the check comes before any settings are applied.
    EXPECT_EQ(CommOpen(2, "/dev/fake", "9600,n,8,1"), -1);
    EXPECT_EQ(LastError().Function, "CommOpen");
    EXPECT_EQ(LastError().Message, "Port in use.");
    EXPECT_EQ(line.applied.baud, 2400);  // the open port is not touched

    EXPECT_EQ(CommSet(2, "baud=9600 parity=n data=8 stop=1"), 0);
    EXPECT_EQ(line.applied.baud, 9600);
    EXPECT_EQ(CommSet(2, "9600,x,8,1"), EINVAL);
    // The part in parentheses names the step that failed; errors found before any such step carry
    // the bare function name.
    EXPECT_EQ(LastError().Function, "CommSet (BuildCommDCB)");

    EXPECT_EQ(CommOpen(5, "/dev/missing", "9600,n,8,1"), ENOENT);
    EXPECT_EQ(LastError().Function, "CommOpen (CreateFile)");
    EXPECT_EQ(LastError().Message, QString::fromLocal8Bit(strerror(ENOENT)));
    EXPECT_EQ(CommClose(5), 0);  // stayed closed

    // A rejected definition leaves the port open for the caller to close.
    EXPECT_EQ(CommOpen(6, "/dev/fake", "9600,q,8,1"), EINVAL);
    EXPECT_EQ(LastError().Function, "CommOpen (BuildCommDCB)");
    // The -1 for a port in use proves that the rejected open above kept the port.
    EXPECT_EQ(CommOpen(6, "/dev/fake", "9600,n,8,1"), -1);
    EXPECT_EQ(CommClose(6), 0);
    // Closing a port that is already closed counts as success.
    EXPECT_EQ(CommClose(6), 0);

    // A port number outside 1 to 64 is run-time error 9 under the bare name.
    QString data;
    bool state = false;
    // The return value for a bad port number differs: CommRead gives -1, CommWrite gives 0 and the
    // others give 9. A 0 from CommWrite thus looks like nothing written, and only LastError tells
    // the cause, with code 9 in all cases.
    struct Row { std::function<qint32()> call; qint32 result; const char* function; };
    const Row rows[] = {
        {[] { return CommOpen(0, "/dev/fake", "9600,n,8,1"); }, 9, "CommOpen"},
        {[&] { return CommRead(65, data, 1000); }, -1, "CommRead"},
        {[] { return CommWrite(65, "x"); }, 0, "CommWrite"},
        {[&] { return CommReadCD(70, 128, state); }, 9, "CommReadCD"},
        {[] { return CommSetLine(-1, 2, true); }, 9, "CommSetLine"},
        {[] { return CommFlush(99); }, 9, "CommFlush"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.call(), r.result) << r.function;
        EXPECT_EQ(LastError().Function, r.function);
        EXPECT_EQ(LastError().Code, 9) << r.function;
    }
}

TEST_F(CommFakeTest, ReadWriteAndModemLines)
{
    // The name COM3 is resolved to a device before the backend sees it. The failed open must leave
    // port 3 free for the next line.
    ASSERT_EQ(CommOpen(3, "COM3", "9600,n,8,1"), ENOENT);  // default /dev/ttyS2 is no fake
    ASSERT_EQ(CommOpen(3, "/dev/fake", "9600,n,8,1"), 0);
    // Old text in the output must be cleared by a read that finds nothing.
    QString data = "stale";
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(CommRead(3, data, 1000), 0);
    EXPECT_TRUE(data.isEmpty());
    EXPECT_LT(t.elapsed(), 500);

    line.toPort = QByteArray(3000, 'r');
    EXPECT_EQ(CommRead(3, data, 1000), 3000);  // all that waits, not just 1000
    line.toPort = QByteArray(9000, 's');
    // 8192 of the 9000 bytes are taken. The 808 left over vanish with the next assignment to
    // toPort.
    EXPECT_EQ(CommRead(3, data, 1000), 8192);  // one buffer at most
    line.toPort = "caf\xe9";
    // Each byte becomes one character, so 0xE9 arrives as the accented e.
    EXPECT_EQ(CommRead(3, data, 1000), 4);
    EXPECT_EQ(data, QString::fromUtf8("caf\xc3\xa9"));

    EXPECT_EQ(CommWrite(3, QString::fromUtf8("ATZ\r")), 4);
    // The euro sign has three bytes in UTF-8 but goes out as the single byte 0x80, and the result
    // counts the bytes sent.
    EXPECT_EQ(CommWrite(3, QString::fromUtf8("\xe2\x82\xac")), 1);  // Windows-1252 on the wire
    EXPECT_EQ(line.fromPort, QByteArray("ATZ\r\x80"));
    line.failWrite = EIO;
    EXPECT_EQ(CommWrite(3, "x"), -1);
    EXPECT_EQ(LastError().Function, "CommWrite (WriteFile)");
    EXPECT_TRUE(LastError().Message.endsWith("  COMM Error Flags = 0"));
    // The write after this shows that a failed one does not spoil the port.
    line.failWrite = 0;
    EXPECT_EQ(CommWrite(3, "y"), 1);

    bool cd = true;
    // 0x30 lacks the bit 128 and must give false, although cd starts as true. 0xB0 is 128 + 48, so
    // the bit is set.
    line.status = 0x30;
    EXPECT_EQ(CommReadCD(3, 128, cd), 0);
    EXPECT_FALSE(cd);
    line.status = 0xB0;
    EXPECT_EQ(CommReadCD(3, 128, cd), 0);
    EXPECT_TRUE(cd);

    EXPECT_EQ(CommSetLine(3, 3, true), 0);
    EXPECT_EQ(CommSetLine(3, 2, true), 0);
    EXPECT_TRUE(line.dtr && line.rts);
    EXPECT_EQ(CommSetLine(3, 2, false), 0);
    EXPECT_FALSE(line.dtr);
    EXPECT_NE(CommSetLine(3, 4, true), 0);
    EXPECT_EQ(LastError().Function, "CommSetLine (EscapeCommFunction)");

    line.toPort = "old";
    EXPECT_EQ(CommFlush(3), 0);
    EXPECT_EQ(CommRead(3, data, 1000), 0);

    EXPECT_EQ(CommClose(3), 0);
    EXPECT_EQ(CommWrite(3, "x"), -1);  // a closed entry has no handle
    // After the close CommWrite reports its general -1, while CommReadCD returns the error code
    // itself.
    EXPECT_EQ(CommReadCD(3, 128, cd), EBADF);
    EXPECT_EQ(LastError().Function, "CommReadCD (GetCommModemStatus)");
}

// The real port with its count of waiting bytes in the test's view, so that
// a test waits until what the peer wrote has come through socat.
class WatchedBackend : public CommBackend {
public:
    // Stores its own address through seen, so the fixture's pointer follows the backend made last.
    // Ownership stays with the port code.
    explicit WatchedBackend(CommBackend** seen) : real_(MakeSerialPortBackend()) { *seen = this; }
    int open(const QString& device) override { return real_->open(device); }
    int close() override { return real_->close(); }
    int apply(const LineSettings& settings) override { return real_->apply(settings); }
    int purge() override { return real_->purge(); }
    qint64 waiting() override { return real_->waiting(); }
    int read(qint64 max, int timeoutMs, QByteArray& out) override { return real_->read(max, timeoutMs, out); }
    int write(const QByteArray& data, int timeoutMs, qint64& written) override
    {
        return real_->write(data, timeoutMs, written);
    }
    int modemStatus(quint32& bits) override { return real_->modemStatus(bits); }
    int setLine(int line, bool on) override { return real_->setLine(line, on); }

private:
    std::unique_ptr<CommBackend> real_;
};

// A socat pty pair: <home>/com3 is the program's end, <home>/peer the far end.
class CommPtyTest : public ZlTest {
protected:
    PtyPair pty;
    // Stays -1 when SetUp stops early. TearDown runs even after a skip and must then not close
    // anything.
    int peer = -1;
    CommBackend* port = nullptr;  // the last port opened
    void SetUp() override
    {
        ZlTest::SetUp();
        if (!PtyPair::available())
            GTEST_SKIP() << "socat missing";
        SetBackendFactory([this] { return std::make_unique<WatchedBackend>(&port); });
        // The pair has to be running before the far end can be opened.
        ASSERT_TRUE(pty.start(path("com3"), path("peer")));
        peer = pty.openFar();
        ASSERT_GE(peer, 0);
    }
    void TearDown() override
    {
        CloseAll();
        SetBackendFactory(nullptr);
        if (peer >= 0)
            ::close(peer);
        pty.stop();
        ZlTest::TearDown();
    }
    // Collects until enough bytes are there, as they may come in pieces. At the deadline it
    // returns what it has, and the caller's comparison then fails. A read may also bring more than
    // want.
    QByteArray peerRead(int want, int ms = 3000)
    {
        QByteArray got;
        QDeadlineTimer d(ms);
        while (got.size() < want && !d.hasExpired()) {
            char buf[4096];
            const ssize_t n = ::read(peer, buf, sizeof buf);
            if (n > 0) {
                got.append(buf, n);
                continue;
            }
            // Nothing yet: sleep until the far end has data or the deadline.
            pollfd p{peer, POLLIN, 0};
            ::poll(&p, 1, int(qMax<qint64>(1, d.remainingTime())));
        }
        return got;
    }
    void peerWrite(const QByteArray& b) { ASSERT_EQ(::write(peer, b.constData(), b.size()), b.size()); }
    // True once n bytes wait at the port (socat passes them on in its own time).
    bool arrived(qint64 n) { return waitFor([&] { return port && port->waiting() >= n; }, 10000); }
};

TEST_F(CommPtyTest, DialogueOverAPty)
{
    ASSERT_EQ(CommOpen(3, path("com3"), "9600,n,8,1"), 0) << LastError().Message.toStdString();
    // A pty has no DTR or RTS; raising them after the open must not fail.
    EXPECT_EQ(CommSetLine(3, 3, true), 0);
    EXPECT_EQ(CommSetLine(3, 2, true), 0);
    EXPECT_EQ(CommWrite(3, "ATZ\r"), 4);
    EXPECT_EQ(peerRead(4), "ATZ\r");

    QString data;
    EXPECT_EQ(CommRead(3, data, 1000), 0);
    peerWrite("OK\r\n");
    // CommRead takes only what already waits at the port, so reading without this wait could find
    // nothing.
    ASSERT_TRUE(arrived(4));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(CommRead(3, data, 1000), 4);
    EXPECT_EQ(data, "OK\r\n");
    EXPECT_LT(t.elapsed(), 2000);  // at most the one-second read time-out

    peerWrite(QByteArray(3000, 'z'));
    ASSERT_TRUE(arrived(3000));
    EXPECT_EQ(CommRead(3, data, 1000), 3000);

    peerWrite("junk");
    // Without the wait the bytes could come through after the flush and turn up in the read that
    // must be empty.
    ASSERT_TRUE(arrived(4));
    EXPECT_EQ(CommFlush(3), 0);
    EXPECT_EQ(CommRead(3, data, 1000), 0);
    EXPECT_EQ(CommSet(3, "baud=1200 parity=e data=7 stop=1"), 0);
    EXPECT_EQ(CommClose(3), 0);
    // Reopened at once: the lock went with the close.
    EXPECT_EQ(CommOpen(3, path("com3"), "9600,n,8,1"), 0);
}

// Another program holding the port: the open fails as an exclusive open did.
TEST_F(CommPtyTest, PortHeldByAnotherProgram)
{
    ASSERT_EQ(CommOpen(3, path("com3"), "9600,n,8,1"), 0);
    QProcess other;
    QProcessEnvironment env = environment();
    // Tells the child which device to try; an ordinary run lacks the variable and skips that test.
    env.insert("ZL_COMM_CHILD", path("com3"));
    other.setProcessEnvironment(env);
    // The filter must keep step with the name of the test below, or the child does not run it.
    other.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CommChild.OpenFails"});
    ASSERT_TRUE(other.waitForFinished(30000));
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardOutput().toStdString();
}

TEST(CommChild, OpenFails)
{
    const QString dev = qEnvironmentVariable("ZL_COMM_CHILD");
    if (dev.isEmpty())
        GTEST_SKIP() << "run by PortHeldByAnotherProgram";
    // The child is a separate process where port 3 is still free, so the refusal comes from the
    // device and not from the "Port in use." check. No factory is set here, so this uses the real
    // backend.
    EXPECT_NE(CommOpen(3, dev, "9600,n,8,1"), 0);
    EXPECT_EQ(LastError().Function, "CommOpen (CreateFile)");
    EXPECT_EQ(LastError().Code, EBUSY);
}
