// The Hayes modem double the modem tests stand on, over its own pty as a
// computer would use it: command lines and result codes, scripted dial
// outcomes, the accept-list of init strings, the "+++" escape with its guard
// times against a "+++" inside data, ATO and ATH, a ringing line and ATA,
// DTR drop, and the bytes passed both ways to a far end while a call is up.
#include "support/HayesPeer.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// One end of a pty, raw, read without blocking.
class RawEnd {
public:
    ~RawEnd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool open(const QString& link)
    {
        fd_ = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        if (fd_ >= 0 && tcgetattr(fd_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd_, TCSANOW, &t);
        }
        return fd_ >= 0;
    }
    void say(const QByteArray& bytes) { ASSERT_EQ(::write(fd_, bytes.constData(), size_t(bytes.size())), bytes.size()); }
    // True once what arrived since the last expect() holds text; the part up
    // to and with it is used up.
    bool expect(const QByteArray& text, int ms = 10000)
    {
        const bool seen = waitFor([&] {
            drain();
            return got_.contains(text);
        }, ms);
        if (seen)
            got_.remove(0, got_.indexOf(text) + text.size());
        return seen;
    }
    QByteArray pending()
    {
        drain();
        return got_;
    }

private:
    int fd_ = -1;
    QByteArray got_;
    void drain()
    {
        char buf[512];
        ssize_t n;
        while ((n = ::read(fd_, buf, sizeof buf)) > 0)
            got_.append(buf, n);
    }
};

class HayesDoubleTest : public ZlTest {
protected:
    HayesPeer modem;
    RawEnd computer;

    bool startModem(const QStringList& extra)
    {
        return modem.start(binDir() + QStringLiteral("/../peers-bin/hayes"), path("com1"), path("journal.txt"), extra) &&
               computer.open(path("com1"));
    }
};

TEST_F(HayesDoubleTest, DialOutcomesInTheirScriptedOrder)
{
    ASSERT_TRUE(startModem({"--dial", "busy,nocarrier,nodialtone,noanswer,error,connect"}));
    const struct {
        const char* command;
        const char* answer;
    } rows[] = {{"ATDT5550100\r", "\r\nBUSY\r\n"},       {"ATDT5550100\r", "\r\nNO CARRIER\r\n"},
                {"ATDP5550100\r", "\r\nNO DIALTONE\r\n"}, {"ATDT5550100\r", "\r\nNO ANSWER\r\n"},
                {"ATDT5550100\r", "\r\nERROR\r\n"},       {"ATDT9,5551234,,4711;\r", "\r\nOK\r\n"},
                {"atdt5550100\r", "\r\nCONNECT 1200\r\n"}};
    for (const auto& r : rows) {
        computer.say(r.command);
        EXPECT_TRUE(computer.expect(r.answer)) << r.command << " got " << computer.pending().toStdString();
    }
    EXPECT_TRUE(waitFor([&] { return modem.texts("state").contains("online"); }));
    EXPECT_EQ(modem.texts("command").size(), 7);
}

TEST_F(HayesDoubleTest, InitStringsResetAndNumericResults)
{
    ASSERT_TRUE(startModem({"--accept", "AT&F0Q0V1X4&D2"}));
    const struct {
        const char* command;
        const char* answer;
    } rows[] = {{"AT\r", "\r\nOK\r\n"},           {"\nATZ\r", "\r\nOK\r\n"},  {"AT&F1\r", "\r\nERROR\r\n"},
                {"AT&F0Q0V1X4&D2\r", "\r\nOK\r\n"}, {"ATE0V0\r", "0\r"},       {"ATH0\r", "0\r"},
                {"AT&F1\r", "4\r"},               {"ATZ\r", "\r\nOK\r\n"}};
    for (const auto& r : rows) {
        computer.say(r.command);
        EXPECT_TRUE(computer.expect(r.answer)) << r.command << " got " << computer.pending().toStdString();
    }
    computer.say("ATE1\r");
    ASSERT_TRUE(computer.expect("\r\nOK\r\n"));
    computer.say("AT\r");
    EXPECT_TRUE(computer.expect("AT\r\r\nOK\r\n"));  // echoed, then answered
    EXPECT_EQ(modem.received(), QByteArray("AT\r\nATZ\rAT&F1\rAT&F0Q0V1X4&D2\rATE0V0\rATH0\rAT&F1\rATZ\rATE1\rAT\r"));
}

// With a far end on a pty: bytes pass both ways while online; a "+++" inside
// data stays data, one framed by silence escapes, ATO resumes, ATH ends.
TEST_F(HayesDoubleTest, EscapeNeedsItsGuardTimes)
{
    ASSERT_TRUE(startModem({"--guard", "300", "--far-pty", path("far")}));
    RawEnd far;
    ASSERT_TRUE(far.open(path("far")));
    computer.say("ATDT5550100\r");
    ASSERT_TRUE(computer.expect("CONNECT 1200\r\n"));
    computer.say("a+++b");
    EXPECT_TRUE(far.expect("a+++b"));
    far.say("pong");
    EXPECT_TRUE(computer.expect("pong"));

    // The escape wants silence of the guard time before and after it.
    QThread::msleep(400);
    computer.say("+++");
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(computer.expect("\r\nOK\r\n"));
    EXPECT_GE(t.elapsed(), 250);
    far.say("lost");
    ASSERT_TRUE(waitFor([&] { return !modem.texts("state").filter("far bytes dropped").isEmpty(); }));
    computer.say("ATO\r");
    ASSERT_TRUE(computer.expect("CONNECT 1200\r\n"));
    EXPECT_FALSE(computer.pending().contains("lost"));  // offline, the far side's bytes went nowhere
    computer.say("back");
    EXPECT_TRUE(far.expect("back"));

    QThread::msleep(400);
    computer.say("+++");
    ASSERT_TRUE(computer.expect("\r\nOK\r\n"));
    computer.say("ATH0\r");
    ASSERT_TRUE(computer.expect("\r\nOK\r\n"));
    computer.say("ATO\r");
    EXPECT_TRUE(computer.expect("\r\nNO CARRIER\r\n"));
    EXPECT_EQ(modem.texts("state").filter("escape").size(), 2);
    EXPECT_TRUE(modem.texts("state").contains("hang-up"));
}

TEST_F(HayesDoubleTest, RingAnswerAndDtrDrop)
{
    ASSERT_TRUE(startModem({}));
    computer.say("ATA\r");
    EXPECT_TRUE(computer.expect("\r\nNO CARRIER\r\n"));  // nothing rings
    modem.ring();
    ASSERT_TRUE(computer.expect("\r\nRING\r\n"));
    computer.say("ATA\r");
    ASSERT_TRUE(computer.expect("\r\nCONNECT 1200\r\n"));
    modem.dropDtr();
    EXPECT_TRUE(computer.expect("\r\nNO CARRIER\r\n"));
    computer.say("AT\r");
    EXPECT_TRUE(computer.expect("\r\nOK\r\n"));  // back in command mode
    computer.say("ATDT1\r");
    ASSERT_TRUE(computer.expect("\r\nCONNECT 1200\r\n"));
    modem.farHangUp();
    EXPECT_TRUE(computer.expect("\r\nNO CARRIER\r\n"));
}

}  // namespace
