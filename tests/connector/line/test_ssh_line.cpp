// The SSH shell line in virtual time over the scripted client: the session
// cycles of the wait (triggers, any text, Wait 0, the reading on and its
// bounds), the send's drain and failures, the logged forms, and the
// opening's steps and lines for each way it can fail.
#include "support/ScriptedSshClient.h"
#include "support/ZlTest.h"

#include "connector/line/SshLine.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"

#include <memory>

namespace {

class SshLineTest : public ZlTest {
protected:
    // Declared before line, which works on this object by reference, and so destroyed after it.
    ScriptedSshClient ssh;
    std::unique_ptr<SshLine> line;

    void SetUp() override
    {
        ZlTest::SetUp();
        // Sent and received texts are logged from level 3 on; the tests that count those lines
        // need it.
        ctx().log_level = 3;
        ctx().log_to_disk = true;
        // The queue is shared beyond this fixture, so lines of an earlier test would be counted
        // here.
        mdlZLErrorLogging::OwnLogQueue().clear();
        line = std::make_unique<SshLine>(ssh);
        // Time comes from the scripted client, so waits of several seconds pass without real
        // waiting and can be measured to the millisecond.
        line->Clock = ssh.clock();
        line->Stopping = [] { return false; };
        // Set by hand, so the wait and send tests start on an open line without going through the
        // opening.
        ssh.connected = true;
        ssh.channelOpen = true;
    }
    void TearDown() override
    {
        // Before the queue is cleared, so that a line logged while the object goes is removed too.
        line.reset();
        mdlZLErrorLogging::OwnLogQueue().clear();
        ZlTest::TearDown();
    }
    // The log lines so far without their date and time.
    static QStringList logLines()
    {
        QStringList out;
        // Cuts the 21 characters of the stamp; a line no longer than that is kept whole.
        for (const QString& l : mdlZLErrorLogging::OwnLogQueue())
            out << (l.size() > 21 ? l.mid(21) : l);
        return out;
    }
    // Counts log lines that hold the text, not occurrences, so two in one line count once.
    static int logCount(const QString& text)
    {
        int n = 0;
        for (const QString& l : logLines())
            n += l.contains(text) ? 1 : 0;
        return n;
    }
    // The list's order becomes the slot order, which decides when several triggers match. Clearing
    // first keeps the triggers of an earlier case out.
    void setTriggers(const QList<QByteArray>& triggers)
    {
        line->ClearWaitTriggers();
        for (const QByteArray& t : triggers)
            line->SetWaitTrigger(t);
    }
};

struct WaitCase {
    const char* name;
    QList<QByteArray> triggers;
    QByteArray before;                         // in ReceiveBuffer before the wait
    QList<QPair<double, QByteArray>> arrivals;  // seconds after the start
    float wait;
    bool getDataAfter;
    bool anything;
    // 0 means that the time ran out without a match.
    qint32 result;
    // Both ends count: too short a wait is as wrong as too long a one. The slack of about 300 ms
    // allows for the cycle in which the text is noticed.
    qint64 minMs, maxMs;  // how long the wait took, virtual
    QByteArray buffer;    // ReceiveBuffer afterwards
};

TEST_F(SshLineTest, WaitsInSessionCyclesByTheTriggerRules)
{
    // Examples: with "two one" in the buffer, slot one holds "one" and wins although "two" stands
    // first. An old "ok" is passed over until a "." arrives at 0.3 s; then the whole buffer is
    // searched and matches. In "no reading on after a time-out" the text due at 1.5 s must stay
    // out of the buffer, as the wait ended at 1 s. In silence, Wait 0 takes exactly one cycle of
    // 200 ms.
    const QList<WaitCase> cases = {
        {"no trigger set: the whole time, whatever came", {}, "", {{0.3, "hello"}}, 2, false, false, 0, 2000, 2300, "hello"},
        {"a trigger matches without regard to case, mid-line", {"OK"}, "", {{0.5, "xx Ok yy"}}, 10, false, false, 1, 500, 800, "xx Ok yy"},
        {"the lower slot wins over the earlier text", {"one", "two"}, "", {{0.2, "two one"}}, 10, false, false, 1, 200, 500, "two one"},
        {"old text alone matches nothing", {"ok"}, "ok", {}, 1, false, false, 0, 1000, 1300, "ok"},
        {"old text matches with new text", {"ok"}, "ok", {{0.3, "."}}, 5, false, false, 1, 300, 600, "ok."},
        {"an empty trigger matches any text", {""}, "", {{0.3, "z"}}, 5, false, false, 1, 300, 600, "z"},
        {"any text ends the wait in its first cycle", {"never"}, "", {{0.4, "a"}}, 5, false, true, 1, 400, 700, "a"},
        {"Wait 0 is one cycle that reads", {}, "", {{0.05, "a"}}, 0, false, true, 1, 100, 200, "a"},
        {"Wait 0 in silence", {}, "", {{0.5, "a"}}, 0, false, true, 0, 200, 200, ""},
        {"no reading on after a time-out", {"ok"}, "", {{1.5, "late"}}, 1, true, false, 0, 1000, 1300, ""},
        {"reading on takes the rest of the answer", {"ok"}, "", {{0.2, "ok"}, {0.35, " rest"}}, 5, true, false, 1, 300, 900,
         "ok rest"},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Text that an earlier case left unread, such as the "late" due after its time-out, must
        // not arrive in this one.
        ssh.waiting.clear();
        ssh.timed.clear();
        setTriggers(c.triggers);
        line->ReceiveBuffer = c.before;
        for (const auto& a : c.arrivals)
            ssh.arriveAfter(a.first, a.second);
        // The virtual clock runs on from case to case, so durations are taken as differences.
        const qint64 start = ssh.nowMs;
        EXPECT_EQ(line->WaitForSshData(c.wait, c.getDataAfter, c.anything), c.result);
        const qint64 took = ssh.nowMs - start;
        EXPECT_GE(took, c.minMs);
        EXPECT_LE(took, c.maxMs);
        EXPECT_EQ(line->ReceiveBuffer, c.buffer);
    }
}

TEST_F(SshLineTest, AFloodingHostIsCutAtTheBufferLimitAndTheReadingOnEnds)
{
    setTriggers({"DONE42"});
    // The trigger comes ahead of the flood, so the match is certain and what follows tests the
    // reading on.
    ssh.arriveAfter(0.2, "DONE42\r\n");
    ssh.flood = QByteArray(8192, 'y');
    const qint64 start = ssh.nowMs;
    EXPECT_EQ(line->WaitForSshData(2, true, false), 1);
    // The reading on is bounded by max(2, 5) = 5 s; the other 2 s are the wait itself.
    EXPECT_LE(ssh.nowMs - start, 5000 + 2000);
    EXPECT_EQ(line->ReceiveBuffer.size(), SshLine::ReceiveBufferLimit);
    // The start of the text survives the cut: what comes after the limit is dropped, not what came
    // first.
    EXPECT_TRUE(line->ReceiveBuffer.contains("DONE42\r\n"));
    EXPECT_EQ(logCount("Receive buffer limit reached"), 1);

    // Below the limit the reading on still ends, at max(Wait, 5) s.
    ssh.flood = QByteArray(16, 'y');
    line->ReceiveBuffer.clear();
    const qint64 again = ssh.nowMs;
    EXPECT_EQ(line->WaitForSshData(1, true, true), 1);
    EXPECT_LE(ssh.nowMs - again, 5000 + 500);
    // The host never falls silent, so the reading on must use its full bound of max(1, 5) = 5 s
    // and not stop early.
    EXPECT_GE(ssh.nowMs - again, 5000);
}

TEST_F(SshLineTest, LogsSentAndReceivedInPrintableFormOnlyFromLevelThree)
{
    // The length is given because the text holds a zero byte, at which the plain constructor would
    // stop.
    ssh.answer = [](const QByteArray&) { return QByteArray("ok\r\n\0!", 6); };
    line->SendSSHData("page\r", true, false);
    EXPECT_EQ(line->WaitForSshData(1, false, true), 1);
    // The last argument censors: the log gets a fixed text in place of what was sent.
    line->SendSSHData("secret\r", true, true);
    line->SendSSHData("", true, false);
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains("Sent:page<CR>")) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("Received:ok<CR><LF><0>!"));
    EXPECT_TRUE(lines.contains("Sent: (CENSORED)"));
    EXPECT_EQ(logCount("secret"), 0);
    EXPECT_EQ(logCount("Sent:"), 2);  // the empty send writes no line

    mdlZLErrorLogging::OwnLogQueue().clear();
    // One below the level needed. Sending and receiving go on as before, but neither may leave a
    // line.
    ctx().log_level = 2;
    line->SendSSHData("quiet\r", true, false);
    line->WaitForSshData(1, false, true);
    EXPECT_EQ(logCount("Sent:"), 0);
    EXPECT_EQ(logCount("Received:"), 0);
}

TEST_F(SshLineTest, SendDrainsLateTextAndReportsWhatItCouldNotSend)
{
    // Two kinds of old text: this is still unread at the client, while "old" below is already in
    // ReceiveBuffer. Both must be gone after the send, or a wait could take them for the answer.
    ssh.waiting = "stale prompt";
    ssh.answer = [](const QByteArray&) { return QByteArray("fresh"); };
    line->ReceiveBuffer = "old";
    line->SendSSHData("x\r", true, false);
    EXPECT_FALSE(line->SendFailed);
    EXPECT_EQ(line->WaitForSshData(1, false, true), 1);
    EXPECT_EQ(line->ReceiveBuffer, "fresh");

    // The connection still stands but the client's send fails; that has its own log line, apart
    // from the lost connection below.
    ssh.sendFails = true;
    line->SendSSHData("y\r", true, false);
    EXPECT_TRUE(line->SendFailed);
    EXPECT_EQ(logCount("Unable to send to host"), 1);

    ssh.sendFails = false;
    ssh.connected = false;
    line->ReceiveBuffer = "kept";
    line->SendSSHData("z\r", true, false);
    EXPECT_TRUE(line->SendFailed);
    // With the connection lost the send stops before it empties the buffer, so the last text
    // received can still be read.
    EXPECT_EQ(line->ReceiveBuffer, "kept");
    EXPECT_EQ(logCount("Unable to send, connection lost"), 1);
    EXPECT_EQ(logCount("Sent:z"), 0);
    EXPECT_FALSE(ssh.sent.contains("z"));
}

struct OpenCase {
    const char* name;
    QString port;
    // What the scripted client returns at each step. 1 is success for connect, auth and shell; for
    // the channel it is 0, and -1 is failure.
    qint32 connect, auth, channel, shell;
    bool opens;
    QStringList lines;  // the opening's lines, in order
};

TEST_F(SshLineTest, OpensInFixedStepsAndStopsAtTheFirstFailure)
{
    const QStringList good = {"Connected to host", "Authentication successful", "Negotiating telnet options",
                              "Starting a command shell", "Received:Welcome<CR><LF>$ "};
    // The lines show how far each opening got: a step that fails ends the list. Both bad ports
    // must be named in the log as they were given; 70000 lies above 65535, the highest port.
    const QList<OpenCase> cases = {
        {"every step passes", "2222", 1, 1, 0, 1, true, good},
        {"refused host key", "2222", 0, 1, 0, 1, false,
         {"Unable to connect to host", "Host key not trusted for 10.1.2.3:2222 (SHA256:abc)"}},
        {"wrong password", "2222", 1, 0, 0, 1, false, {"Connected to host", "Authentication failed"}},
        {"no channel: no line of its own", "2222", 1, 1, -1, 1, false, {"Connected to host", "Authentication successful"}},
        {"no shell", "2222", 1, 1, 0, 0, false,
         {"Connected to host", "Authentication successful", "Negotiating telnet options", "Starting a command shell",
          "Unable to start command shell"}},
        {"a port that is no number", "ssh", 1, 1, 0, 1, false, {"Unable to connect to host", "Invalid port: ssh"}},
        {"a port out of range", "70000", 1, 1, 0, 1, false, {"Unable to connect to host", "Invalid port: 70000"}},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        mdlZLErrorLogging::OwnLogQueue().clear();
        // Assigned in place, so the line's reference stays good. This also drops the open state
        // that SetUp set; the opening has to bring it about itself. The clock is then taken anew
        // from the fresh client.
        ssh = ScriptedSshClient();
        line->Clock = ssh.clock();
        ssh.connectResult = c.connect;
        ssh.connectProblem = "Host key not trusted for 10.1.2.3:2222 (SHA256:abc)";
        ssh.authResult = c.auth;
        ssh.channelResult = c.channel;
        ssh.shellResult = c.shell;
        ssh.arriveAfter(0.3, "Welcome\r\n$ ");
        // Stands for text of an earlier session, which must not survive a successful opening.
        line->ReceiveBuffer = "before";
        // The host comes in two parts, the first with blanks around it; the journal below expects
        // them joined as 10.1.2.3.
        SshSessionOptions o{" 10.1. ", "2.3", c.port, "bob", "pw"};
        EXPECT_EQ(line->OpenSshSession(o), c.opens);
        EXPECT_EQ(line->SessionOpen, c.opens);
        EXPECT_EQ(logLines(), c.lines);
        if (c.opens) {
            // The greeting is read and logged during the opening but not left behind, so the first
            // wait afterwards can't match on it.
            EXPECT_TRUE(line->ReceiveBuffer.isEmpty());
            // The whole journal is compared, so the order is fixed too: time-out and option before
            // the login, the terminal before the shell.
            EXPECT_EQ(ssh.journal, QStringList({"connect 10.1.2.3:2222", "timeout 5000", "option 0", "auth bob", "channel",
                                                "pty 0 dumb 120x40 0x0", "shell 0"}));
            EXPECT_EQ(ssh.lastPassword, "pw");
        }
        if (c.port == "ssh") {
            // A bad port is refused before the client is called at all.
            EXPECT_TRUE(ssh.journal.isEmpty());
        }
        mdlZLErrorLogging::OwnLogQueue().clear();
        ssh.journal.clear();
        line->CloseSshSession();
        // The same three steps after a failed opening as after a good one, so closing needs no
        // check of how far the opening came.
        EXPECT_EQ(ssh.journal, QStringList({"eof 0", "close 0", "disconnect"}));
        EXPECT_EQ(logLines(), QStringList({"Disconnected from host"}));
    }
}

TEST_F(SshLineTest, TheCredentialsLineNeverHoldsThePassword)
{
    // With the note and without it: neither form of the line may show the password.
    for (bool note : {true, false}) {
        mdlZLErrorLogging::OwnLogQueue().clear();
        SshSessionOptions o{"", "host", "22", "bob", "Sup3rSecret"};
        o.LogCredentials = true;
        o.CredentialsPasswordNote = note;
        ASSERT_TRUE(line->OpenSshSession(o));
        EXPECT_EQ(logCount(note ? "Using Credentials - Username: bob  Password: (CENSORED)" : "Using Credentials - Username: bob"), 1);
        // Searches the opening's whole log, not just the credentials line.
        EXPECT_EQ(logCount("Sup3rSecret"), 0);
        line->CloseSshSession();
    }
}

}  // namespace
