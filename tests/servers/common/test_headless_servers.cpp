// The socket servers started as desktop programs where DISPLAY names no
// display they can reach (set but empty, or a display no X server answers):
// each runs headless and serves a real client on loopback, where Qt's
// platform start would have aborted it. A settings file passed over has its
// line in the home's Logs/ and on standard error as well as in the server's
// own log.
#include "servers/SocketServerRun.h"
#include "support/FixtureModes.h"
#include "support/SilentDisplay.h"
#include "support/UnservedDisplay.h"
#include "support/Wait.h"
#include "support/ZlTest.h"
#include "support/ports/TestPorts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <sys/stat.h>

namespace {

struct Server {
    const char* program;
    const char* ini;
    const char* moduleName;  // its log's name in Logs/
    const char* settings;    // the ini's lines after the port and the output folder
    bool udp;
};

const Server kServers[] = {
    {"zlsnpp", "zlsnpp.ini", "ZLSNPPServer", "", false},
    {"zltcp", "zltcp.ini", "ZlTcpServer", "StaticRecipient=ops\nAcceptResponse=OK\\013\\010\n", false},
    {"zltapip", "zltapip.ini", "ZLTAPIPServer", "", false},
    {"zludp", "zludp.ini", "ZlUdpServer", "StaticRecipient=ops\nEndOfRecordTimeout=200\n", true},
};

class HeadlessServers : public ZlTest {
protected:
    // The server's settings as the operator installs them.
    QByteArray settings(const Server& s, quint16 port) const
    {
        return "[Server]\nPort=" + QByteArray::number(port) + "\nOutputFolder=" + path("out").toUtf8() + "\n" + s.settings;
    }
    // The server answers a client: SNPP's greeting, TAP's logon prompt, the
    // raw TCP server's answer to a record, or the UDP server's page file.
    ::testing::AssertionResult serves(const Server& s, quint16 port) const
    {
        if (s.udp) {
            QUdpSocket sender;
            sender.writeDatagram("ALARM\r\n", QHostAddress::LocalHost, port);
            const bool filed = waitFor([&] {
                return !QDir(path("out")).entryList({QStringLiteral("*.asc")}, QDir::Files).isEmpty();
            }, 20000);
            return filed ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no page filed";
        }
        QTcpSocket c;
        c.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!c.waitForConnected(10000))
            return ::testing::AssertionFailure() << "no connection";
        QByteArray expected = "220 ";
        if (QLatin1String(s.program) == QLatin1String("zltapip"))
            expected = "ID=";
        if (QLatin1String(s.program) == QLatin1String("zltcp")) {
            c.write("FIRE in hall 3\r\n");
            expected = "OK\r\n";
        }
        QByteArray got;
        const bool answered = waitFor([&] {
            c.waitForReadyRead(50);
            got += c.readAll();
            return got.contains(expected);
        }, 20000);
        return answered ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "got: " << got.toStdString();
    }
};

TEST_F(HeadlessServers, EachRunsHeadlessAndServesWhereNoDisplayAnswers)
{
    const QString unserved = UnservedDisplay();
    ASSERT_FALSE(unserved.isEmpty()) << "no free X display number";
    const QString displays[] = {QString(), unserved};
    for (const Server& s : kServers)
        for (const QString& display : displays) {
            SCOPED_TRACE(std::string(s.program) + " with DISPLAY=" + display.toStdString());
            const QString folder = path("run-") + QLatin1String(s.program) + (display.isEmpty() ? "-empty" : "-unserved");
            FixtureModes::Folder(path("out"));
            SocketServerRun run(folder, program(QLatin1String(s.program)), environment());
            ASSERT_TRUE(run.Copied());
            const quint16 port = ZlTestPorts::FreePort();
            run.Write(QLatin1String(s.ini), settings(s, port));
            const QString log = QLatin1String(s.program) + QStringLiteral(".log");
            ASSERT_TRUE(run.StartDesktop({{QStringLiteral("DISPLAY"), display}}, s.udp ? 0 : port, log))
                << run.Read(QStringLiteral("stderr.txt")).toStdString();
            if (s.udp) {
                ASSERT_TRUE(waitFor([&] { return ZlTestPorts::UdpBound(port); }, 20000)) << run.Read(log).toStdString();
            }
            EXPECT_TRUE(serves(s, port)) << run.Read(log).toStdString();
            EXPECT_EQ(run.process.state(), QProcess::Running) << run.Read(QStringLiteral("stderr.txt")).toStdString();
            EXPECT_TRUE(run.Terminate()) << run.Read(QStringLiteral("stderr.txt")).toStdString();
            QDir(path("out")).removeRecursively();
        }
}

// A display that accepts and never answers, at its abstract socket, its TCP
// port or a Wayland socket, or one that answers the check and then not the
// toolkit's own connection: the server (the shared frame of all four)
// counts it as none once the bound has passed (started again without it,
// for the toolkit's), says so on standard error and in its log, and serves
// headless.
TEST_F(HeadlessServers, ASilentDisplayIsNoneOnceTheBoundHasPassed)
{
    using Kind = SilentDisplay::Kind;
    const SilentDisplay displays[] = {{Kind::AbstractSocket, QString()},
                                      {Kind::Tcp, QString()},
                                      {Kind::Wayland, path(QStringLiteral("wayland-silent"))},
                                      {Kind::FallsSilent, QString()}};
    const Server& s = kServers[0];
    for (const SilentDisplay& display : displays) {
        ASSERT_TRUE(display.Listening()) << display.Setting().first.toStdString();
        const QString setting = display.Setting().first + QLatin1Char('=') + display.Setting().second;
        SCOPED_TRACE(setting.toStdString());
        FixtureModes::Folder(path("out"));
        SocketServerRun run(path("run-") + display.Setting().first + QString::number(&display - displays),
                            program(QLatin1String(s.program)), environment());
        ASSERT_TRUE(run.Copied());
        const quint16 port = ZlTestPorts::FreePort();
        run.Write(QLatin1String(s.ini), settings(s, port));
        const QString log = QLatin1String(s.program) + QStringLiteral(".log");
        ASSERT_TRUE(run.StartDesktop({display.Setting()}, port, log)) << run.Read(QStringLiteral("stderr.txt")).toStdString();
        const QByteArray line = "No answer from " + setting.toUtf8() + " within 5 s - running without a window";
        EXPECT_TRUE(run.Read(QStringLiteral("stderr.txt")).contains(QByteArray(s.moduleName) + ": " + line))
            << run.Read(QStringLiteral("stderr.txt")).toStdString();
        EXPECT_TRUE(waitFor([&] { return run.Read(log).contains(line); }, 20000)) << run.Read(log).toStdString();
        EXPECT_TRUE(serves(s, port)) << run.Read(log).toStdString();
        EXPECT_EQ(display.AnsweredOnce(), display.Which() == Kind::FallsSilent);
        EXPECT_TRUE(run.Terminate()) << run.Read(QStringLiteral("stderr.txt")).toStdString();
        QDir(path("out")).removeRecursively();
    }
}

// The mark of a start again in place (the display the first start could
// not reach) counts only in that start: handed down in the environment by
// whatever started the server it names nothing, and the server, with no
// display named, says nothing of one. What it names is written as one
// line: carriage returns and line feeds in it write no line of their own.
TEST_F(HeadlessServers, ASilentDisplaysMarkCountsOnlyInTheStartAgainInPlace)
{
    const Server& s = kServers[0];
    const QByteArray forged = "DISPLAY=:0\r\n2027-01-01 00:00:00 forged line";
    const struct Case {
        const char* what;
        QStringList launcher;  // what starts the server
        bool named;            // the mark names a display in its line
    } cases[] = {
        {"handed down", {QStringLiteral("/usr/bin/env"), QStringLiteral("ZEPHLINK_SILENT_DISPLAY=1:") + QString::fromUtf8(forged)}, false},
        // The process that starts the server passes on its own id, as the
        // start again in place does: the mark is read, as one line.
        {"in the same process",
         {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
          QStringLiteral("exec /usr/bin/env ZEPHLINK_SILENT_DISPLAY=\"$$:%1\" \"$0\"").arg(QString::fromUtf8(forged))},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureModes::Folder(path("out"));
        SocketServerRun run(path("run-") + QLatin1String(c.named ? "named" : "handed"), program(QLatin1String(s.program)),
                            environment());
        ASSERT_TRUE(run.Copied());
        const quint16 port = ZlTestPorts::FreePort();
        run.Write(QLatin1String(s.ini), settings(s, port));
        run.Launcher = c.launcher;
        const QString log = QLatin1String(s.program) + QStringLiteral(".log");
        ASSERT_TRUE(run.StartDesktop({}, port, log)) << run.Read(QStringLiteral("stderr.txt")).toStdString();
        EXPECT_TRUE(serves(s, port)) << run.Read(log).toStdString();
        const QByteArray err = run.Read(QStringLiteral("stderr.txt"));
        const QByteArray line = "No answer from DISPLAY=:0??2027-01-01 00:00:00 forged line within 5 s - running without a window";
        if (c.named) {
            EXPECT_TRUE(err.contains(QByteArray(s.moduleName) + ": " + line + "\n")) << err.toStdString();
            EXPECT_TRUE(waitFor([&] { return run.Read(log).contains(line); }, 20000)) << run.Read(log).toStdString();
        } else {
            EXPECT_FALSE(err.contains("No answer from")) << err.toStdString();
            EXPECT_FALSE(run.Read(log).contains("No answer from")) << run.Read(log).toStdString();
        }
        EXPECT_FALSE(run.Read(log).contains("\n2027-01-01 00:00:00 forged")) << run.Read(log).toStdString();
        EXPECT_FALSE(err.contains("\n2027-01-01 00:00:00 forged")) << err.toStdString();
        EXPECT_TRUE(run.Terminate()) << err.toStdString();
        QDir(path("out")).removeRecursively();
    }
}

// A settings file its group may write is passed over: its line is in the
// server's own log, in the program's log of the home's Logs/ where the
// family's other refusals are read, and on standard error.
TEST_F(HeadlessServers, APassedOverSettingsFileHasItsLineInTheHomesLogs)
{
    for (const Server& s : kServers) {
        SCOPED_TRACE(s.program);
        const QString folder = path("run-") + QLatin1String(s.program);
        SocketServerRun run(folder, program(QLatin1String(s.program)), environment());
        ASSERT_TRUE(run.Copied());
        const quint16 port = ZlTestPorts::FreePort();
        run.Write(QLatin1String(s.ini), settings(s, port));
        const QString ini = run.File(QLatin1String(s.ini));
        ASSERT_EQ(::chmod(QFile::encodeName(ini).constData(), 0664), 0);
        const QString homeLog = path("Logs/") + QLatin1String(s.moduleName) + QStringLiteral(".log");
        const QString programLog = QLatin1String(s.program) + QStringLiteral(".log");
        // The defaults' port may be taken or closed to this account: the
        // line comes before the listener either way.
        run.StartDesktop({}, 0, QString());
        ASSERT_TRUE(waitFor([&] { return readFile(homeLog).contains(ini.toUtf8()); }, 20000))
            << readFile(homeLog).toStdString() << run.Read(QStringLiteral("stderr.txt")).toStdString();
        const QByteArray line = readFile(homeLog);
        EXPECT_TRUE(line.contains("writable by its group - passed over: " + ini.toUtf8())) << line.toStdString();
        ASSERT_TRUE(waitFor([&] { return run.Read(programLog).contains("passed over: " + ini.toUtf8()); }, 20000))
            << run.Read(programLog).toStdString();
        run.process.kill();
        run.process.waitForFinished(10000);
        const QByteArray err = run.Read(QStringLiteral("stderr.txt"));
        EXPECT_TRUE(err.contains(QByteArray(s.moduleName) + ": ")) << err.toStdString();
        EXPECT_TRUE(err.contains("passed over: " + ini.toUtf8())) << err.toStdString();
    }
}

}  // namespace
