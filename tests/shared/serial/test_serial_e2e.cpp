/*
 * Runs the zldiag program against a serial port that is really a pty, so that the registry lookup,
 * the open, the write and the read are tested across processes. SetUp starts the pair, opens the
 * far end and stores the near end's path under COM3; without socat the tests are skipped. One test
 * plays the modem, the other checks that zldiag exits with 1 and names the step that failed.
 */
#include "support/ZlTest.h"

#include "shared/serial/modCOMM.h"
#include "shared/registry/mdlZLRegistry.h"
#include "support/PtyPair.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

// zldiag on COM3, which the registry points at one end of a socat pty pair;
// the test answers "OK\r\n" on the other end like a modem.
class SerialE2E : public ZlTest {
protected:
    PtyPair pty;
    int peer = -1;
    void SetUp() override
    {
        ZlTest::SetUp();
        if (!PtyPair::available())
            GTEST_SKIP() << "socat missing";
        ASSERT_TRUE(pty.start(path("com3"), path("peer")));
        peer = pty.openFar();
        ASSERT_GE(peer, 0);
        auto r = run("zlreg", {"set", "HKLM\\SOFTWARE\\Tessarin\\Zephlink\\Ports", "COM3", "REG_SZ", path("com3")});
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    }
    void TearDown() override
    {
        modCOMM::CloseAll();
        if (peer >= 0)
            ::close(peer);
        pty.stop();
        ZlTest::TearDown();
    }
    // Runs zldiag while playing the modem.
    QByteArray runWithModem(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(binDir() + "/zldiag", args);
        EXPECT_TRUE(p.waitForStarted());
        QByteArray heard;
        QDeadlineTimer d(20000);
        while (!p.waitForFinished(10) && !d.hasExpired()) {
            char buf[256];
            const ssize_t n = ::read(peer, buf, sizeof buf);
            if (n > 0) {
                heard.append(buf, n);
                // What was heard is collected over several reads, so a command that arrives as
                // "AT" and then "Z\r" is still recognised.
                if (heard.endsWith("ATZ\r")) {
                    EXPECT_EQ(::write(peer, "OK\r\n", 4), 4);
                }
            }
        }
        return p.readAllStandardOutput();
    }
};

TEST_F(SerialE2E, ModemAnswersThroughThePortsKey)
{
    EXPECT_EQ(mdlZLRegistry::ComPortDevice(3), path("com3"));
    const QByteArray out = runWithModem({"serial", "--port", "3", "--settings", "9600,n,8,1", "--write", "ATZ\r", "--read"});
    // Both counts are 4: "ATZ\r" went out, and "OK\r\n" came back with its two control characters
    // shown as decimal codes.
    EXPECT_EQ(out, "written 4\nread 4 OK<13><10>\n");
}

TEST_F(SerialE2E, SecondProgramAndBadSettingsAreRefused)
{
    // This program holds COM3; zldiag is the second opener.
    ASSERT_EQ(modCOMM::CommOpen(3, "COM3", "9600,n,8,1"), 0);
    auto r = run("zldiag", {"serial", "--port", "3", "--settings", "9600,n,8,1", "--write", "ATZ\r"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains("CommOpen (CreateFile)")) << r.out.toStdString();
    // Released first, so that the next refusal comes from the parity letter q and not from a port
    // still held.
    modCOMM::CommClose(3);

    r = run("zldiag", {"serial", "--port", "3", "--settings", "9600,q,8,1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains("CommOpen (BuildCommDCB)")) << r.out.toStdString();
}
