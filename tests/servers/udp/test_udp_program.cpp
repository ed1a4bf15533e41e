// zludp as a program copied to a fresh folder: a second instance installed
// by its switches, run as that service (its log, datagram module and file
// names carry the tag), fed a record split over two datagrams and a rest
// taken by the end-of-record wait, and stopped by SIGTERM with the stop line
// last and the service events in order.
#include "servers/SocketServerRun.h"
#include "support/FixtureModes.h"
#include "support/ports/TestPorts.h"
#include "support/UdpCatcher.h"
#include "support/ZlTest.h"

#include <gtest/gtest.h>

#include <QUdpSocket>

namespace {

class UdpProgramTest : public ZlTest {};

TEST_F(UdpProgramTest, AnInstanceFilesDatagramRecordsAndStopsOnSigterm)
{
    SocketServerRun run(path("prog"), program(QStringLiteral("zludp")), environment());
    ASSERT_TRUE(run.Copied());
    EXPECT_EQ(run.Switches({QStringLiteral("/install"), QStringLiteral("/name:ZlUdpServer2")}), 0);
    EXPECT_TRUE(run.Read(QStringLiteral("units/zludpserver2.service"))
                    .contains("Environment=ZEPHLINK_SERVICE_NAME=ZlUdpServer2"));

    UdpCatcher monitor;
    ASSERT_TRUE(monitor.ok());
    FixtureModes::Folder(path("out"));
    const quint16 port = ZlTestPorts::FreePort();
    run.Write(QStringLiteral("zludp.ini"), "[Server]\nPort=" + QByteArray::number(port) + "\nOutputFolder=" +
                                               path("out").toUtf8() +
                                               "\nStaticRecipient=ops\nEndOfRecordTimeout=1000\n"
                                               "LogToMonitor=1\nMonitorPort=" +
                                               QByteArray::number(monitor.port()) + "\n");
    ASSERT_TRUE(run.StartService(QStringLiteral("ZlUdpServer2"), 0, QStringLiteral("zludp2.log")))
        << run.Read("stderr.txt").toStdString();
    // The start line comes before the port is bound; a datagram sent sooner
    // would be lost.
    ASSERT_TRUE(waitFor([&] { return ZlTestPorts::UdpBound(port); }, 20000)) << run.Read("zludp2.log").toStdString();
    QUdpSocket s;
    s.writeDatagram("ALA", QHostAddress::LocalHost, port);
    s.writeDatagram("RM\r\nR2", QHostAddress::LocalHost, port);
    const auto files = [&] { return QDir(path("out")).entryList({QStringLiteral("*.asc")}, QDir::Files, QDir::Name); };
    ASSERT_TRUE(waitFor([&] { return files().size() == 2; })) << run.Read("zludp2.log").toStdString();
    QStringList texts;
    for (const QString& n : files()) {
        EXPECT_TRUE(n.startsWith(QStringLiteral("2-"))) << n.toStdString();
        texts << QString::fromUtf8(readFile(path("out/") + n));
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("ops\r\nALARM\r\n"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("ops\r\nR2\r\n"))) << texts.join('|').toStdString();

    EXPECT_TRUE(run.StopsInOrder(QStringLiteral("zludp2.log"), "ZL UDP Server stopped"));
    EXPECT_TRUE(SocketServerRun::AnyStartsWith(monitor.take(1, 3000), "UDP2|"));
}

}  // namespace
