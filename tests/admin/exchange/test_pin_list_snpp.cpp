// The PIN list read by the real SNPP server: exported into the server's
// program folder, which holds an older list spelled "PinInfo.txt", it is
// the one list there; after a restart the server takes a pager id of a
// listed key (in any letter case) and refuses one that is not listed.
#include "ExchangeFixture.h"
#include "support/FixtureModes.h"
#include "support/TestSignal.h"
#include "support/ports/TestPorts.h"

#include "admin/exchange/UsersFile.h"
#include "support/Wait.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <signal.h>
#include "support/paths/TestPaths.h"

using namespace zladmin;

namespace {

class PinListSnpp : public ExchangeFixture {};

TEST_P(PinListSnpp, TheServerAcceptsTheListedKeysOnly)
{
    const QString prog = path(QStringLiteral("snpp"));
    FixtureModes::Folder(prog);
    FixtureModes::Folder(path(QStringLiteral("out")));
    ASSERT_TRUE(QFile::copy(program(QStringLiteral("zlsnpp")), prog + QStringLiteral("/zlsnpp")));
    // The copy has to carry the owner's execute bit, or the start further down fails.
    QFile::setPermissions(prog + QStringLiteral("/zlsnpp"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The old list names a key that is not in the users table, so a page to "nobody" would be
    // accepted only if this list were still being read.
    writeFile(prog + QStringLiteral("/PinInfo.txt"), "\"nobody\",\"nobody\",\"ZL_Recipient\"\r\n");
    rawExec("DELETE FROM users");
    // Both keys exist as users, but only Kim has ascii_service set; lee therefore shows that being
    // a user is not enough to be listed.
    rawExec("INSERT INTO users (\"user\", ascii_service) VALUES ('Kim', TRUE), ('lee', FALSE)");
    QString f = prog;
    export_pininfo(f);
    // QDir matches name filters without regard to case here, so a leftover "PinInfo.txt" would
    // appear as a second entry and fail the comparison.
    EXPECT_EQ(QDir(prog).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name), QStringList{"pininfo.txt"});

    const quint16 port = ZlTestPorts::FreePort();
    writeFile(prog + QStringLiteral("/zlsnpp.ini"), "[Server]\nPort=" + QByteArray::number(port) + "\nOutputFolder=" +
                                                        path(QStringLiteral("out")).toUtf8() +
                                                        "\nSilentRejections=0\n");
    QProcess server;
    QProcessEnvironment e = environment();
    e.insert(QStringLiteral("ZEPHLINK_SYSTEMCTL"), QStringLiteral("/bin/true"));
    e.remove(QStringLiteral("DISPLAY"));
    e.remove(QStringLiteral("QT_QPA_PLATFORM"));
    server.setProcessEnvironment(e);
    server.start(prog + QStringLiteral("/zlsnpp"), {});
    ASSERT_TRUE(server.waitForStarted(10000));
    // A started process may not be listening yet, so a fresh socket tries the port, up to 200 ms
    // an attempt, before the client is run.
    ASSERT_TRUE(waitFor([&] {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        return probe.waitForConnected(200);
    }));
    // Each argument pairs a pager id with its message. "KIM" differs from the stored "Kim" in case
    // only, and must still be accepted.
    QProcess client;
    client.start(QStringLiteral("perl"), {ZlTestPaths::SourceDir() + QStringLiteral("/tests/servers/snpp/snpp_client.pl"),
                                          QString::number(port), QStringLiteral("KIM=Disk full"),
                                          QStringLiteral("lee=x"), QStringLiteral("nobody=y")});
    ASSERT_TRUE(client.waitForFinished(60000));
    const QString out = QString::fromUtf8(client.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("PAGE 250 Pager ID KIM Accepted"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("PAGE 550 Pager ID lee Not Accepted")));
    EXPECT_TRUE(out.contains(QStringLiteral("PAGE 550 Pager ID nobody Not Accepted")));
    // Waiting here gives the server time to end on the signal; a QProcess destroyed while its
    // program still runs kills it.
    TestSignal::Send(server, SIGTERM);
    server.waitForFinished(30000);
}

}  // namespace

ZL_DB_ENGINES(PinListSnpp);
