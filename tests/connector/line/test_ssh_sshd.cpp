// The SSH line against a real OpenSSH server (tests/peers/sshd): password
// login, a "dumb" terminal and /bin/sh, quoted text arriving verbatim, and
// the refusals: an unknown or changed host key never reaches the password,
// a wrong password fails the login, a shell that ends closes the channel.
#include "peers/sshd/SshdFixture.h"
#include "support/Plantings.h"
#include "support/ZlTest.h"

#include "connector/core/MessageFormat.h"
#include "connector/line/SshClient.h"
#include "connector/line/SshLine.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/Cp1252.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test starts its own server and drives one SshLine over one client. A failed ASSERT still
// reaches TearDown, so the line and client are released on that path too.
class SshdLineTest : public ZlTest {
protected:
    SshdFixture sshd;
    std::unique_ptr<SshClient> client;
    std::unique_ptr<SshLine> line;

    void SetUp() override
    {
        ZlTest::SetUp();
        // A skip here ends SetUp early. The test body does not run but TearDown does, with line
        // and client still null, which reset() accepts.
        if (!SshdFixture::Available())
            GTEST_SKIP() << "the sshd fixture needs root and openssh-server";
        ctx().log_level = 3;
        ctx().log_to_disk = true;
        mdlZLErrorLogging::OwnLogQueue().clear();
        client = NewLibSshClient();
        line = std::make_unique<SshLine>(*client);
    }
    void TearDown() override
    {
        // The line was built on *client, so it goes first and the client after it. The queue is
        // emptied again so the next test starts without these lines.
        line.reset();
        client.reset();
        mdlZLErrorLogging::OwnLogQueue().clear();
        ZlTest::TearDown();
    }
    QString knownHosts() const { return path("ssh/known_hosts"); }
    SshSessionOptions options(const QString& password) const
    {
        SshSessionOptions o;
        o.PhoneNumber = "127.0.0.1";
        o.PortText = QString::number(sshd.port);
        o.UserName = sshd.user;
        o.Password = password;
        return o;
    }
    // Matches a part of any queued line, so a prefix of the expected text is enough. It sees
    // everything since the last clear: clear the queue before an attempt whose line an earlier
    // attempt may already have written.
    static bool logHas(const QString& text)
    {
        for (const QString& l : mdlZLErrorLogging::OwnLogQueue())
            if (l.contains(text))
                return true;
        return false;
    }
};

TEST_F(SshdLineTest, TypesQuotedTextIntoTheShellVerbatim)
{
    ASSERT_TRUE(sshd.start());
    ASSERT_TRUE(sshd.trust(knownHosts()));
    ASSERT_TRUE(line->OpenSshSession(options(sshd.password)));
    EXPECT_TRUE(sshd.log().contains("Accepted password for zltest"));

    // Holds what a shell would act on: a command substitution, backquotes, a semicolon, both kinds
    // of quotes and a backslash. The last letter is two bytes in UTF-8 and one byte, E9, once
    // Cp1252 has converted it.
    const QString text = QString::fromUtf8("a $(touch owned) `id` ; 'q' \"d\" \\ \xc3\xa9");
    // The typed command says DONE$((6*7)), so the terminal's echo of it cannot match the trigger
    // DONE42; that text appears when the shell has worked out the sum. The && holds it back until
    // printf has written the file, and the \r is the Enter key.
    const QByteArray command = "printf '%s\\n' " + Cp1252::fromUnicode(mdlDial::ShellQuoteValue(text)) +
                               " >> \"$HOME/pages.txt\" && echo DONE$((6*7))\r";
    line->ClearWaitTriggers();
    line->SetWaitTrigger("DONE42");
    line->SendSSHData(command, true, false);
    EXPECT_FALSE(line->SendFailed);
    EXPECT_EQ(line->WaitForSshData(20, true, false), 1);
    EXPECT_TRUE(line->ChannelOpen());
    line->CloseSshSession();
    EXPECT_EQ(sshd.homeFile("pages.txt"), Cp1252::fromUnicode(text) + "\n");
    // Had the shell run the substitution instead of taking it as text, touch would have left this
    // file behind.
    EXPECT_FALSE(QFile::exists(sshd.home() + "/owned"));
    EXPECT_TRUE(logHas("Disconnected from host"));
}

TEST_F(SshdLineTest, AnUnknownOrChangedHostKeyNeverReachesThePassword)
{
    ASSERT_TRUE(sshd.start());
    // No known-hosts file at all.
    EXPECT_FALSE(line->OpenSshSession(options(sshd.password)));
    EXPECT_TRUE(logHas("Host key not trusted for 127.0.0.1:" + QString::number(sshd.port) + " (SHA256:"));

    // Another server's key filed under this server's name and port.
    SshdFixture other;
    ASSERT_TRUE(other.start());
    // The scanned lines name the other server's port. Rewriting that to this server's port gives a
    // file with an entry for the right address and the wrong key, which is the changed key and not
    // the unknown one.
    QByteArray lines = other.keyscan();
    lines.replace("[127.0.0.1]:" + QByteArray::number(other.port), "[127.0.0.1]:" + QByteArray::number(sshd.port));
    writeFile(knownHosts(), lines);
    // The first attempt left the same "Host key not trusted" line, so without this clear the check
    // below would pass on the old one.
    mdlZLErrorLogging::OwnLogQueue().clear();
    EXPECT_FALSE(line->OpenSshSession(options(sshd.password)));
    EXPECT_TRUE(logHas("Unable to connect to host"));
    EXPECT_TRUE(logHas("Host key not trusted for 127.0.0.1:"));
    line->CloseSshSession();
    EXPECT_FALSE(sshd.log().contains("Accepted password"));
    EXPECT_FALSE(sshd.log().contains("Failed password"));
}

TEST_F(SshdLineTest, AKnownHostsFileOthersMayWriteIsRefusedBeforeAnythingIsSent)
{
    ASSERT_TRUE(sshd.start());
    ASSERT_TRUE(sshd.trust(knownHosts()));
    const passwd* pw = ::getpwuid(::geteuid());
    // An account without a passwd entry is expected in the log by its number.
    const QString me = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
    const QString folder = path("ssh/");
    // Each row opens one entry with loose and closes it with sound. The two modes differ just in
    // the write bits: 0664 against 0644, 0606 against 0600, 0775 against 0755.
    struct Row {
        const char* name;
        const char* entry;  // made loose: the file or its folder
        mode_t loose;
        mode_t sound;
        QString line;
    };
    const Row rows[] = {
        {"the file open to its group", "ssh/known_hosts", 0664, 0644,
         QStringLiteral("Known hosts file is writable by its group or others - not used: %1 (owner %2, mode 0664; fix: "
                        "chmod g-w,o-w %1, after checking its keys)")
             .arg(knownHosts(), me)},
        {"the file open to others", "ssh/known_hosts", 0606, 0600,
         QStringLiteral("Known hosts file is writable by its group or others - not used: %1 (owner %2, mode 0606; fix: "
                        "chmod g-w,o-w %1, after checking its keys)")
             .arg(knownHosts(), me)},
        {"its folder open to the group", "ssh", 0775, 0755,
         QStringLiteral("Folder is writable by its group - not used: %1 (owner %2, mode 0775; fix: chmod g-w,o-w %1, then remove the entries another account put in it)")
             .arg(folder, me)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QByteArray entry = QFile::encodeName(path(QLatin1String(r.entry)));
        ASSERT_EQ(::chmod(entry.constData(), r.loose), 0);
        mdlZLErrorLogging::OwnLogQueue().clear();
        // The server's log grows over all rows, so the count is taken before the attempt and has
        // to be the same after it.
        const int connections = sshd.log().count("Connection from 127.0.0.1");
        EXPECT_FALSE(line->OpenSshSession(options(sshd.password)));
        EXPECT_TRUE(logHas(r.line)) << mdlZLErrorLogging::OwnLogQueue().join('\n').toStdString();
        line->CloseSshSession();
        // The server was never even asked (its log names each connection
        // as it is accepted).
        EXPECT_EQ(sshd.log().count("Connection from 127.0.0.1"), connections);

        // The same file with the same keys serves once the mode is put back, which shows that the
        // mode alone caused the refusal and that the line can be opened again after one.
        ASSERT_EQ(::chmod(entry.constData(), r.sound), 0);
        ASSERT_TRUE(line->OpenSshSession(options(sshd.password)));
        line->CloseSshSession();
    }
    // One password a row, each sent on the sound file's connection.
    EXPECT_EQ(sshd.log().count("Accepted password"), int(std::size(rows)));
    EXPECT_FALSE(sshd.log().contains("Failed password"));
}

// A known-hosts file another account could have written (its own file, a
// link of its own, a second name of a file it chose, a FIFO, one the group
// may write) trusts no key: each is refused with its line before the server
// is asked, the FIFO holds nothing up, and the operator's own file serves.
TEST_F(SshdLineTest, APlantedKnownHostsFileIsRefusedBeforeAnythingIsSent)
{
    ASSERT_TRUE(sshd.start());
    ASSERT_TRUE(sshd.trust(knownHosts()));
    // The genuine keys go into each planted file, so a refusal cannot come from a key that does
    // not match.
    const QByteArray keys = readFile(knownHosts());
    const struct {
        Planting kind;
        const char* line;
    } rows[] = {
        {Planting::OtherAccount, "Known hosts file is not owned by the service - not used: "},
        {Planting::GroupWritable, "Known hosts file is writable by its group or others - not used: "},
        {Planting::Link, "Known hosts file is a link that is not the operator's - not used: "},
        {Planting::Fifo, "Known hosts file is no plain file - not used: "},
        {Planting::SecondName, "Known hosts file has more than one name - not used: "},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        ASSERT_TRUE(Plant(r.kind, knownHosts(), keys, path("aside")));
        mdlZLErrorLogging::OwnLogQueue().clear();
        const int connections = sshd.log().count("Connection from 127.0.0.1");
        EXPECT_FALSE(line->OpenSshSession(options(sshd.password)));
        EXPECT_TRUE(logHas(QLatin1String(r.line) + knownHosts())) << mdlZLErrorLogging::OwnLogQueue().join('\n').toStdString();
        line->CloseSshSession();
        EXPECT_EQ(sshd.log().count("Connection from 127.0.0.1"), connections);
    }
    ASSERT_TRUE(Sound(knownHosts(), keys));
    ASSERT_TRUE(line->OpenSshSession(options(sshd.password)));
    line->CloseSshSession();
    // Five refused plantings and one good login: a count above 1 would mean a password had gone
    // out on a planted file.
    EXPECT_EQ(sshd.log().count("Accepted password"), 1);
}

TEST_F(SshdLineTest, AWrongPasswordFailsTheLogin)
{
    ASSERT_TRUE(sshd.start());
    ASSERT_TRUE(sshd.trust(knownHosts()));
    EXPECT_FALSE(line->OpenSshSession(options("not the password")));
    // The host key is trusted here, so the connection itself succeeds and the failure belongs to
    // the login step.
    EXPECT_TRUE(logHas("Connected to host"));
    EXPECT_TRUE(logHas("Authentication failed"));
    line->CloseSshSession();
}

TEST_F(SshdLineTest, AShellThatEndsClosesTheChannel)
{
    // ForceCommand makes sshd run this in place of the login shell: it reads one line, answers and
    // exits, so the far end closes the channel and not the client.
    ASSERT_TRUE(sshd.start({"ForceCommand read line; echo got $line; exit 0"}));
    ASSERT_TRUE(sshd.trust(knownHosts()));
    ASSERT_TRUE(line->OpenSshSession(options(sshd.password)));
    line->ClearWaitTriggers();
    // The terminal may echo the typed "hello"; "got hello" can come from the command alone.
    line->SetWaitTrigger("got hello");
    line->SendSSHData("hello\r", true, false);
    EXPECT_EQ(line->WaitForSshData(20, false, false), 1);
    // The end of the channel may arrive after the output that matched, so the line is polled with
    // a wait of 0 until it notices.
    ASSERT_TRUE(waitFor([&] {
        line->WaitForSshData(0, false, true);
        return !line->ChannelOpen();
    }));
    line->CloseSshSession();
}

}  // namespace
