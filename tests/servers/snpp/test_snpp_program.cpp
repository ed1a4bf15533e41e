// zlsnpp as a program copied to a fresh folder: a second instance installed
// by its switches, then run as that service (its log, datagram module and
// file names carry the tag), paged through Net::SNPP, and stopped by
// SIGTERM with the stop line last and the service events in order.
#include "support/FixtureModes.h"
#include "support/TestSignal.h"
#include "support/SnppClientRun.h"
#include "support/Wait.h"
#include "support/ports/TestPorts.h"
#include "support/ZlTest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>

#include <QStandardPaths>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs a private copy of the program as a separate process. The program keeps its settings, PIN
// list and log beside itself, so copying it into the test's folder lets a test write those files
// and read the log without touching an installed one. Each test starts the process with env() and
// ends it itself.
class SnppProgramTest : public ZlTest {
protected:
    QString prog() const { return path("prog/zlsnpp"); }
    void SetUp() override
    {
        ZlTest::SetUp();
        FixtureModes::Folder(path("prog"));
        FixtureModes::Folder(path("out"));
        ASSERT_TRUE(QFile::copy(program(QStringLiteral("zlsnpp")), prog()));
        // QFile::copy() carries over the mode of the built program, whatever that is. This sets it
        // to read, write and execute for the owner and nothing for the group or others.
        QFile::setPermissions(prog(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Points the unit folder and the event log into the test's folder and puts /bin/true, which
    // does nothing and succeeds, in the place of systemctl. The display variables go because a
    // service has no desktop session, and the program must run without one.
    QProcessEnvironment env() const
    {
        QProcessEnvironment e = environment();
        e.insert(QStringLiteral("ZEPHLINK_UNIT_DIR"), path("units"));
        e.insert(QStringLiteral("ZEPHLINK_EVENT_LOG"), path("events.txt"));
        e.insert(QStringLiteral("ZEPHLINK_SYSTEMCTL"), QStringLiteral("/bin/true"));
        e.remove(QStringLiteral("DISPLAY"));
        e.remove(QStringLiteral("WAYLAND_DISPLAY"));
        e.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return e;
    }
};

TEST_F(SnppProgramTest, InstallWritesTheInstanceUnitWithoutThePassword)
{
    FixtureModes::Folder(path("units"));
    QProcess p;
    p.setProcessEnvironment(env());
    p.start(prog(), {QStringLiteral("/install"), QStringLiteral("/name:ZLSNPPServer2"), QStringLiteral("/user:nobody"),
                     QStringLiteral("/password:Pw-7Kq2-secret")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The unit's file name is the service name in lower case, while the Environment line inside it
    // keeps the name as it was given.
    const QByteArray unit = readFile(path("units/zlsnppserver2.service"));
    EXPECT_TRUE(unit.contains("User=nobody")) << unit.toStdString();
    EXPECT_TRUE(unit.contains("Environment=ZEPHLINK_SERVICE_NAME=ZLSNPPServer2"));
    // The unit runs as "nobody", and without this capability an ordinary user can't bind a port
    // below 1024.
    EXPECT_TRUE(unit.contains("AmbientCapabilities=CAP_NET_BIND_SERVICE"));
    EXPECT_FALSE(unit.contains("Pw-7Kq2-secret"));
    // Used as part of a path, this name would lead out of the unit folder, so the install has to
    // fail.
    p.start(prog(), {QStringLiteral("/install"), QStringLiteral("/name:../evil")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_NE(p.exitCode(), 0);
}

TEST_F(SnppProgramTest, AnInstanceServesPagesThroughNetSnppAndStopsOnSigterm)
{
    const quint16 port = ZlTestPorts::FreePort();
    writeFile(path("prog/zlsnpp.ini"), "[Server]\nPort=" + QByteArray::number(port) + "\nOutputFolder=" +
                                           path("out").toUtf8() + "\nSilentRejections=0\nExtractSender=1\n");
    // The first row is a single id, john. The second is a range: 150 lies between 100 and 199, so
    // it goes to ops, and its file begins "ops 150". "nobody" matches neither row and, with
    // SilentRejections=0, is refused at PAGE.
    writeFile(path("prog/PinInfo.txt"), "\"john\",\"john\",\"ZL_Recipient\"\n\"100\",\"199\",\"ops\"\n");
    // Started under a loose umask, it still writes as the family does.
    const mode_t umaskBefore = ::umask(022);
    QProcess server;
    QProcessEnvironment e = env();
    // systemd sets INVOCATION_ID for the services it starts; set by hand, together with the
    // service name, it makes this start look like that of the installed instance.
    e.insert(QStringLiteral("INVOCATION_ID"), QStringLiteral("test"));
    e.insert(QStringLiteral("ZEPHLINK_SERVICE_NAME"), QStringLiteral("ZLSNPPServer2"));
    server.setProcessEnvironment(e);
    server.start(prog(), {});
    ASSERT_TRUE(server.waitForStarted(10000));
    ::umask(umaskBefore);
    // waitForStarted() tells that the process runs, not that it listens yet; a client started at
    // once could be refused.
    ASSERT_TRUE(snppListening(port));
    QString out;
    // A fatal failure inside the helper returns from the helper alone. The macro ends this test as
    // well, so the checks below don't run on an empty output.
    ASSERT_NO_FATAL_FAILURE(runSnppClient(port,
                                          {QStringLiteral("john=Disk full"), QStringLiteral("150=Plant 4: pump failed"),
                                           QStringLiteral("nobody=x")},
                                          out));
    EXPECT_TRUE(out.contains(QStringLiteral("GREETING 220 Zephlink SNPP Server Ready"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("PAGE 250 Pager ID john Accepted")));
    EXPECT_TRUE(out.contains(QStringLiteral("MESS 250 Message Text Accepted")));
    EXPECT_TRUE(out.contains(QStringLiteral("SEND 250 Message Accepted")));
    EXPECT_TRUE(out.contains(QStringLiteral("PAGE 550 Pager ID nobody Not Accepted")));

    QStringList texts;
    const QStringList names = QDir(path("out")).entryList({QStringLiteral("*.asc")}, QDir::Files, QDir::Name);
    for (const QString& n : names) {
        // The "2-" comes from the instance ZLSNPPServer2, so two instances that share an output
        // folder don't write the same file names.
        EXPECT_TRUE(n.startsWith(QStringLiteral("2-"))) << n.toStdString();
        // Qt's permission flags are hex digits that read like octal ones: 0x0640 is read and write
        // for the user, read for the group, nothing for others. The mask drops the separate owner
        // bits (0x7000), which would otherwise spoil the comparison. Under the umask 022 set
        // above, a file created with the usual 0666 would be 0644, so 0640 shows that the program
        // narrows the mode itself.
        EXPECT_EQ(QFileInfo(path("out/") + n).permissions() & 0x0777, QFileDevice::Permissions(0x0640)) << n.toStdString();
        texts << QString::fromUtf8(readFile(path("out/") + n));
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("john\r\n\r\nDisk full\r\n"),
                                  QStringLiteral("ops 150\r\nPlant\r\n4: pump failed\r\n")}));

    // The log is read after the process has ended, since the stop line has to be its last.
    TestSignal::Send(server, SIGTERM);
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(QFileInfo(path("prog/zlsnpp2.log")).permissions() & 0x0777, QFileDevice::Permissions(0x0640));
    const QList<QByteArray> lines = readFile(path("prog/zlsnpp2.log")).trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().trimmed().endsWith("SNPP Server stopped")) << lines.last().toStdString();
    const QByteArray events = readFile(path("events.txt"));
    // indexOf() gives -1 for an event that is missing, so a >= 0 with a < b < c proves that all
    // three are there as well as their order.
    const qsizetype a = events.indexOf("110 "), b = events.indexOf("105 "), c = events.indexOf("107 ");
    EXPECT_TRUE(a >= 0 && a < b && b < c) << events.toStdString();
}

// HylaFAX's sendpage logs on as its user, then asks for "SITE HELP NOTIFY"
// and "LEVE 1", which zlsnpp does not offer: it gives up, and no file exists.
TEST_F(SnppProgramTest, SendpageGivesUpAtTheCommandsNotOffered)
{
    const QString sendpage = QStandardPaths::findExecutable(QStringLiteral("sendpage"));
    if (sendpage.isEmpty())
        GTEST_SKIP() << "hylafax-client missing";
    // sendpage sends the name of the account it runs under as its login, so that name has to be
    // the server's password here. An account without a passwd entry gives null, which the check
    // stops before pw_name is read.
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    const quint16 port = ZlTestPorts::FreePort();
    writeFile(path("prog/zlsnpp.ini"), "[Server]\nPort=" + QByteArray::number(port) + "\nOutputFolder=" +
                                           path("out").toUtf8() + "\nLogin=" + QByteArray(me->pw_name) + "\n");
    writeFile(path("prog/PinInfo.txt"), "\"john\",\"john\",\"ZL_Recipient\"\n");
    QProcess server;
    server.setProcessEnvironment(env());
    server.start(prog(), {});
    ASSERT_TRUE(server.waitForStarted(10000));
    ASSERT_TRUE(snppListening(port));
    QProcess client;
    // With no input to read, the client can't sit waiting on the terminal of whoever runs the
    // tests.
    client.setStandardInputFile(QProcess::nullDevice());
    client.start(sendpage, {QStringLiteral("-v"), QStringLiteral("-h"), QStringLiteral("127.0.0.1:%1").arg(port),
                            QStringLiteral("-p"), QStringLiteral("john"), QStringLiteral("Disk full")});
    ASSERT_TRUE(client.waitForFinished(60000));
    const QByteArray said = client.readAllStandardOutput() + client.readAllStandardError();
    EXPECT_NE(client.exitCode(), 0) << said.toStdString();
    // Shows that the client got past the login, so its failure comes from the commands refused
    // later and not from a wrong password or a dead server.
    EXPECT_TRUE(said.contains("250 Login Accepted")) << said.toStdString();
    EXPECT_TRUE(said.contains("500 Invalid Command"));
    EXPECT_TRUE(QDir(path("out")).entryList({QStringLiteral("*.asc")}, QDir::Files).isEmpty());
    TestSignal::Send(server, SIGTERM);
    EXPECT_TRUE(server.waitForFinished(30000));
}

}  // namespace

// A settings file or PIN list its group may write (as one written under a
// desktop's umask 002 is) is not believed: zlsnpp run as root says so with
// the line that names it and its fix, and takes neither the folders nor
// the port it names, nor a pager id of the list.
TEST_F(SnppProgramTest, ASettingsFileOrPinListItsGroupMayWriteIsPassedOver)
{
    const quint16 port = ZlTestPorts::FreePort();
    FixtureModes::Folder(path("elsewhere"));
    // Each setting here leaves a trace if it is believed: a listener on the port, or files in
    // "elsewhere". The checks at the end look for both.
    writeFile(path("prog/zlsnpp.ini"), "[Server]\nPort=" + QByteArray::number(port) + "\nOutputFolder=" +
                                           path("elsewhere").toUtf8() + "\nLogfolder=" + path("elsewhere").toUtf8() +
                                           "\nSilentRejections=0\n");
    writeFile(path("prog/PinInfo.txt"), "\"john\",\"john\",\"ZL_Recipient\"\n");
    // Set by chmod() after the files are written, because chmod() is not narrowed by the umask:
    // both files are exactly 0664 wherever the test runs.
    for (const char* f : {"prog/zlsnpp.ini", "prog/PinInfo.txt"})
        ASSERT_EQ(::chmod(QFile::encodeName(path(QLatin1String(f))).constData(), 0664), 0);
    QProcess server;
    QProcessEnvironment e = env();
    e.insert(QStringLiteral("INVOCATION_ID"), QStringLiteral("test"));
    e.insert(QStringLiteral("ZEPHLINK_SERVICE_NAME"), QStringLiteral("ZLSNPPServer2"));
    server.setProcessEnvironment(e);
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(prog(), {});
    ASSERT_TRUE(server.waitForStarted(10000));
    // The log is where no settings file put it: the program folder.
    const QString log = path("prog/zlsnpp2.log");
    // The expected text stops at "(owner " because what follows depends on the account that runs
    // the test.
    const QString iniLine = QStringLiteral("File is writable by its group - passed over: %1 (owner ").arg(path("prog/zlsnpp.ini"));
    const QString pinLine = QStringLiteral("File is writable by its group - passed over: %1 (owner ").arg(path("prog/PinInfo.txt"));
    // All three lines must be found in one reading of the log. The PIN list has two of them: the
    // reason it was passed over, and the failed read that results.
    EXPECT_TRUE(waitFor([&] {
        const QString text = QString::fromUtf8(readFile(log));
        return text.contains(iniLine) && text.contains(pinLine) && text.contains(QStringLiteral("Failed to read pininfo.txt"));
    }, 20000)) << readFile(log).toStdString() << server.readAll().toStdString();
    const QString text = QString::fromUtf8(readFile(log));
    EXPECT_TRUE(text.contains(QStringLiteral("Can't read settings file: %1 - using default values").arg(path("prog/zlsnpp.ini"))));
    // With its settings passed over, the server falls back to its own folder for output and must
    // not mention "elsewhere" anywhere in the log.
    EXPECT_TRUE(text.contains(QStringLiteral("Output Folder = ") + path("prog/"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("fix: remove it, or check what it holds and chmod g-w,o-w ") + path("prog/zlsnpp.ini")));
    EXPECT_FALSE(text.contains(path("elsewhere")));
    EXPECT_FALSE(ZlTestPorts::Listening(port));
    EXPECT_TRUE(QDir(path("elsewhere")).isEmpty());
    if (server.processId() > 0)  // an ended process reads 0, which kill() takes for the whole group
        ::kill(pid_t(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished(30000));
}
