// The SNPP server in process on loopback: the dialogue's stages as a table
// of exchanges, the drop files SEND writes (sender extraction, the PIN
// list's recipient forms, no file for an unknown id), logins and their
// brake, the pager limit, the log handed over while a session lasts, the
// line cap and admission at 20/21, a drop file that cannot be written, and
// the message cut by characters.
#include "servers/snpp/TmdlSnppServer.h"

#include "support/Wait.h"
#include "servers/ServerInProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>

#include <memory>
#include <cstdio>
#include <sys/socket.h>
#include <vector>

namespace {

// The server runs inside the test process, but the tests talk to it over a real loopback socket,
// so what they check is the bytes a pager client would get. Replies are read strictly in the order
// they arrive: a test has to take the 220 greeting off the socket first, or each later reply would
// be compared with the one before it.
class SnppTest : public ServerInProcess<TmdlSnppServer> {
protected:
    SnppTest() : ServerInProcess(QStringLiteral("zlsnpp"), true) {}
    static QString readLine(QTcpSocket& s)
    {
        // The fifteen seconds cover the whole line, not one wait. A timeout or a closed connection
        // ends the loop with whatever has arrived, often an empty string, so a silent server shows
        // up as a failed comparison and not as a hang. The qMax keeps the wait at 1 ms or more
        // when the deadline runs out between the two checks.
        QDeadlineTimer deadline(15000);
        while (!s.canReadLine() && !deadline.hasExpired())
            if (!s.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                break;
        return QString::fromUtf8(s.readLine()).trimmed();
    }
    // Sends one command and takes one line back. A reply of several lines, as HELP gives, leaves
    // its remaining lines on the socket, and the caller must read them before the next say().
    static QString say(QTcpSocket& s, const QByteArray& line)
    {
        s.write(line + "\r\n");
        s.flush();
        return readLine(s);
    }
    // True once the server has closed the connection.
    static bool closedByServer(QTcpSocket& s)
    {
        // With no event loop turning for this socket, waitForReadyRead() is what lets it notice
        // the disconnect. Bytes that arrive meanwhile are not consumed, so a test can still look
        // at them with readAll() afterwards.
        return waitFor([&] {
            s.waitForReadyRead(50);
            return s.state() == QAbstractSocket::UnconnectedState;
        });
    }
};

// One session walks through the whole table, so the rows depend on their order: "MESS early" is
// refused because no pager has been accepted yet, "MESS again" because a text is already held, and
// PAGE 151 because pagers can't be added after the text. Lower-case and longer spellings (pager,
// MESSAGE) must reach the same commands.
TEST_F(SnppTest, StagesAndRepliesFollowTheCommandTable)
{
    startServer("SilentRejections=0\nExtractSender=1\n");
    auto c = connectClient();
    EXPECT_EQ(readLine(*c), QStringLiteral("220 Zephlink SNPP Server Ready"));
    const struct {
        const char* send;
        const char* reply;
    } steps[] = {
        {"MESS early", "500 The MESS Command Is Not Valid Now"},
        {"DATA", "500 The DATA Command Is Not Valid Now"},
        {"SEND", "503 Error, Incomplete Information, Can't Send Yet"},
        {"PAGE", "500 Invalid Command"},
        {"LEVE 1", "500 Invalid Command"},
        {"LOGI x", "550 Error, Invalid LiginID or Password"},
        {"pager nobody", "550 Pager ID nobody Not Accepted"},
        {"PAGER john", "250 Pager ID john Accepted"},
        {"page 150", "250 Pager ID 150 Accepted"},
        {"MESSAGE Plant 4: pump failed", "250 Message Text Accepted"},
        {"MESS again", "503 Message Already Entered"},
        {"DATA", "503 Message Already Entered"},
        {"PAGE 151", "500 The PAGE Command Is Not Valid Now"},
        {"send", "250 Message Accepted"},
        {"RESET", "250 Session Reset"},
        {"PAGE john", "250 Pager ID john Accepted"},
        {"DATA", "354 Ready For Message - End With <CRLF>'.'<CRLF>"},
    };
    for (const auto& s : steps)
        EXPECT_EQ(say(*c, s.send), QString::fromLatin1(s.reply)) << s.send;
    // Tries the three special cases of a DATA body in one go: the doubled dot of "..x" must come
    // out as ".x", the empty line must be kept as text, and the lone dot ends the body without
    // becoming part of it.
    c->write("Disk full\r\n..x\r\n\r\n.\r\n");
    EXPECT_EQ(readLine(*c), QStringLiteral("250 Message Text Accepted"));
    EXPECT_EQ(say(*c, "SEND"), QStringLiteral("250 Message Accepted"));
    EXPECT_EQ(say(*c, "HELP"), QStringLiteral("214 Supported Commands"));
    // say() has taken the 214 line; seven command lines follow it before the closing 250.
    for (int i = 0; i < 7; ++i)
        readLine(*c);
    EXPECT_EQ(readLine(*c), QStringLiteral("250 End of Supported Commands"));
    EXPECT_EQ(say(*c, "QUIT"), QStringLiteral("221 Zephlink SNPP Server Disconnected"));

    const QStringList files = dropFiles();
    // Two messages make three files, because a file is written per accepted pager: john and 150
    // for the first message, john for the second. The refused "nobody" leaves none.
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0], QStringLiteral("john\r\nPlant\r\n4: pump failed\r\n"));
    // Line one is the recipient, with the dialled number after it for 150, line two the sender,
    // and the text follows. "Plant 4: pump failed" is split at its first space, giving "Plant" and
    // "4: pump failed". "Disk full" has no colon, so in files[2] the sender line stays empty and
    // the text is whole.
    EXPECT_EQ(files[1], QStringLiteral("ops 150\r\nPlant\r\n4: pump failed\r\n"));
    EXPECT_EQ(files[2], QStringLiteral("john\r\n\r\nDisk full\r\n.x\r\n\r\n"));
    for (const QString& n : QDir(path("out")).entryList({QStringLiteral("*.asc")}))
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^1-\\d{17}\\d+\\.asc$")).match(n).hasMatch()) << n.toStdString();
}

// Covers both ways to give the password: as a second word of PAGE on the first connection, and by
// LOGI before a plain PAGE on the second. A PAGE without it is refused, but the session stays
// usable.
TEST_F(SnppTest, LoginGatesPagingAndLineBreaksNeverReachTheHeaderLines)
{
    startServer("Login=s3cret\nExtractSender=1\n");
    auto c = connectClient();
    readLine(*c);
    EXPECT_EQ(say(*c, "PAGE john"), QStringLiteral("550 Authentication Required"));
    EXPECT_EQ(say(*c, "PAGE john s3cret"), QStringLiteral("250 Pager ID john Accepted"));
    EXPECT_EQ(say(*c, "MESS hi"), QStringLiteral("250 Message Text Accepted"));
    EXPECT_EQ(say(*c, "SEND"), QStringLiteral("250 Message Accepted"));
    auto d = connectClient();
    readLine(*d);
    EXPECT_EQ(say(*d, "PAGE john"), QStringLiteral("550 Authentication Required"));
    EXPECT_EQ(say(*d, "LOGI s3cret"), QStringLiteral("250 Login Accepted"));
    EXPECT_EQ(say(*d, "PAGE 120"), QStringLiteral("250 Pager ID 120 Accepted"));
    // The bare CR does not end the command. Written out as it came, it would push "john" down from
    // the sender line into the text; it must become a space, giving the sender "ops john" and the
    // text " hi".
    EXPECT_EQ(say(*d, "MESS ops\rjohn: hi"), QStringLiteral("250 Message Text Accepted"));
    EXPECT_EQ(say(*d, "SEND"), QStringLiteral("250 Message Accepted"));
    // A CR from the client would make a line of its own for the reader.
    const QStringList files = dropFiles();
    ASSERT_EQ(files.size(), 2);
    // Looked up with contains(), so the test does not rest on which session's file is listed
    // first.
    EXPECT_TRUE(files.contains(QStringLiteral("john\r\n\r\nhi\r\n")));
    EXPECT_TRUE(files.contains(QStringLiteral("ops 120\r\nops john\r\n hi\r\n")));
    // Flushed first, so that the password's absence is not just text still waiting to be written.
    ServerLog::FlushSocketLogs();
    EXPECT_FALSE(readFile(path("zlsnpp.log")).contains("s3cret"));
}

// MaxMsgLength counts characters: an emoji across the cut is kept whole or
// not at all, never written as half of one.
TEST_F(SnppTest, MaxMsgLengthCountsCharactersAndKeepsAnEmojiWhole)
{
    startServer("MaxMsgLength=5\n");
    const QByteArray fire("\xf0\x9f\x94\xa5");
    // The first text has its emoji as the fifth character: "abcd" plus the emoji is 5 characters
    // but 6 UTF-16 units and 8 bytes, so a cut at 5 units would leave half a surrogate pair. The
    // second has five emoji, 10 units, which must all stay while the "x" goes. Each text has a
    // session of its own.
    for (const QByteArray& text : {"abcd" + fire + "tail", fire.repeated(5) + "x"}) {
        auto c = connectClient();
        readLine(*c);
        EXPECT_EQ(say(*c, "PAGE john"), QStringLiteral("250 Pager ID john Accepted"));
        EXPECT_EQ(say(*c, "MESS " + text), QStringLiteral("250 Message Text Accepted"));
        EXPECT_EQ(say(*c, "SEND"), QStringLiteral("250 Message Accepted"));
    }
    QStringList files = dropFiles();
    files.sort();
    EXPECT_EQ(files, (QStringList{QString::fromUtf8("john\r\n\r\nabcd" + fire + "\r\n"),
                                  QString::fromUtf8("john\r\n\r\n" + fire.repeated(5) + "\r\n")}));
}

// An unknown pager id: with silent rejections (the default) it is answered
// as accepted and dropped at SEND, and the log names it; refused aloud, the
// client was told, and only the known id's page is there to log.
TEST_F(SnppTest, SilentRejectionDropsUnknownIdsAtSendAndLogsThem)
{
    const QString dropped = QStringLiteral("Message Not Accepted: no recipient for Pager ID 555");
    const struct {
        const char* ini;
        const char* pageReply;
        bool droppedLine;
    } cases[] = {
        {"", "250 Pager ID 555 Accepted", true},
        {"SilentRejections=0\n", "550 Pager ID 555 Not Accepted", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.ini);
        startServer(k.ini);
        auto c = connectClient();
        readLine(*c);
        // No Login is set here, so the second word is not needed as a password, and the reply
        // names just the id 555.
        EXPECT_EQ(say(*c, "PAGE 555 1234"), QString::fromLatin1(k.pageReply));
        EXPECT_EQ(say(*c, "PAGE john"), QStringLiteral("250 Pager ID john Accepted"));
        EXPECT_EQ(say(*c, "MESS x"), QStringLiteral("250 Message Text Accepted"));
        EXPECT_EQ(say(*c, "SEND"), QStringLiteral("250 Message Accepted"));
        EXPECT_EQ(say(*c, "QUIT"), QStringLiteral("221 Zephlink SNPP Server Disconnected"));
        EXPECT_EQ(dropFiles(), QStringList{QStringLiteral("john\r\n\r\nx\r\n")});
        QString log;
        // The line for john's page is the marker that logging has caught up; without waiting for
        // it, the second case could find the "dropped" line absent simply because nothing had been
        // written yet.
        EXPECT_TRUE(waitFor([&] {
            ServerLog::FlushSocketLogs();
            log = QString::fromUtf8(readFile(path("zlsnpp.log")));
            return log.contains(QStringLiteral("Message Accepted: john"));
        })) << log.toStdString();
        EXPECT_EQ(log.contains(dropped), k.droppedLine) << log.toStdString();
        // The next case starts from an empty folder and a new log. A leftover file would break its
        // exact file list, and the old log would still hold the dropped line that it expects not
        // to find.
        stopServer();
        QFile::remove(path("zlsnpp.log"));
        for (const QString& f : QDir(path("out")).entryList(QDir::Files))
            QFile::remove(path("out/") + f);
    }
}

TEST_F(SnppTest, TooLongLineIsAFaultAndOtherConnectionsGoOn)
{
    startServer("");
    auto a = connectClient();
    auto b = connectClient();
    readLine(*a);
    readLine(*b);
    // 16385 characters, one more than the 16384 the fault names. The offending session is closed,
    // while b, opened before the fault, must still be served.
    a->write(QByteArray(16385, 'x') + "\r\n");
    a->flush();
    EXPECT_TRUE(closedByServer(*a));
    EXPECT_EQ(say(*b, "PAGE john"), QStringLiteral("250 Pager ID john Accepted"));
    ServerLog::FlushSocketLogs();
    EXPECT_TRUE(readFile(path("zlsnpp.log")).contains("Fault: ZLSNPPListener.DoExecute: Line longer than 16384"));
}

// A line just under the bound reaches the session's log cut, with the
// marker that gives its length: the log stays readable.
TEST_F(SnppTest, ALongCommandLineIsCutInTheLog)
{
    startServer("");
    auto c = connectClient();
    readLine(*c);
    // Five characters of "MESS " and 16000 of text give the 16005 in the marker, still below the
    // 16384 line limit. What the reply says is left open; the session just has to answer and stay
    // connected.
    EXPECT_FALSE(say(*c, "MESS " + QByteArray(16000, 'm')).isEmpty());
    EXPECT_EQ(c->state(), QAbstractSocket::ConnectedState);
    QString log;
    EXPECT_TRUE(waitFor([&] {
        ServerLog::FlushSocketLogs();
        log = QString::fromUtf8(readFile(path("zlsnpp.log")));
        return log.contains(QStringLiteral(" ...(cut, 16005 characters in all)"));
    })) << log.right(300).toStdString();
    for (const QString& line : log.split(QStringLiteral("\r\n")))
        EXPECT_LE(line.size(), 5000) << line.left(200).toStdString();
}

TEST_F(SnppTest, TheTwentyFirstConnectionIsRefused)
{
    startServer("");
    // Holds the sockets open: destroying a QTcpSocket closes its connection, which would free its
    // place before the limit is reached.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 20; ++i) {
        clients.push_back(connectClient());
        EXPECT_EQ(readLine(*clients.back()), QStringLiteral("220 Zephlink SNPP Server Ready"));
    }
    auto extra = connectClient();
    EXPECT_EQ(readLine(*extra), QStringLiteral("450 Too Many Active SNPP Sessions. Please Try Again Later"));
    EXPECT_EQ(say(*clients.front(), "QUIT"), QStringLiteral("221 Zephlink SNPP Server Disconnected"));
    // The QUIT reply can reach the client before the session's thread has ended. Connecting before
    // the count falls to 19 could still meet a full server.
    EXPECT_TRUE(waitFor([&] { return server->Listener.ActiveThreads.GetValue() == 19; }));
    auto next = connectClient();
    EXPECT_EQ(readLine(*next), QStringLiteral("220 Zephlink SNPP Server Ready"));
}

TEST_F(SnppTest, MissingOutputFolderGetsNoAcceptance)
{
    startServer("");
    // Removed after the start, so the server comes up normally and meets the missing folder when
    // it writes the file.
    QDir(path("out")).removeRecursively();
    auto c = connectClient();
    readLine(*c);
    // say() also takes the 250 replies to PAGE and MESS off the socket; left there, they would be
    // found by the search for "250" after SEND.
    say(*c, "PAGE john");
    say(*c, "MESS x");
    c->write("SEND\r\n");
    c->flush();
    EXPECT_TRUE(closedByServer(*c));
    EXPECT_FALSE(c->readAll().contains("250"));
    ServerLog::FlushSocketLogs();
    EXPECT_TRUE(readFile(path("zlsnpp.log")).contains("Fault: ZLSNPPListener.DoExecute: Unable to write drop file"));
}

TEST_F(SnppTest, ASessionsLogReachesTheFileWhileItLasts)
{
    startServer("");
    auto c = connectClient();
    readLine(*c);
    for (int i = 0; i < 5; ++i) {
        c->write("HELP\r\n");
        c->flush();
        while (readLine(*c) != QStringLiteral("250 End of Supported Commands")) {
        }
    }
    // The five HELP lines must be in the file while the connection is still open, as the state
    // check below confirms, so it is not the session's end that writes them.
    EXPECT_TRUE(waitFor([&] {
        ServerLog::FlushSocketLogs();
        return readFile(path("zlsnpp.log")).count("< HELP") == 5;
    }));
    EXPECT_EQ(c->state(), QAbstractSocket::ConnectedState);
}

TEST_F(SnppTest, AMessageTakesFiveHundredPagersAndRefusesTheNext)
{
    startServer("");
    auto c = connectClient();
    readLine(*c);
    QByteArray pages;
    for (int i = 0; i < 501; ++i)
        pages += "PAGE john\r\n";
    // All 501 commands go out in one write, so the server also has to work through a queue of
    // waiting lines and answer them in order.
    c->write(pages);
    c->flush();
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(readLine(*c), QStringLiteral("250 Pager ID john Accepted")) << i;
    EXPECT_EQ(readLine(*c), QStringLiteral("552 Maximum Entries Exceeded"));
    // The 552 refuses the extra entry, not the message: the 500 pagers before it are still sent.
    // They are all john, and the 500 files show that repeated ids are not merged.
    EXPECT_EQ(say(*c, "MESS x"), QStringLiteral("250 Message Text Accepted"));
    EXPECT_EQ(say(*c, "SEND"), QStringLiteral("250 Message Accepted"));
    EXPECT_EQ(dropFiles().size(), 500);
}

TEST_F(SnppTest, GuessedLoginsAreSlowedAndCutAfterTheThird)
{
    startServer("Login=s3cret\n");
    auto c = connectClient();
    auto d = connectClient();
    readLine(*c);
    readLine(*d);
    QElapsedTimer clock;
    clock.start();
    // Ten guesses sent at once, PAGE's password form among them.
    c->write(QByteArray("LOGI guess\r\nPAGE john guess\r\n").repeated(5));
    c->flush();
    // Another session is served while this one waits out its brake.
    EXPECT_EQ(say(*d, "LOGI s3cret"), QStringLiteral("250 Login Accepted"));
    char peek;  // nothing has reached c yet, read or not
    // Two places have to be empty: the kernel's buffer, which recv() peeks at without waiting or
    // consuming, and Qt's own buffer, which bytesAvailable() counts.
    EXPECT_LE(::recv(int(c->socketDescriptor()), &peek, 1, MSG_PEEK | MSG_DONTWAIT), 0);
    EXPECT_EQ(c->bytesAvailable(), 0);
    QByteArray got;
    EXPECT_TRUE(waitFor(
        [&] {
            c->waitForReadyRead(50);
            got += c->readAll();
            return c->state() == QAbstractSocket::UnconnectedState;
        },
        30000));
    const qint64 ms = clock.elapsed();
    const QStringList replies = QString::fromUtf8(got).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    std::printf("SNPP login tries a second: %.2f (unbraked: hundreds)\n", 3000.0 / double(ms));
    // Ten guesses bring three replies and then the close; the other seven go unanswered. The
    // middle reply belongs to PAGE, so both forms count towards the same limit of three.
    EXPECT_EQ(replies, (QStringList{"550 Error, Invalid LiginID or Password", "550 Authentication Required",
                                    "550 Error, Invalid LiginID or Password"}));
    // Three failures in at least 5.9 seconds make just under two seconds each, or about half a try
    // a second in the figure printed above.
    EXPECT_GE(ms, 5900);
    ServerLog::FlushSocketLogs();
    EXPECT_TRUE(readFile(path("zlsnpp.log")).contains("- Connection closed after 3 failed logins from 127.0.0.1"));
}

}  // namespace
