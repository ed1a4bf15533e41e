// The shipped connector delivering over SSH to a real OpenSSH server (the
// sshd fixture), on both engines: hostile texts typed into /bin/sh arrive
// verbatim and run nothing, the answer is judged, kept and queued back; an
// untrusted host key never reaches the password; a shell that closes, one
// that never stops talking, and a wrong password each end as they must.
#include "connector/ConnectorProgram.h"
#include "peers/sshd/SshdFixture.h"
#include "support/FixtureModes.h"

namespace {

// Each test starts its servers, stores the trusted host keys, adds carriers and messages, and then
// runs the shipped connector 3, which setDialer moves from one carrier to the next while it runs.
// Results are read from the database, the connector's log, the server's log and the files in the
// login's home. The template body appends the message to pages.txt and prints DONE with a sum the
// shell must work out. The typed line echoed back holds $((6*7)), so DONE42 can come only from a
// command that really ran.
const char* kBody = "printf '%s\\n' %Message% >> \"$HOME/pages.txt\" && echo DONE$((6*7))\r";

// The sshd member is not started in SetUp: each test starts it itself and adds further servers
// where it needs them.
class SshProgram : public ConnectorProgram {
protected:
    SshdFixture sshd;

    void SetUp() override
    {
        ConnectorProgram::SetUp();
        if (HasFatalFailure())
            return;
        // Without a usable server the test is skipped, not failed.
        if (!SshdFixture::Available())
            GTEST_SKIP() << "the sshd fixture needs root and openssh-server";
        // ops is there to receive the answers that ResponseRecipient queues back.
        db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\") VALUES ('bob', 'Bob B', '555'), "
                    "('ops', 'Operations', '1')");
    }
    // The dial type is plain tcp; the TcpProtocol line of the template is what selects SSH. The
    // caller's settings follow the common lines, and the port must come from a server already
    // started.
    void addSshCarrier(const QString& key, quint16 port, const QString& settings, const QString& password)
    {
        db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"phone_number\", "
                    "\"username\", \"password\", \"failover\", \"retries\", \"message_limit\", \"max_pin_length\", "
                    "\"maxchars\") VALUES (?, 'tcp', ?, '127.0.0.1', ?, ?, '', 0, 0, 0, 0)",
                    -1, {key, QString::number(port), sshd.user, password});
        db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES (30, ?, ?, '', ?)",
                    -1, {key, "TcpProtocol = ssh\r\nRawTcpResponseTimeout = 10\r\n" + settings, QString::fromLatin1(kBody)});
    }
    // The old last_try makes the row due at once. The id is read back as the highest one, so no
    // other row may be inserted between the two statements.
    int addMessage(const QString& carrier, const QString& text, const QString& frm = QStringLiteral("alice"))
    {
        db->Execute("INSERT INTO \"messages\" (\"user\", \"frm\", \"pin\", \"message\", \"carrier\", \"scheduled\", "
                    "\"sent\", \"lock\", \"dialer\", \"last_try\", \"station\", \"ascii_file\", \"retries\") VALUES "
                    "('bob', ?, '', ?, ?, TRUE, FALSE, FALSE, 0, '2000-01-01 00:00:00', 1, '', 0)",
                    -1, {frm, text, carrier});
        return value("SELECT MAX(\"message_id\") FROM \"messages\"").toInt();
    }
    // The dialer is set before the start, so the program finds its carrier when it comes up.
    QProcess* startConnector3(const QString& carrier)
    {
        setDialer(3, true, true, carrier);
        return startShipped(3);
    }
    QString own() const { return log("ZLConnector3.log"); }
};
ZL_DB_ENGINES(SshProgram);

TEST_P(SshProgram, HostileTextsArriveVerbatimAndTheAnswerIsKept)
{
    ASSERT_TRUE(sshd.start());
    // The key can be stored only after the server has started. Without this the connection would
    // end as the one to ssh2 does further down.
    ASSERT_TRUE(sshd.trust(path("ssh/known_hosts")));
    const QString responses = path("responses");
    FixtureModes::Folder(responses);
    // Appends the argument count and the first argument, each closed by a bar, to a file one level
    // above the responses, so the batch's own output does not land among them.
    writeFile(responses + "/pstproc.bat", "printf '%s|' \"$#\" \"$1\" >> \"$(dirname \"$0\")/../batch.txt\"\n");
    addSshCarrier("ssh1", sshd.port,
                  "RawTcpSuccessResponse = DONE42\r\nResponsePath = " + responses + "\r\nResponseRecipient = ops",
                  sshd.password);
    // Unquoted, this text would create two files and run rm; the quotes and the backslash would
    // also break a careless quoting.
    const QString hostile = "Rack 7: $(touch owned) `touch owned2`; rm x; 'single' \"double\" back\\slash";
    const int a = addMessage("ssh1", hostile);
    // The text holds a macro name and the sender holds a command. If inserted values were expanded
    // again, the sender would show up in the page in place of %Sender%.
    const int b = addMessage("ssh1", "x %Sender% y", "$(touch owned)");
    startConnector3("ssh1");
    ASSERT_TRUE(waitFor([&] { return flag(a, "sent") && flag(b, "sent"); }, 60000)) << own().toStdString();
    for (int id : {a, b}) {
        EXPECT_FALSE(flag(id, "error"));
        EXPECT_EQ(msg(id, "dialer"), "3");
    }
    // One line for each message, in the order queued, with the macro name left as typed.
    EXPECT_EQ(QString::fromUtf8(sshd.homeFile("pages.txt")), hostile + "\nx %Sender% y\n");
    // The shell starts in the home folder, so a touch that ran would leave its file there.
    EXPECT_FALSE(QFile::exists(sshd.home() + "/owned"));
    EXPECT_FALSE(QFile::exists(sshd.home() + "/owned2"));
    EXPECT_TRUE(waitFor([&] { return own().contains("SUCCESSFUL Stn:1 To:bob Frm:$(touch owned)"); }, 10000))
        << own().toStdString();
    // The session's closing line may reach the log after the outcome's.
    for (const char* line : {"Start connection to carrier: ssh1", "Connect using RawTCP SSH protocol",
                             "RawTCP SSH Session Started", "RawTcpSuccessResponse found", "Disconnected from host"})
        EXPECT_TRUE(waitFor([&] { return own().contains(QLatin1String(line)); }, 10000)) << line;
    EXPECT_FALSE(own().contains(sshd.password));
    EXPECT_EQ(QDir(responses).entryList({"ZLConnector3*.txt"}, QDir::Files).size(), 2);
    const QStringList batch = QString::fromUtf8(readFile(path("batch.txt"))).split('|', Qt::SkipEmptyParts);
    // Two runs of the batch leave two pieces each, the count 1 and the file's path.
    ASSERT_EQ(batch.size(), 4);
    EXPECT_EQ(batch[0], "1");
    // The answers come back as rows of station 7, one for each message.
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"messages\" WHERE \"station\" = 7 AND \"user\" = 'ops'"), "2");
    EXPECT_TRUE(sshd.log().contains("Accepted password for zltest"));

    // A server whose key is not in the file: no password goes out.
    SshdFixture other;
    // This server is started but its key is not stored, which is the whole difference from ssh1.
    ASSERT_TRUE(other.start());
    addSshCarrier("ssh2", other.port, "", other.password);
    const int c = addMessage("ssh2", "never typed");
    setDialer(3, true, true, "ssh2");
    // A connection that fails is counted on the carrier. The message keeps its own retries at 0
    // and is unlocked, so it can still be sent later.
    ASSERT_TRUE(waitFor([&] { return value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'ssh2'") == "1"; },
                        60000))
        << own().toStdString();
    EXPECT_TRUE(waitFor([&] { return own().contains("Host key not trusted for 127.0.0.1:" + QString::number(other.port) + " (SHA256:"); }, 10000));
    EXPECT_FALSE(other.log().contains("Accepted password"));
    EXPECT_FALSE(flag(c, "sent"));
    EXPECT_EQ(msg(c, "retries"), "0");
    EXPECT_FALSE(flag(c, "lock"));
}

TEST_P(SshProgram, ClosingFloodingAndRefusingHosts)
{
    // One server per fault, each forcing its own command.
    SshdFixture closing, flooding;
    // The login succeeds and the session ends at once, before any answer.
    ASSERT_TRUE(closing.start({"ForceCommand exit 0"}));
    // Reads the typed line first, so DONE42 follows the message, and then prints without end. The
    // delivery must settle on the text it found and not wait for silence.
    ASSERT_TRUE(flooding.start({"ForceCommand read line; echo DONE42; exec yes"}));
    ASSERT_TRUE(sshd.start());
    // All three keys are trusted, so each failure below comes from the fault under test and not
    // from the host key.
    for (SshdFixture* s : {&closing, &flooding, &sshd})
        ASSERT_TRUE(s->trust(path("ssh/known_hosts")));
    addSshCarrier("close", closing.port, "", closing.password);
    addSshCarrier("flood", flooding.port, "RawTcpSuccessResponse = DONE42", flooding.password);
    addSshCarrier("wrong", sshd.port, "", "not the password");
    const int closed = addMessage("close", "bye");
    const int flooded = addMessage("flood", "yes please");
    const int refused = addMessage("wrong", "who am i");

    startConnector3("close");
    // Here the session was opened, so the failed attempt counts on the message, unlike the wrong
    // password below, which counts on the carrier. No response texts are set, yet a lost
    // connection still does not pass as sent.
    ASSERT_TRUE(waitFor([&] { return msg(closed, "retries") == "1"; }, 60000)) << own().toStdString();
    EXPECT_FALSE(flag(closed, "sent"));
    EXPECT_TRUE(waitFor([&] { return own().contains("Connection lost"); }, 10000)) << own().toStdString();

    setDialer(3, true, true, "flood");
    ASSERT_TRUE(waitFor([&] { return flag(flooded, "sent"); }, 60000)) << own().toStdString();
    EXPECT_FALSE(flag(flooded, "error"));

    setDialer(3, true, true, "wrong");
    ASSERT_TRUE(waitFor([&] { return value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'wrong'") == "1"; },
                        60000))
        << own().toStdString();
    EXPECT_FALSE(flag(refused, "sent"));
    EXPECT_TRUE(waitFor([&] { return own().contains("Unable to connect to carrier"); }, 10000));
    // The server's own log shows that the password was offered and refused, so the connection got
    // past the host key check.
    EXPECT_TRUE(sshd.log().contains("Failed password for zltest"));
}

}  // namespace
