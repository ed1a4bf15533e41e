// The shipped connector delivering SMS through gsmsim as a telnet terminal
// server with a console login, on both engines: the carrier's message_limit
// of 2 packets gives a second connection with its own negotiation and login,
// the password is in no log and no datagram, a data byte 255 reaches the
// modem as data; a carrier on port 22 or with TcpProtocol "ssh" is handed
// to the SSH sender and never connected here. Through Debian's ser2net as a
// telnet terminal server before gsmsim's pty, without a console login, the
// same dialogue reaches the modem.
#include "connector/gsm/GsmProgram.h"
#include "support/ports/TestPorts.h"

#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

class GsmTcpProgram : public GsmProgram {};
ZL_DB_ENGINES(GsmTcpProgram);

TEST_P(GsmTcpProgram, TelnetLoginAndTheMessageLimit)
{
    const QString port = startSim({"--tcp", "0", "--telnet", "--login", "gsm:s3cret", "--cmgf", "1"});
    ASSERT_FALSE(port.isEmpty());
    addGsmCarrier("GIP1", "gip", port, "127.0.0.1", 2, "gsm", "s3cret");
    addTemplate(30, "GIP1", "UseTelnet = True\r\n");
    addTemplate(20, "4", "GSMUseCmgf = True\r\nGSMUseCmgs = True\r\n");
    addRecipient("ops", "+15550001");
    dedicate(4, "GIP1");
    const int a = addMessage("GIP1", "one");
    const int b = addMessage("GIP1", "two");
    const int c = addMessage("GIP1", QStringLiteral("thr\u00ffee"));
    startConnector(4);
    ASSERT_TRUE(waitFor([&] { return flag(a, "sent") && flag(b, "sent") && flag(c, "sent"); }, 60000))
        << log("ZLConnector4.log").toStdString();
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector4.log").count("Disconnected from host") >= 2; }, 20000));
    for (int id : {a, b, c})
        EXPECT_FALSE(flag(id, "error"));
    const QStringList j = simJournal();
    EXPECT_EQ(j.count("connect"), 2) << j.join('\n').toStdString();
    EXPECT_EQ(j.count("login gsm"), 2);
    EXPECT_TRUE(j.contains("text thr<255>ee")) << j.join('\n').toStdString();
    const QString l = log("ZLConnector4.log");
    EXPECT_EQ(l.count("Carrier message limit reached, Reconnecting..."), 1);
    EXPECT_EQ(l.count("Negotiating telnet options"), 2);
    EXPECT_EQ(l.count("Received password prompt"), 2);
    EXPECT_TRUE(l.contains("Connect using GSM-AT-IP protocol"));
    EXPECT_TRUE(l.contains("Host 127.0.0.1:" + port));
    EXPECT_FALSE(l.contains("No more pending messages"));
    EXPECT_FALSE(l.contains("s3cret"));
    for (const QString& name : QDir(path("Logs")).entryList(QDir::Files))
        EXPECT_FALSE(log(name).contains("s3cret")) << name.toStdString();
    for (const QString& d : datagrams(3, 5000))
        EXPECT_FALSE(d.contains("s3cret"));
}

TEST_P(GsmTcpProgram, ThroughSer2netInTelnetMode)
{
    const QString ser2net = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (ser2net.isEmpty())
        GTEST_SKIP() << "ser2net is not installed";
    ASSERT_TRUE(startSerialSim(5, {"--cmgf", "1"}));
    const quint16 port = ZlTestPorts::FreePort();
    ASSERT_NE(port, 0);
    writeFile(path("ser2net.yaml"), QStringLiteral("%YAML 1.1\n---\nconnection: &gsm\n"
                                                   "    accepter: telnet,tcp,127.0.0.1,%1\n"
                                                   "    enable: on\n"
                                                   "    connector: serialdev,%2,9600n81,local\n")
                                        .arg(port)
                                        .arg(path("com5"))
                                        .toUtf8());
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    server.start(ser2net, {"-n", "-u", "-c", path("ser2net.yaml"), "-P", path("ser2net.pid")});
    ASSERT_TRUE(server.waitForStarted());
    ASSERT_TRUE(waitFor([&] {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        return s.waitForConnected(500);
    }, 10000));
    addGsmCarrier("S2N", "gip", QString::number(port), "127.0.0.1", 0, "gsm", "unused");
    addTemplate(30, "S2N", "UseTelnet = True\r\nUseCarrierAuth = False\r\n");
    addTemplate(20, "4", "GSMUseCmgf = True\r\nGSMUseCmgs = True\r\n");
    addRecipient("ops", "+15550001");
    dedicate(4, "S2N");
    const int a = addMessage("S2N", "via the terminal server");
    startConnector(4);
    const bool sent = waitFor([&] { return flag(a, "sent"); }, 60000);
    server.terminate();
    server.waitForFinished(5000);
    ASSERT_TRUE(sent) << log("ZLConnector4.log").toStdString();
    EXPECT_FALSE(flag(a, "error")) << log("ZLConnector4.log").toStdString();
    const QStringList c = simCommands();
    EXPECT_TRUE(c.contains("cmd AT+CMGS=\"+15550001\"")) << c.join('\n').toStdString();
    EXPECT_TRUE(c.contains("text via the terminal server")) << c.join('\n').toStdString();
    // The own log reaches the disk at the connector's next flush, maybe
    // after the row's flag.
    EXPECT_TRUE(waitFor([&] { return log("ZLConnector4.log").contains("Negotiating telnet options"); }, 20000))
        << log("ZLConnector4.log").toStdString();
    EXPECT_FALSE(log("ZLConnector4.log").contains("Waiting for password prompt"));
}

TEST_P(GsmTcpProgram, SshCarriersAreHandedOver)
{
    const QString port = startSim({"--tcp", "0", "--cmgf", "1"});
    ASSERT_FALSE(port.isEmpty());
    addGsmCarrier("VIA22", "gip", "22", "127.0.0.1");
    addGsmCarrier("VIASSH", "gip", port, "127.0.0.1");
    addTemplate(30, "VIASSH", "TcpProtocol = SSH\r\n");
    addRecipient("ops", "+15550001");
    setDialer(4, true, true, "VIA22|VIASSH");
    addMessage("VIA22", "one");
    addMessage("VIASSH", "two");
    startConnector(4);
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector4.log").count("Connect using GSM-AT-IP SSH protocol") >= 2; },
                        30000))
        << log("ZLConnector4.log").toStdString();
    EXPECT_FALSE(log("ZLConnector4.log").contains("Connect using GSM-AT-IP protocol"));
    // The simulator is no SSH server: the SSH sender gets no session there
    // and no AT command is written.
    for (const QString& line : simJournal())
        EXPECT_FALSE(line.startsWith("cmd AT")) << line.toStdString();
}

}  // namespace
