// Reply readers against a scripted loopback server: codes of single and
// multi-line replies, replies split across reads, time-outs (in the
// fixture's virtual time), the peer's close, replies at and past their
// bounds, a flooding peer, a reply that keeps coming past its deadline, and
// the send routine's log and masking.
#include "connector/DialogueTest.h"
#include "support/ports/TestPorts.h"

#include "connector/mail/ServerReply.h"
#include "support/FloodingLineServer.h"

#include <QElapsedTimer>

using ServerReply::GetTCPResponse;
using ServerReply::GetTCPResponseAndText;

namespace {

class RepliesTest : public DialogueTest {};

struct CodeCase {
    const char* name;
    QByteArray reply;
    int timeout;
    qint32 code;
};

}  // namespace

TEST_F(RepliesTest, CodesOfWholeReplies)
{
    const CodeCase cases[] = {
        {"plain", "250 ok\r\n", 30, 250},
        {"four digits are a final 250", "2501 ok\r\n", 30, 250},
        {"a 1xx never ends a reply", "199 wait\r\n", 1, -1},
        {"text is no reply", "hello there\r\n", 1, -1},
        {"multi-line", "250-first\r\n250-second\r\n250 last\r\n", 30, 250},
        {"multi-line refusal", "550-no\r\n550 such user\r\n", 30, 550},
        {"continuation without a final line", "250-first\r\n", 1, -1},
        {"highest code", "999 odd\r\n", 30, 999},
        {"bare LF line ends", "250-a\n250 b\n", 30, 250},
        {"a bare CR is a character of its line", "250-a\rb\r\n250 c\r\n", 30, 250},
        {"354", "354 go ahead\r\n", 30, 354},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLineServer server;
        server.greeting = c.reply;
        TcpControl tcp;
        ASSERT_TRUE(connectTo(tcp, server.port()));
        EXPECT_EQ(GetTCPResponse(tcp, c.timeout), c.code);

        ScriptedLineServer again;
        again.greeting = c.reply;
        TcpControl tcp2;
        ASSERT_TRUE(connectTo(tcp2, again.port()));
        QString text;
        EXPECT_EQ(GetTCPResponseAndText(tcp2, c.timeout, text), c.code);
        if (c.code > 0) {
            EXPECT_EQ(text.toLatin1(), c.reply);
        }
    }
}

TEST_F(RepliesTest, MultiLineReplyLogsEachContinuationAndTheFinalLine)
{
    ScriptedLineServer server;
    server.greeting = "250-first\r\n250-second\r\n250 last\r\n";
    TcpControl tcp;
    ASSERT_TRUE(connectTo(tcp, server.port()));
    EXPECT_EQ(GetTCPResponse(tcp, 30), 250);
    EXPECT_EQ(logCount("Received:250-first<13><10>"), 1);
    EXPECT_EQ(logCount("Received:250-second<13><10>"), 1);
    EXPECT_EQ(logCount("Received:250 last<13><10>"), 1);
}

TEST_F(RepliesTest, ReplySplitAcrossReads)
{
    const QList<QByteArray> splits[] = {
        {"25", "0-a\r", "\n2", "50 b", "\r\n"},
        {"2", "5", "0", " ", "o", "k\r\n"},
        {"250-a\r\n", "250-b\r\n", "250 c\r\n"},
        // The final line's LF in a read of its own belongs to this reply.
        {"250-a\r\n250 b\r", "\n"},
    };
    for (const auto& chunks : splits) {
        ScriptedLineServer server;
        server.greeting = "";
        TcpControl tcp;
        ASSERT_TRUE(connectTo(tcp, server.port()));
        int next = 0;
        onPause = [&](double) {
            if (next < chunks.size())
                server.push(chunks.at(next++));
        };
        QString text;
        EXPECT_EQ(GetTCPResponseAndText(tcp, 30, text), 250);
        onPause = nullptr;
        EXPECT_EQ(next, chunks.size());
        EXPECT_TRUE(text.contains("250 "));
    }
}

// The reader waits for the final line's end as it comes, at most 0.5 s.
TEST_F(RepliesTest, FinalLineWithoutLineEndWaitsForItAtMostHalfASecond)
{
    for (bool endComes : {false, true}) {
        SCOPED_TRACE(endComes ? "the line end comes" : "no line end");
        ScriptedLineServer server;
        server.greeting = "250 OK";
        TcpControl tcp;
        ASSERT_TRUE(connectTo(tcp, server.port()));
        pauses.clear();
        if (endComes)
            onPause = [&](double) { server.push("\r\n"); };
        EXPECT_EQ(GetTCPResponse(tcp, 30), 250);
        onPause = nullptr;
        if (endComes)
            EXPECT_LE(pauses.value(0.1), 2);
        else
            EXPECT_EQ(pauses.value(0.1), 5);
        EXPECT_TRUE(logHas("Received:250 OK"));
    }
}

TEST_F(RepliesTest, SilenceIsMinusOneAfterTimeoutTimesTenPolls)
{
    ScriptedLineServer server;
    server.greeting = "";
    TcpControl tcp;
    ASSERT_TRUE(connectTo(tcp, server.port()));
    pauseMs = 1;
    EXPECT_EQ(GetTCPResponse(tcp, 30), -1);
    EXPECT_EQ(pauses.value(0.1), 300);
    EXPECT_TRUE(logHas("No Response"));
    pauses.clear();
    QString text;
    EXPECT_EQ(GetTCPResponseAndText(tcp, 2, text), -1);
    EXPECT_EQ(pauses.value(0.1), 20);
    EXPECT_TRUE(text.isEmpty());
}

// Replies at their bounds are read whole; one line, one line too many or
// one character too many past them fails, says so in a line of readable
// length, and drops the connection. The final line is held to its bound as
// much as the others.
TEST_F(RepliesTest, RepliesAtTheirBoundsAreReadAndOnePastFails)
{
    ctx().log_level = 2;  // a debug line per continuation line is not the point here
    const qsizetype maxLine = ServerReply::MaxReplyLine;
    const qsizetype maxLines = ServerReply::MaxReplyLines;
    struct Case {
        const char* name;
        QByteArray reply;
        qint32 code;
        const char* line;  // the log line of a failure
    };
    const QByteArray longLine = "250-" + QByteArray(maxLine - 4, 'x') + "\r\n";
    const Case cases[] = {
        {"lines at the bound", QByteArray("250-x\n").repeated(maxLines - 1) + "250 done\n", 250, nullptr},
        {"one line too many", QByteArray("250-x\n").repeated(maxLines) + "250 done\n", 0,
         "Reply too long - more than 1000 lines"},
        {"final line at the bound", "250 " + QByteArray(maxLine - 4, 'y') + "\r\n", 250, nullptr},
        {"final line one past", "250 " + QByteArray(maxLine - 3, 'y') + "\r\n", 0,
         "Reply line too long - more than 2048 characters: 250 yyy"},
        {"continuation at the bound", longLine + "250 done\r\n", 250, nullptr},
        {"continuation one past", "250-z" + QByteArray(maxLine - 4, 'x') + "\r\n250 done\r\n", 0,
         "Reply line too long - more than 2048 characters: 250-zxx"},
        {"final line one past and no end", "220 " + QByteArray(maxLine, 'y'), 0,
         "Reply line too long - more than 2048 characters: 220 yyy"},
        {"no code and no end", QByteArray(maxLine + 1, 'h'), 0, "Reply line too long"},
        {"long lines past the whole bound", longLine.repeated(ServerReply::MaxReplyLength / maxLine + 1) + "250 done\r\n",
         0, "Reply too long - more than 1048576 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool withText : {false, true}) {
            mdlZLErrorLogging::OwnLogQueue().clear();
            ScriptedLineServer server;
            server.greeting = c.reply;
            TcpControl tcp;
            ASSERT_TRUE(connectTo(tcp, server.port()));
            QString text;
            const qint32 code = withText ? GetTCPResponseAndText(tcp, 30, text) : GetTCPResponse(tcp, 30);
            EXPECT_EQ(code, c.code);
            if (c.line) {
                EXPECT_TRUE(logHas(c.line)) << logText().toStdString();
                EXPECT_EQ(tcp.State(), 0);
                EXPECT_TRUE(text.isEmpty());
            } else if (withText) {
                EXPECT_EQ(text.toLatin1(), c.reply);
            }
            for (const QString& line : logLines())
                EXPECT_LT(line.size(), 700) << line.left(100).toStdString();
        }
        // The reading alone, as the fuzz target drives it, in reads of 100.
        QStringList reads;
        for (qsizetype at = 0; at < c.reply.size(); at += 100)
            reads << QString::fromLatin1(c.reply.mid(at, 100));
        QString text;
        EXPECT_EQ(ServerReply::ReadReply(reads, text), c.line ? 0 : c.code);
    }
}

// A peer that floods, at the speed of loopback and on the real clock: a
// reply line that never ends (a greeting "220 " and then megabytes) and a
// reply that never does (continuation lines for ever). Each reader stops
// at the bound, takes in little, drops the connection and logs a line of
// readable length; none waits out the rest of a line that is already past
// its bound.
TEST_F(RepliesTest, AFloodingPeerIsStoppedAtTheBoundAtOnce)
{
    ctx().pauseHook = nullptr;
    struct Case {
        const char* name;
        QByteArray prefix;
        QByteArray chunk;
        const char* line;
    };
    const Case cases[] = {
        {"a line without end", "220 ", QByteArray(64 * 1024, 'x'),
         "Reply line too long - more than 2048 characters: 220 xxx"},
        {"a reply without end", "", QByteArray("220-" + QByteArray(40, 'y') + "\r\n").repeated(1500),
         "Reply too long - more than 1000 lines"},
        {"a bare CR and then no LF", "220 \r", QByteArray(64 * 1024, 'x'),
         "Reply line too long - more than 2048 characters: 220 <13>xxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool withText : {false, true}) {
            mdlZLErrorLogging::OwnLogQueue().clear();
            FloodingLineServer server;
            server.prefix = c.prefix;
            server.chunk = c.chunk;
            TcpControl tcp;
            ASSERT_TRUE(connectTo(tcp, server.port()));
            QElapsedTimer t;
            t.start();
            QString text;
            const qint32 code = withText ? GetTCPResponseAndText(tcp, 30, text) : GetTCPResponse(tcp, 30);
            EXPECT_LT(t.elapsed(), 3000);
            EXPECT_EQ(code, 0);
            EXPECT_EQ(tcp.State(), 0);
            EXPECT_TRUE(logHas(c.line)) << logText().left(2000).toStdString();
            EXPECT_TRUE(waitFor([&] { return server.clientClosed; }, 5000));
            // What the peer could write before the close: the socket buffers
            // and little more, never the flood of a time-out.
            EXPECT_LT(server.written, 32 * 1024 * 1024);
            for (const QString& line : logLines())
                EXPECT_LT(line.size(), 700) << line.left(100).toStdString();
        }
    }
}

// A reply line within SMTP's 512 octets (its line end counted) is logged
// whole; a longer one is cut, and the cut says so.
TEST_F(RepliesTest, ALawfulReplyLineIsLoggedWholeALongerOneCut)
{
    struct Case {
        const char* name;
        qsizetype length;  // the line with its CR LF
        bool cut;
    };
    const Case cases[] = {{"512 octets", 512, false}, {"513 octets", 513, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QByteArray& front : {QByteArray("250-"), QByteArray("250 ")}) {
            mdlZLErrorLogging::OwnLogQueue().clear();
            const QByteArray line = front + QByteArray(c.length - 6, 'w') + "\r\n";
            ScriptedLineServer server;
            server.greeting = front == "250-" ? line + "250 done\r\n" : line;
            TcpControl tcp;
            ASSERT_TRUE(connectTo(tcp, server.port()));
            EXPECT_EQ(GetTCPResponse(tcp, 30), 250);
            const QString logged = "Received:" + QString::fromLatin1(line.chopped(2)) + "<13><10>";
            EXPECT_EQ(logHas(logged), !c.cut) << logText().toStdString();
            EXPECT_EQ(logHas("...(cut, " + QString::number(c.length) + " characters in all)"), c.cut);
        }
    }
}

TEST_F(RepliesTest, DeadlineHoldsWhileAReplyKeepsComing)
{
    ScriptedLineServer server;
    server.greeting = "250-first\n";
    TcpControl tcp;
    ASSERT_TRUE(connectTo(tcp, server.port()));
    onPause = [&](double) { server.push("250-more\n"); };
    EXPECT_EQ(GetTCPResponse(tcp, 2), -1);
    EXPECT_EQ(pauses.value(0.1), 20);
    pauses.clear();
    QString text;
    EXPECT_EQ(GetTCPResponseAndText(tcp, 2, text), -1);
    EXPECT_EQ(pauses.value(0.1), 20);
    onPause = nullptr;
    EXPECT_TRUE(text.startsWith("250-more\n"));
}

TEST_F(RepliesTest, ReplyThenPeerClose)
{
    ScriptedLineServer server;
    server.greeting = "421 closing\r\n<close>";
    TcpControl tcp;
    connectTo(tcp, server.port());
    waitFor([&] { return tcp.State() == 8; }, 1000);
    ASSERT_EQ(tcp.State(), 8);
    EXPECT_EQ(tcp.StateName(), "Peer Closing Connection");
    // The plain reader still finds the reply in the peek text.
    EXPECT_EQ(GetTCPResponse(tcp, 30), 421);
    QString text;
    EXPECT_EQ(GetTCPResponseAndText(tcp, 30, text), -2);
    EXPECT_TRUE(logHas("Disconnected - State: Peer Closing Connection"));
    tcp.Close();
    EXPECT_EQ(tcp.State(), 0);
}

TEST_F(RepliesTest, ClosedSocketWithEmptyBufferGivesMinusTwoAtOnce)
{
    TcpControl tcp;
    EXPECT_EQ(GetTCPResponse(tcp, 30), -2);
    EXPECT_TRUE(pauses.isEmpty());
    EXPECT_TRUE(logHas("Disconnected - State: Closed"));
}

TEST_F(RepliesTest, SendLogsPrintableFormAndMasksCredentials)
{
    ScriptedLineServer server;
    TcpControl tcp;
    ASSERT_TRUE(connectTo(tcp, server.port()));
    tcp.SendTCPData("Ehlo x\r\n", true, false);
    tcp.SendTCPData("AUTH PLAIN c2VjcmV0\r\n", true, true);
    waitFor([&] { return server.lines.size() >= 2; }, 5000);
    EXPECT_TRUE(logHas("Sent:Ehlo x<LF>") || logHas("Sent:Ehlo x<CR><LF>"));
    EXPECT_TRUE(logHas("Sent: (CENSORED)"));
    EXPECT_FALSE(logText().contains("c2VjcmV0"));
    ASSERT_EQ(server.lines.size(), 2);
    EXPECT_EQ(server.lines.at(1), "AUTH PLAIN c2VjcmV0");

    tcp.Close();
    tcp.SendTCPData("QUIT\r\n", true, false);
    EXPECT_TRUE(logHas("Unable to send, connection lost"));
    EXPECT_EQ(TcpControl::PrintableForm(QString("a") + QChar(2) + QChar(3) + QChar(1) + QChar(27)), "a<STX><ETX><1><ESC>");
}

TEST_F(RepliesTest, RefusedConnectShowsErrorState)
{
    const quint16 port = ZlTestPorts::FreePort();
    TcpControl tcp;
    tcp.RemoteHost = "127.0.0.1";
    tcp.RemotePort = port;
    tcp.Connect();
    waitFor([&] { return tcp.State() == 9; }, 2000);
    EXPECT_EQ(tcp.StateName(), "Error");
    tcp.Close();
    EXPECT_EQ(tcp.StateName(), "Closed");
}
