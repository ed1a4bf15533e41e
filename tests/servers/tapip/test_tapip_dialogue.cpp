// The TAP-over-TCP server in process on loopback, driven by the TAP caller
// double: the logon, go-ahead, accepted and rejected blocks, pages continued
// over US blocks and the end of a transaction; the switches that reshape the
// dialogue; the prompt cycles of a silent caller; time-outs and stray lines;
// the line cap and admission at 20/21; a drop file that cannot be written.
#include "servers/tapip/TmdlTapIpServer.h"

#include "TapCaller.h"

#include "support/Wait.h"
#include "servers/ServerInProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <functional>
#include <memory>
#include <vector>

namespace {

using Answer = TapCaller::Answer;
// These are whole sequences (CR ACK CR, ESC [ p CR, ESC EOT CR), so a match proves the framing as
// well as the control character.
const QByteArray kAck("\r\x06\r");
const QByteArray kGoAhead("\x1b[p\r");
const QByteArray kEot("\x1b\x04\r");

class TapIpTest : public ServerInProcess<TmdlTapIpServer> {
public:  // the table of switches drives the fixture from its rows
    TapIpTest() : ServerInProcess(QStringLiteral("zltapip"), true) {}
    using ServerInProcess::startServer;
    using ServerInProcess::stopServer;
    using ServerInProcess::dropFiles;
    using ServerInProcess::logText;
    using ServerInProcess::server;
    // EXPECT is used here and in loggedOn because gtest's ASSERT macros need a function that
    // returns void; after a failed step the caller is still handed back and the test goes on.
    std::unique_ptr<TapCaller> call()
    {
        auto c = std::make_unique<TapCaller>();
        EXPECT_TRUE(c->Connect(server->Listener.BoundPort()));
        return c;
    }
    // Prompt, logon, acknowledgement and go-ahead.
    std::unique_ptr<TapCaller> loggedOn(const QByteArray& password = "secret")
    {
        auto c = call();
        EXPECT_TRUE(c->Expect("ID="));
        c->Logon(password);
        EXPECT_TRUE(c->Expect(kAck));
        EXPECT_TRUE(c->Expect(kGoAhead));
        return c;
    }
};

TEST_F(TapIpTest, LogonBlocksRejectionsContinuedPagesAndTheEnd)
{
    // SilentRejections=0 makes the unknown 999 come back as RS. With the setting left out such a
    // block gets an ACK, as the last case of SwitchesReshapeTheDialogue shows.
    startServer("SilentRejections=0\n");
    auto c = call();
    ASSERT_TRUE(c->Expect("ID="));
    c->Logon("secret");
    ASSERT_TRUE(c->Expect(kAck));
    ASSERT_TRUE(c->Expect(kGoAhead));
    c->Send(TapCaller::Block({"150", "Pump 4 failed"}));
    EXPECT_EQ(c->ReadAnswer(), Answer::Ack);
    c->Send(TapCaller::Block({"999", "Nobody there"}));
    EXPECT_EQ(c->ReadAnswer(), Answer::Rs);
    // One page in three blocks: a field cut open, a further part, the end.
    c->Send(TapCaller::OpenBlock("john", "Disk "));
    EXPECT_EQ(c->ReadAnswer(), Answer::Ack);
    c->Send(TapCaller::OpenBlock(QByteArray(), "almost "));
    EXPECT_EQ(c->ReadAnswer(), Answer::Ack);
    // This block closes the page: "Disk ", "almost " and "full" end up in one drop file, though
    // each of the three blocks gets its own ACK.
    c->Send(TapCaller::Block({"full"}));
    EXPECT_EQ(c->ReadAnswer(), Answer::Ack);
    // An escaped control character: SUB M is a CR.
    c->Send(TapCaller::Block({"120", "a\x1aMb"}));
    EXPECT_EQ(c->ReadAnswer(), Answer::Ack);
    c->EndOfPages();
    EXPECT_EQ(c->ReadAnswer(), Answer::EndOfTransaction);
    EXPECT_TRUE(c->WaitClosed());

    // A file holds the recipient with an optional pin, the sender and the text. The empty second
    // line is the absent sender, and the refused 999 leaves no file.
    EXPECT_EQ(dropFiles(), (QStringList{QStringLiteral("ops 150\r\n\r\nPump 4 failed\r"),
                                        QStringLiteral("john\r\n\r\nDisk almost full\r"),
                                        QStringLiteral("ops 120\r\n\r\na\rb\r")}));
    for (const QString& n : QDir(path("out")).entryList({QStringLiteral("*.asc")}))
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^1-\\d{17}\\d+\\.asc$")).match(n).hasMatch()) << n.toStdString();
    // The caller may see the close before the server's thread has finished, so the log, with its
    // disconnect line, is read once the count is back at zero.
    EXPECT_TRUE(waitFor([&] { return server->Listener.ActiveThreads.GetValue() == 0; }));
    const QByteArray log = logText();
    // The password "secret" is logged as six asterisks; the next check makes sure it does not slip
    // into any other log line.
    EXPECT_TRUE(log.contains("< PG1******<CR>")) << log.toStdString();
    EXPECT_FALSE(log.contains("secret"));
    EXPECT_TRUE(log.contains("< New TAP IP Connection Requested (127.0.0.1) - 0"));
    EXPECT_TRUE(log.contains("Message Accepted: ops 150 : Pump 4 failed<CR>"));
    EXPECT_TRUE(log.contains("> <CR><RS><CR>"));
    EXPECT_TRUE(log.contains("< TAP IP Connection Disconnected"));
}

TEST_F(TapIpTest, SenderRulesAndTheControlEscape)
{
    const struct {
        const char* ini;  // Sender, ExtractSender, SenderIsIp, SenderIsPassword
        const char* text;
        const char* sender;
        const char* rest;
    } rows[] = {
        {"0000", "Plant 4: pump failed", "", "Plant 4: pump failed"},
        {"0100", "Plant 4: pump failed", "Plant", "4: pump failed"},
        {"0100", "Alarm:high level", "Alarm", "high level"},
        {"0100", ":at the start", "", ":at the start"},
        {"0100", "0123456789012345678901234567890123456789:late", "", "0123456789012345678901234567890123456789:late"},
        {"1100", "Alarm:high", "Alarm", "high"},  // the prefix overrides the fixed sender
        {"1000", "Alarm:high", "desk", "Alarm:high"},
        {"1110", "Alarm:high", "10.0.0.9", "high"},
        {"1111", "Alarm:high", "pw", "high"},
    };
    for (const auto& r : rows) {
        TapIpSettings s;
        s.Sender = r.ini[0] == '1' ? QStringLiteral("desk") : QString();
        s.ExtractSender = r.ini[1] == '1';
        s.SenderIsIp = r.ini[2] == '1';
        s.SenderIsPassword = r.ini[3] == '1';
        // DetermineSender shortens this string in place, so each row needs a fresh copy and both
        // the returned sender and the remaining text are checked.
        QString text = QString::fromLatin1(r.text);
        EXPECT_EQ(TTapIpListener::DetermineSender(s, QStringLiteral("10.0.0.9"), QStringLiteral("pw"), text),
                  QString::fromLatin1(r.sender))
            << r.ini << " " << r.text;
        EXPECT_EQ(text, QString::fromLatin1(r.rest)) << r.ini << " " << r.text;
    }
    // The character after SUB stands for its code less 64: M (77) gives CR (13), J gives LF and [
    // gives ESC. A SUB at the very end has nothing to decode and stays.
    const struct {
        const char* in;
        const char* out;
    } escapes[] = {{"a\x1aMb", "a\rb"}, {"\x1aJx\x1a[", "\nx\x1b"}, {"end\x1a", "end\x1a"}, {"plain", "plain"}};
    for (const auto& e : escapes)
        EXPECT_EQ(TTapIpListener::DecodeTapText(QString::fromLatin1(e.in)), QString::fromLatin1(e.out)) << e.in;
    // SUB @ decodes to NUL, which the table above cannot hold: its expected text is a C string and
    // would end at that character.
    EXPECT_EQ(TTapIpListener::DecodeTapText(QString::fromLatin1("\x1a@", 2)), QString(QChar(0)));
}

// Each switch, with the dialogue it gives.
TEST_F(TapIpTest, SwitchesReshapeTheDialogue)
{
    const struct {
        const char* name;
        const char* ini;
        std::function<void(TapIpTest&)> run;
    } cases[] = {
        {"raw messages: no logon, EOT ignored, the limit ends", "AcceptRawMessages=1\nMessageLimit=2\n",
         [](TapIpTest& t) {
             // Uses call() and not loggedOn(), since in raw mode no prompt comes and the first
             // block is sent straight away.
             auto c = t.call();
             c->Send(TapCaller::Block({"150", "raw one"}));
             EXPECT_EQ(c->ReadAnswer(), Answer::Ack);
             EXPECT_FALSE(c->Input().contains("ID="));
             c->EndOfPages();
             c->Send(TapCaller::Block({"151", "raw two"}));
             EXPECT_EQ(c->ReadAnswer(), Answer::Ack);
             // The EndOfPages between the two pages had no effect; it is the second page that
             // reaches MessageLimit=2 and brings the end of transaction unasked.
             EXPECT_EQ(c->ReadAnswer(), Answer::EndOfTransaction);
             EXPECT_TRUE(c->WaitClosed());
             EXPECT_EQ(t.dropFiles().size(), 2);
         }},
        {"acknowledgement and go-ahead in one write", "SingleAckGoAhead=1\n",
         [](TapIpTest& t) {
             auto c = t.call();
             ASSERT_TRUE(c->Expect("ID="));
             c->Logon("");
             EXPECT_TRUE(c->Expect(kAck + kGoAhead));
         }},
        {"the prompt only after a CR", "AlwaysWaitForCr=1\nIdText=LOGIN\\058\n",
         [](TapIpTest& t) {
             auto c = t.call();
             // Silence is shown by letting 1500 ms pass without a prompt. The \058 in IdText is a
             // decimal code, 58, hence the colon in the expected text.
             EXPECT_FALSE(c->Expect("LOGIN:", 1500));
             c->Send("\r");
             EXPECT_TRUE(c->Expect("LOGIN:"));
             c->Logon("x");
             EXPECT_TRUE(c->Expect(kAck));
         }},
        {"a persisting connection logs on again", "ConnectionPersists=1\n",
         [](TapIpTest& t) {
             auto c = t.loggedOn();
             c->EndOfPages();
             EXPECT_EQ(c->ReadAnswer(), Answer::EndOfTransaction);
             // loggedOn() has already consumed the first prompt, so this one must be new and on
             // the same connection.
             EXPECT_TRUE(c->Expect("ID="));
             c->Logon("again");
             EXPECT_TRUE(c->Expect(kGoAhead));
             c->Send(TapCaller::Block({"john", "second call"}));
             EXPECT_EQ(c->ReadAnswer(), Answer::Ack);
             EXPECT_FALSE(c->Closed());
         }},
        {"no end-of-transaction sequence", "NoEotOnDisconnect=1\n",
         [](TapIpTest& t) {
             auto c = t.loggedOn();
             c->EndOfPages();
             // Waiting for the close first means that everything the server sent has arrived
             // before the absence of the sequence is checked.
             EXPECT_TRUE(c->WaitClosed());
             EXPECT_FALSE(c->Input().contains(kEot));
         }},
        {"the sender is the logon password", "SenderIsPassword=1\n",
         [](TapIpTest& t) {
             auto c = t.loggedOn("desk7");
             c->Send(TapCaller::Block({"john", "hello"}));
             EXPECT_EQ(c->ReadAnswer(), Answer::Ack);
             EXPECT_EQ(t.dropFiles(), QStringList{QStringLiteral("john\r\ndesk7\r\nhello\r")});
         }},
        {"a silent rejection is acknowledged and dropped", "",
         [](TapIpTest& t) {
             auto c = t.loggedOn();
             c->Send(TapCaller::Block({"999", "lost"}));
             EXPECT_EQ(c->ReadAnswer(), Answer::Ack);
             EXPECT_TRUE(t.dropFiles().isEmpty());
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Clears the files of the case before, which dropFiles() would otherwise count. It has to
        // come before startServer: removed after the start, the folder stays missing and pages are
        // refused, as in APageThatCannotBeFiledIsRefused.
        QDir(path("out")).removeRecursively();
        startServer(k.ini);
        k.run(*this);
        stopServer();
    }
}

TEST_F(TapIpTest, StrayLinesTimeOutsAndTheCaughtUpStx)
{
    startServer("NextMessageTimeout=2\n");
    auto c = loggedOn();
    // Bytes before the STX are dropped; ESC EOT is no EOT; plain text is no block.
    c->Send("noise" + TapCaller::Block({"john", "after noise"}));
    EXPECT_EQ(c->ReadAnswer(), Answer::Ack);
    c->Send("\x1b\x04\r");
    c->Send("hello\r");
    // A block whose text is blank gets no answer at all.
    c->Send(TapCaller::Block({"john", " "}));
    c->Send(TapCaller::Block({"john", "still served"}));
    // This ACK belongs to "still served". Had the blank block been answered too, the surplus
    // answer would turn up below in place of the end of transaction.
    EXPECT_EQ(c->ReadAnswer(), Answer::Ack);
    QElapsedTimer quiet;
    quiet.start();
    EXPECT_EQ(c->ReadAnswer(), Answer::EndOfTransaction);
    // The limit is 2 s, but the clock starts after the ACK has reached the caller, a little later
    // than the server's own wait, so the bound leaves some slack.
    EXPECT_GE(quiet.elapsed(), 1500);
    EXPECT_TRUE(c->WaitClosed());
    EXPECT_EQ(dropFiles(), (QStringList{QStringLiteral("john\r\n\r\nafter noise\r"),
                                        QStringLiteral("john\r\n\r\nstill served\r")}));
    const QByteArray log = logText();
    EXPECT_EQ(log.count("- No valid <STX> block received"), 3) << log.toStdString();
    EXPECT_TRUE(log.contains("- Timed out waiting for data"));
}

TEST_F(TapIpTest, ASilentCallerGetsFivePromptsThenTheEnd)
{
    startServer("");
    auto c = call();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(c->WaitClosed(40000));
    // The lower bound shows that the prompts are spread over time and not sent in one burst.
    EXPECT_GE(clock.elapsed(), 12000);
    // No Expect call has taken anything out of the input, so all five prompts are still there to
    // be counted.
    EXPECT_EQ(c->Input().count("ID="), 5) << c->Input().toStdString();
    EXPECT_TRUE(c->Input().endsWith(kEot));
}

TEST_F(TapIpTest, PagesStopGrowingAtTheCap)
{
    startServer("");
    auto c = loggedOn();
    // Two parts make 20000 characters against a cap of 16384: the first is kept whole, the second
    // gives 6384, and "end" is lost. The blocks are acknowledged all the same.
    const QByteArray part(10000, 'x');
    c->Send(TapCaller::OpenBlock("john", part));
    EXPECT_EQ(c->ReadAnswer(), Answer::Ack);
    c->Send(TapCaller::OpenBlock(QByteArray(), part));
    EXPECT_EQ(c->ReadAnswer(), Answer::Ack);
    c->Send(TapCaller::Block({"end"}));
    EXPECT_EQ(c->ReadAnswer(), Answer::Ack);
    const QStringList files = dropFiles();
    ASSERT_EQ(files.size(), 1);
    // Unlike the uncut pages, this file has no closing CR after the text.
    EXPECT_EQ(files[0], QStringLiteral("john\r\n\r\n") + QString(16384, QLatin1Char('x')));
    EXPECT_TRUE(logText().contains("- Message text cut at 16384 characters"));
}

TEST_F(TapIpTest, TooLongLineIsAFaultAndTheTwentyFirstCallIsRefused)
{
    startServer("");
    std::vector<std::unique_ptr<TapCaller>> calls;
    for (int i = 0; i < 20; ++i) {
        calls.push_back(call());
        // Waiting for each prompt makes sure the call has been admitted before the next one
        // connects, so the extra call is certain to be the twenty-first.
        ASSERT_TRUE(calls.back()->Expect("ID=")) << i;
    }
    auto extra = call();
    EXPECT_TRUE(extra->WaitClosed());
    EXPECT_EQ(extra->Input(), QByteArray("Too Many Active TAP IP Sessions. Please Try Again Later\r\n"));
    // One character more than the 16384 allowed. The fault ends this connection alone; calls[1] is
    // served afterwards.
    calls.front()->Send(QByteArray(16385, 'x') + "\r");
    EXPECT_TRUE(calls.front()->WaitClosed());
    // Until the ended call is no longer counted, the server is still full and the newcomer below
    // could be refused.
    EXPECT_TRUE(waitFor([&] { return server->Listener.ActiveThreads.GetValue() == 19; }));
    calls[1]->Logon("pw");
    EXPECT_TRUE(calls[1]->Expect(kGoAhead));
    calls[1]->Send(TapCaller::Block({"john", "served"}));
    EXPECT_EQ(calls[1]->ReadAnswer(), Answer::Ack);
    auto next = call();
    EXPECT_TRUE(next->Expect("ID="));
    EXPECT_TRUE(logText().contains("Fault: TapIpListener.DoExecute: Line longer than 16384 characters"));
}

TEST_F(TapIpTest, APageThatCannotBeFiledIsRefused)
{
    startServer("");
    // Removed once the server is running, so the logon still succeeds and the failure first shows
    // when the page is to be written.
    QDir(path("out")).removeRecursively();
    auto c = loggedOn();
    c->Send(TapCaller::Block({"john", "nowhere to go"}));
    // SilentRejections is left at its default here, yet the answer is RS: a page that could not be
    // stored is not acknowledged.
    EXPECT_EQ(c->ReadAnswer(), Answer::Rs);
    EXPECT_TRUE(c->WaitClosed());
    // The logon's own ACK was consumed by loggedOn(), so this looks at what came after it.
    EXPECT_FALSE(c->Input().contains('\x06'));
    EXPECT_TRUE(logText().contains("Fault: TapIpListener.DoExecute: Unable to write drop file"));
}

}  // namespace
