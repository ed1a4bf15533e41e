// The TAP dialogue against the paging-terminal simulator in real time: over
// loopback TCP (plain and with telnet negotiation), over a pty the simulator
// makes for a direct line, and through its Hayes modem over a socat pty pair
// (reset, init-string detection, dial, login, block, end, hang-up). The
// simulator's record of each connection is the evidence.
#include "support/SilentPort.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include "support/ScriptedLineServer.h"
#include "connector/line/ModemConnect.h"
#include "connector/line/ModemInit.h"
#include "connector/line/TcpConnect.h"
#include "connector/line/ModemLine.h"
#include "connector/tap/TapLogin.h"
#include "connector/tap/TapTransmit.h"
#include "connector/line/TcpControl.h"
#include "connector/line/TcpLine.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/serial/modCOMM.h"
#include "shared/registry/Registry.h"
#include "shared/text/VbValue.h"
#include "shared/registry/mdlZLRegistry.h"
#include "support/PtyPair.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace TapBlocks;

namespace {

const char* kLogin = "login 1b 50 47 31 73 65 63 72 65 74 0d";
const char* kServerDown =
    "block 02 31 32 33 34 35 36 37 0d 53 65 72 76 65 72 20 64 6f 77 6e 0d 03 35 3d 3a 0d ok";

class TapSimTest : public ZlTest {
protected:
    QProcess sim;
    PtyPair pty;

    void SetUp() override
    {
        ZlTest::SetUp();
        ctx().ModuleName = QStringLiteral("ZLConnector2");
        ctx().log_to_disk = true;
        ctx().log_level = 3;
        ctx().Log_Dir = home() + QStringLiteral("/Logs/");
        mdlZLErrorLogging::InitLogQueues();
    }
    void TearDown() override
    {
        modCOMM::CloseAll();
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            if (!sim.waitForFinished(3000))
                sim.kill();
            sim.waitForFinished(3000);
        }
        pty.stop();
        ZlTest::TearDown();
    }
    // Starts the simulator and returns its first output line after READY's
    // predecessors ("PORT n" for TCP, "READY" otherwise).
    QByteArray startSim(const QStringList& args)
    {
        sim.setProcessEnvironment(environment());
        sim.start(binDir() + QStringLiteral("/../peers-bin/tapsim"),
                  QStringList{"--record", path("record.txt")} + args);
        if (!sim.waitForStarted())
            return QByteArray();
        QByteArray out;
        QDeadlineTimer d(10000);
        while (!out.contains("READY") && !d.hasExpired()) {
            sim.waitForReadyRead(100);
            out += sim.readAllStandardOutput();
        }
        return out;
    }
    // Links a pty pair as "com7" (our side) and "modem" (the simulator's).
    bool startPtyPair() { return pty.start(path("com7"), path("modem")); }
    QStringList record() const
    {
        return QString::fromLatin1(readFile(path("record.txt"))).split('\n', Qt::SkipEmptyParts);
    }
    // The record once it holds `lines` lines (the simulator writes its last
    // line after its answer has gone out), or as it is after 10 s.
    QStringList record(int lines) const
    {
        waitFor([&] { return record().size() >= lines; }, 10000);
        return record();
    }
    // The record once it holds line (the simulator writes what it took in
    // at its own pace, the line of a close after the connection has gone),
    // or as it is after 15 s.
    QStringList recordWith(const QString& line) const
    {
        waitFor([&] { return record().contains(line); });
        return record();
    }
    void sendServerDown(LineLink& line)
    {
        TapTransmission t(line);
        t.StartMessage();
        const QByteArray text = FitToRecipient(LineBytes(QStringLiteral("Server down")), 160, false);
        t.SendPackets(DividePackets(text, 240, QByteArray()), "1234567", 7);
        EXPECT_TRUE(t.MessageDone);
        line.SendToModem(QByteArray(1, EOT) + CR, true, false);
        mdlZLCommon::Pause(0.3);
    }
    bool connectTcp(TcpControl& tc, quint16 port)
    {
        tc.RemoteHost = QStringLiteral("127.0.0.1");
        tc.RemotePort = port;
        tc.Connect();
        for (int i = 0; i < 150 && tc.State() != 7; ++i)
            mdlZLCommon::Pause(0.1);
        return tc.State() == 7;
    }
};

TEST_F(TapSimTest, LoginAndBlockOverTcp)
{
    const QByteArray out = startSim({"--tcp", "0"});
    const qsizetype at = out.indexOf("PORT ");
    ASSERT_GE(at, 0) << out.toStdString();
    const quint16 port = quint16(out.mid(at + 5, out.indexOf('\n', at) - at - 5).toUInt());

    TcpControl tc;
    ASSERT_TRUE(connectTcp(tc, port));
    TcpLine line(tc);
    line.ReceiveBuffer.clear();
    mdlZLCommon::Pause(0.1);
    TapLoginSettings s;
    s.Password = QStringLiteral(" secret ");
    ASSERT_TRUE(TapLogin(line, s));
    sendServerDown(line);
    tc.Close();
    const QStringList rec = recordWith("close 1");
    EXPECT_EQ(rec, QStringList({"connect 1", kLogin, kServerDown, "eot", "close 1"}));
}

TEST_F(TapSimTest, TelnetNegotiationOverTcp)
{
    const QByteArray out = startSim({"--tcp", "0", "--telnet"});
    const qsizetype at = out.indexOf("PORT ");
    ASSERT_GE(at, 0);
    const quint16 port = quint16(out.mid(at + 5, out.indexOf('\n', at) - at - 5).toUInt());
    TcpControl tc;
    ASSERT_TRUE(connectTcp(tc, port));
    TcpLine line(tc);
    line.UsingTelnet = true;
    line.ReceiveBuffer.clear();
    line.NegotiateTelnet(-1);
    // The prompt that came with the host's offer was thrown away with the
    // first reply; the terminal prompts again on CR.
    TapLoginSettings s;
    s.Password = QStringLiteral("secret");
    ASSERT_TRUE(TapLogin(line, s));
    tc.Close();
    const QStringList rec = recordWith("close 1");
    EXPECT_TRUE(rec.contains("telnet ff fc 18 ff fc 20 ff fc 23 ff fc 27 ff fb 01")) << rec.join('\n').toStdString();
    EXPECT_TRUE(rec.contains("telnet ff fd 03 ff fc 1f ff fe 05 ff fc 21"));
    EXPECT_TRUE(rec.contains(kLogin));
}

TEST_F(TapSimTest, DirectLineOnTheSimulatorsPty)
{
    ASSERT_TRUE(startSim({"--pty", path("com4")}).contains("READY"));
    qint16 openPort = 4;
    bool portOpen = false;
    ASSERT_EQ(modCOMM::CommOpen(4, path("com4"), QStringLiteral("baud=1200 parity=e data=7 stop=1")), 0)
        << modCOMM::LastError().Message.toStdString();
    portOpen = true;
    ModemLine line(openPort, portOpen);
    TapLoginSettings s;
    s.Password = QStringLiteral("secret");
    s.Direct = true;
    ASSERT_TRUE(TapLogin(line, s));
    sendServerDown(line);
    const QStringList rec = recordWith("eot");
    ASSERT_GE(rec.size(), 4);
    EXPECT_TRUE(rec.contains(kLogin));
    EXPECT_TRUE(rec.contains(kServerDown));
    EXPECT_EQ(rec.last(), "eot");
}

TEST_F(TapSimTest, HayesModemOverASocatPair)
{
    if (!PtyPair::available())
        GTEST_SKIP() << "socat missing";
    ASSERT_TRUE(startPtyPair());
    ASSERT_TRUE(startSim({"--device", path("modem"), "--hayes", "--accept", "AT&F0Q0V1X4&D2&B1&K0&M0&N2",
                          "--parity", "even"})
                    .contains("READY"));
    qint16 openPort = 7;
    bool portOpen = false;
    ASSERT_EQ(modCOMM::CommOpen(7, path("com7"), ModemInit::PortDefinition("1200,e,7,1")), 0);
    portOpen = true;
    ModemLine line(openPort, portOpen);

    line.SendToModem("AT\r", true, false);
    line.ClearWaitTriggers();
    line.SetWaitTrigger("OK");
    line.SetWaitTrigger("0");
    ASSERT_GT(line.WaitForData(3, true, false), 0);
    EXPECT_EQ(GetValidInitString(line, QStringLiteral("1200,e,7,1")), "AT&F0Q0V1X4&D2&B1&K0&M0&N2");

    line.SendToModem("ATDT9,5551234\r", true, false);
    ASSERT_TRUE(line.WaitForConnect(10, false));  // a pty has no DCD: the text decides
    EXPECT_TRUE(line.ReceiveBuffer.contains("CONNECT 1200"));
    TapLoginSettings s;
    s.Password = QStringLiteral("secret");
    ASSERT_TRUE(TapLogin(line, s));
    sendServerDown(line);

    line.SendToModem("ATH0\r\r", true, false);
    line.ClearWaitTriggers();
    line.SetWaitTrigger("OK");
    line.SetWaitTrigger("ERROR");
    EXPECT_GT(line.WaitForData(3, true, false), 0);
    const QStringList rec = record(9);
    EXPECT_EQ(rec, QStringList({"hayes AT", "hayes AT&F0Q0V1X4&D2&B1&K0&M0&N2", "hayes ATDT9,5551234", "connect 1",
                                kLogin, kServerDown, "eot", "hayes ATH0", "hayes "}));
}

TEST_F(TapSimTest, BusyModem)
{
    if (!PtyPair::available())
        GTEST_SKIP() << "socat missing";
    ASSERT_TRUE(startPtyPair());
    ASSERT_TRUE(startSim({"--device", path("modem"), "--hayes", "--dial", "busy"}).contains("READY"));
    qint16 openPort = 7;
    bool portOpen = false;
    ASSERT_EQ(modCOMM::CommOpen(7, path("com7"), ModemInit::PortDefinition("1200,n,8,1")), 0);
    portOpen = true;
    ModemLine line(openPort, portOpen);
    QElapsedTimer t;
    t.start();
    line.SendToModem("ATDT5551234\r", true, false);
    EXPECT_FALSE(line.WaitForConnect(60, false));
    EXPECT_LT(t.elapsed(), 10000);
}

// The modem connection as a run makes it: the Hayes simulator as COM7,
// accepting one init string, both init strings "(auto)".
TEST_F(TapSimTest, ModemConnectionThroughTheHayesSimulator)
{
    if (!PtyPair::available())
        GTEST_SKIP() << "socat missing";
    ASSERT_TRUE(startPtyPair());
    ASSERT_TRUE(startSim({"--device", path("modem"), "--hayes", "--accept", "AT&F0Q0V1X4&D2&B1&K0&M0&N2"})
                    .contains("READY"));
    mdlZLRegistry::CreateKey(mdlZLRegistry::PortsKey, HKEY_LOCAL_MACHINE);
    mdlZLRegistry::SetValue(mdlZLRegistry::PortsKey, QStringLiteral("COM7"), VbValue(path("com7")), REG_SZ);
    ASSERT_EQ(modCOMM::ResolveDevice(QStringLiteral("\\\\.\\COM7")), path("com7"));

    qint16 openPort = 0;
    bool portOpen = false;
    ModemLine line(openPort, portOpen);
    ModemConnection connection(line);
    ModemSetUpSettings s;
    s.ConnectorPort = 7;
    s.ModemSettings = "1200,e,7,1";
    s.ConnectorInitString = "(auto)";
    s.CarrierInitString = "(auto)";
    s.DialPrefix = " 9, ";
    s.PhoneNumber = "5551234";
    ASSERT_TRUE(connection.SetUp(s));
    EXPECT_TRUE(portOpen);
    TapLoginSettings login;
    login.Password = " secret ";
    ASSERT_TRUE(TapLogin(line, login));
    sendServerDown(line);
    connection.HangUp(s);
    EXPECT_TRUE(portOpen);  // confirmed: the port stays open for the next run
    EXPECT_EQ(record(10), QStringList({"hayes AT", "hayes AT&F0Q0V1X4&D2&B1&K0&M0&N2", "hayes AT&F0Q0V1X4&D2&B1&K0&M0&N2",
                                     "hayes ATDT9,5551234", "connect 1", kLogin, kServerDown, "eot", "hayes ATH0",
                                     "hayes "}));
}

TEST_F(TapSimTest, TcpConnectionSetUpAndRelease)
{
    const QByteArray out = startSim({"--tcp", "0", "--telnet"});
    const qsizetype at = out.indexOf("PORT ");
    ASSERT_GE(at, 0);
    const QString port = QString::fromLatin1(out.mid(at + 5, out.indexOf('\n', at) - at - 5));
    TcpControl tc;
    TcpLine line(tc);
    TcpSetUpSettings s;
    s.PhoneNumber = "127.0.0.1";
    s.ModemSettings = port;
    s.UseTelnet = true;
    EXPECT_EQ(TcpConnect::HostLine(s), "Host 127.0.0.1:" + port);
    ASSERT_TRUE(TcpConnect::SetUp(line, s));
    EXPECT_TRUE(line.UsingTelnet);
    ASSERT_TRUE(TapLogin(line, TapLoginSettings{"secret", false, -1}));
    TcpConnect::Release(line);
    EXPECT_EQ(tc.State(), 0);

    // Settings that name no port: a failed connection, not a halt.
    for (const char* bad : {"", "x", "0", "65536", "12.5"}) {
        s.ModemSettings = bad;
        EXPECT_FALSE(TcpConnect::SetUp(line, s)) << bad;
    }
    mdlZLErrorLogging::FlushLogQueues();
    const QString log = QString::fromLatin1(readFile(path("Logs/ZLConnector2.log")));
    EXPECT_EQ(log.count("Unable to connect to carrier"), 5);
    EXPECT_EQ(log.count("Negotiating telnet options"), 1);
    EXPECT_TRUE(log.contains("Disconnected from server"));
}

TEST_F(TapSimTest, RefusedConnectionEndsAtOnceSilentHostAfterFifteenSeconds)
{
    TcpControl tc;
    TcpLine line(tc);
    // Virtual time whose pauses let the socket's events run for a moment.
    qint64 now = 0;
    LineClock clock;
    clock.nowMs = [&] { return now; };
    clock.pause = [&](double sec) {
        spinEvents(5);
        now += qint64(sec * 1000);
    };
    line.Clock = clock;
    TcpSetUpSettings s;
    s.PhoneNumber = "127.0.0.1";
    quint16 closed = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    s.ModemSettings = QString::number(closed);
    EXPECT_FALSE(TcpConnect::SetUp(line, s));
    EXPECT_LT(now, 15000);

    SilentPort silent;
    ASSERT_NE(silent.port(), 0);
    s.ModemSettings = QString::number(silent.port());
    now = 0;
    EXPECT_FALSE(TcpConnect::SetUp(line, s));
    EXPECT_GE(now, 15000);
    EXPECT_LE(now, 15700);  // and the 0.5 s pause after closing the first socket
    mdlZLErrorLogging::FlushLogQueues();
    const QString log = QString::fromLatin1(readFile(path("Logs/ZLConnector2.log")));
    EXPECT_EQ(log.count("Unable to connect to carrier"), 1);  // the refused one
}

// A peer that answers and hangs up: what it sent is kept and logged, and the
// wait ends at once instead of running out its time.
TEST_F(TapSimTest, WaitEndsWhenThePeerHasGone)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = server.nextPendingConnection();
        QTimer::singleShot(800, peer, [peer] {
            peer->write("\x06\r");
            peer->flush();
            peer->disconnectFromHost();
        });
    });
    TcpControl tc;
    TcpLine line(tc);
    TcpSetUpSettings s;
    s.PhoneNumber = "127.0.0.1";
    s.ModemSettings = QString::number(server.serverPort());
    ASSERT_TRUE(TcpConnect::SetUp(line, s));
    line.ClearWaitTriggers();
    line.SetWaitTrigger("never");
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(line.WaitForData(20, true, false), 0);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(line.ReceiveBuffer, QByteArray("\x06\r"));
    line.SendToModem("\x04\r", true, false);
    mdlZLErrorLogging::FlushLogQueues();
    const QString log = QString::fromLatin1(readFile(path("Logs/ZLConnector2.log")));
    EXPECT_TRUE(log.contains("Received:<ACK><CR>"));
    EXPECT_TRUE(log.contains("Unable to send, connection lost"));
}

// The simulator's scripts: one answer per login and per block, the last one
// repeating; its record checks every checksum.
TEST_F(TapSimTest, ScriptedAnswers)
{
    const QByteArray out = startSim({"--tcp", "0", "--login", "nak,ackgo", "--blocks", "nak,rs,ack,eot"});
    const qsizetype at = out.indexOf("PORT ");
    ASSERT_GE(at, 0);
    TcpControl tc;
    TcpLine line(tc);
    TcpSetUpSettings s;
    s.PhoneNumber = "127.0.0.1";
    s.ModemSettings = QString::fromLatin1(out.mid(at + 5, out.indexOf('\n', at) - at - 5));
    ASSERT_TRUE(TcpConnect::SetUp(line, s));
    ASSERT_TRUE(TapLogin(line, TapLoginSettings{"secret", false, -1}));
    TapTransmission t(line);
    int rejected = 0;
    t.RejectMessage = [&] { ++rejected; };
    struct Row {
        bool done, permanent, disconnecting;
    };
    for (const Row& r : {Row{false, false, false}, Row{false, true, false}, Row{true, false, false},
                         Row{false, false, true}}) {
        t.StartMessage();
        t.SendPackets({QByteArray("Disk full")}, "1234567", 7);
        EXPECT_EQ(t.MessageDone, r.done);
        EXPECT_EQ(t.PermanentFailure, r.permanent);
        EXPECT_EQ(t.Disconnecting, r.disconnecting);
    }
    EXPECT_EQ(rejected, 1);
    TcpConnect::Release(line);
    const QStringList rec = recordWith("close 1");
    EXPECT_EQ(rec.count(kLogin), 2);
    EXPECT_EQ(rec.count("block 02 31 32 33 34 35 36 37 0d 44 69 73 6b 20 66 75 6c 6c 0d 03 34 3e 39 0d ok"), 4);
}

}  // namespace
