// zltcp as a program copied to a fresh folder: a second instance installed
// by its switches, run as that service (its log, datagram module and file
// names carry the tag), fed records over TCP with the accept text after each
// file, and stopped by SIGTERM with the stop line last and the service
// events in order.
#include "servers/SocketServerRun.h"
#include "support/FixtureModes.h"
#include "support/ports/TestPorts.h"
#include "support/UdpCatcher.h"
#include "support/ZlTest.h"

#include <gtest/gtest.h>

namespace {

class TcpProgramTest : public ZlTest {};

TEST_F(TcpProgramTest, AnInstanceFilesRecordsAndStopsOnSigterm)
{
    SocketServerRun run(path("prog"), program(QStringLiteral("zltcp")), environment());
    ASSERT_TRUE(run.Copied());
    EXPECT_EQ(run.Switches({QStringLiteral("/install"), QStringLiteral("/name:ZlTcpServer2"),
                            QStringLiteral("/user:nobody"), QStringLiteral("/password:Pw-7Kq2-secret")}),
              0);
    const QByteArray unit = run.Read(QStringLiteral("units/zltcpserver2.service"));
    EXPECT_TRUE(unit.contains("User=nobody")) << unit.toStdString();
    EXPECT_TRUE(unit.contains("Environment=ZEPHLINK_SERVICE_NAME=ZlTcpServer2"));
    EXPECT_FALSE(unit.contains("Pw-7Kq2-secret"));

    UdpCatcher monitor;
    ASSERT_TRUE(monitor.ok());
    FixtureModes::Folder(path("out"));
    const quint16 port = ZlTestPorts::FreePort();
    run.Write(QStringLiteral("zltcp.ini"), "[Server]\nPort=" + QByteArray::number(port) + "\nOutputFolder=" +
                                               path("out").toUtf8() +
                                               "\nStaticRecipient=ops\nAcceptResponse=OK\\013\\010\n"
                                               "LogToMonitor=1\nMonitorPort=" +
                                               QByteArray::number(monitor.port()) + "\n");
    ASSERT_TRUE(run.StartService(QStringLiteral("ZlTcpServer2"), port)) << run.Read("stderr.txt").toStdString();
    QTcpSocket c;
    c.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(c.waitForConnected(10000));
    c.write("FIRE in hall 3\r\nSMOKE in hall 4\r\n");
    QByteArray answers;
    EXPECT_TRUE(waitFor([&] {
        c.waitForReadyRead(50);
        answers += c.readAll();
        return answers.count("OK\r\n") == 2;
    })) << answers.toStdString();
    const QStringList names = QDir(path("out")).entryList({QStringLiteral("*.asc")}, QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 2);
    for (const QString& n : names)
        EXPECT_TRUE(n.startsWith(QStringLiteral("2-"))) << n.toStdString();
    EXPECT_EQ(readFile(path("out/") + names[0]), QByteArray("ops\r\nFIRE in hall 3\r\n"));
    c.disconnectFromHost();
    // The connection's end is logged before the stop, so the stop line stays last.
    ASSERT_TRUE(waitFor([&] { return run.Read(QStringLiteral("zltcp2.log")).contains("< TCP Connection Disconnected"); }));

    EXPECT_TRUE(run.StopsInOrder(QStringLiteral("zltcp2.log"), "ZL TCP Server stopped"));
    EXPECT_TRUE(SocketServerRun::AnyStartsWith(monitor.take(1, 3000), "TCP2|"));
}

}  // namespace
