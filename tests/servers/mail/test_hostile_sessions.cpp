// The real zlmailserver against sessions that try to wear it down: a long
// session's log reaches the file while the session lasts (SMTP and POP3),
// and guessed passwords are answered two seconds late and cut after the
// third, while another session is served meanwhile. A reply of several
// lines goes out in one write, so its later lines never wait for the
// client's delayed acknowledgement of the first. A remote server that
// floods the collection with an endless listing fails it at the listing's
// bound, pass after pass, with the program's memory bounded, and is not
// sent QUIT.
#include "servers/mail/MailServerProgram.h"

#include "support/FloodingLineServer.h"
#include "support/ProcMemory.h"
#include "support/Wait.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <cstdio>
#include <memory>

#include <sys/socket.h>

namespace {

class HostileSessions : public MailServerProgram {
protected:
    std::unique_ptr<QTcpSocket> open(quint16 port)
    {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(s->waitForConnected(10000));
        EXPECT_FALSE(readLine(*s).isEmpty());  // the greeting
        return s;
    }
    // One reply line; empty at the deadline or when the server closed.
    static QString readLine(QTcpSocket& s, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        while (!s.canReadLine() && !deadline.hasExpired())
            if (!s.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))) &&
                s.state() != QAbstractSocket::ConnectedState)
                break;
        return QString::fromLatin1(s.readLine()).trimmed();
    }
    // True when a reply has reached the socket, read or not (the kernel's
    // view: Qt reads only when its own loop runs for that socket).
    static bool answered(QTcpSocket& s)
    {
        char c;
        return s.bytesAvailable() > 0 || ::recv(int(s.socketDescriptor()), &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }
    static void send(QTcpSocket& s, const QByteArray& lines)
    {
        s.write(lines);
        s.flush();
    }
    // Replies until the server closes the connection (or the deadline).
    static QStringList repliesUntilClosed(QTcpSocket& s, int ms = 30000)
    {
        QStringList replies;
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            const QString l = readLine(s, int(qMax<qint64>(1, deadline.remainingTime())));
            if (!l.isEmpty())
                replies << l;
            else if (s.state() != QAbstractSocket::ConnectedState && s.bytesAvailable() == 0)
                break;
        }
        return replies;
    }
};

}  // namespace

TEST_P(HostileSessions, ALongSessionsLogReachesTheFileWhileItLasts)
{
    startServer();
    auto smtp = open(smtpPort);
    auto pop = open(popPort);
    QByteArray noops, stats;
    for (int i = 0; i < 200; ++i) {
        noops += "NOOP\r\n";
        stats += "STAT\r\n";
    }
    send(*smtp, noops);
    send(*pop, stats);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(readLine(*smtp), QStringLiteral("250 OK")) << i;
        ASSERT_EQ(readLine(*pop), QStringLiteral("-ERR The STAT Command Is Not Valid Now")) << i;
    }
    // Both sessions are still open: what the logs hold came while they last.
    EXPECT_TRUE(waitFor([&] { return logText(QStringLiteral("SMTPin.log")).count(QStringLiteral("< NOOP")) >= 128; }))
        << logText(QStringLiteral("SMTPin.log")).count(QStringLiteral("< NOOP"));
    EXPECT_TRUE(waitFor([&] { return logText(QStringLiteral("POPout.log")).count(QStringLiteral("< STAT")) >= 128; }))
        << logText(QStringLiteral("POPout.log")).count(QStringLiteral("< STAT"));
    EXPECT_EQ(smtp->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(pop->state(), QAbstractSocket::ConnectedState);
}

TEST_P(HostileSessions, GuessedPasswordsAreSlowedAndCutAfterTheThird)
{
    startServer();
    auto smtp = open(smtpPort);
    auto pop = open(popPort);
    send(*smtp, "EHLO c\r\n");
    while (readLine(*smtp).startsWith(QStringLiteral("250-"))) {
    }
    // Ten tries each, sent at once; the servers read them one by one.
    QByteArray smtpTries, popTries;
    for (int i = 0; i < 10; ++i) {
        QByteArray plain;
        plain.append('\0').append("user").append('\0').append("wrong" + QByteArray::number(i));
        smtpTries += "AUTH PLAIN " + plain.toBase64() + "\r\n";
        popTries += "USER " + QByteArray(i % 2 ? "user" : "nobody") + "\r\nPASS wrong\r\n";
    }
    QElapsedTimer clock;
    clock.start();
    send(*smtp, smtpTries);
    send(*pop, popTries);

    // A third session is served at once while the two wait out their brakes.
    auto other = open(smtpPort);
    send(*other, "NOOP\r\n");
    EXPECT_EQ(readLine(*other), QStringLiteral("250 OK"));
    EXPECT_FALSE(answered(*smtp));

    const QStringList smtpReplies = repliesUntilClosed(*smtp);
    const qint64 smtpMs = clock.elapsed();
    const QStringList popReplies = repliesUntilClosed(*pop);
    const qint64 popMs = clock.elapsed();
    EXPECT_EQ(smtpReplies, (QStringList{"535 Authentication failed", "535 Authentication failed",
                                        "535 Authentication failed", "221 Zephlink SMTP Server Disconnected"}));
    QStringList popExpected;
    for (int i = 0; i < 3; ++i)
        popExpected << QStringLiteral("+OK Please Send The PASS Command") << QStringLiteral("-ERR Invalid Mailbox or Password");
    EXPECT_EQ(popReplies, popExpected);
    std::printf("login tries a second: SMTP %.2f, POP3 %.2f (unbraked: hundreds)\n", 3000.0 / double(smtpMs),
                3000.0 / double(popMs));
    EXPECT_GE(smtpMs, 5900);
    EXPECT_GE(popMs, 5900);
    // The cause stays in the log, not in the reply.
    EXPECT_TRUE(waitFor([&] { return logText(QStringLiteral("POPout.log")).contains(QStringLiteral("nobody: Maibox Folder Not Found")); }));
    EXPECT_TRUE(logText(QStringLiteral("POPout.log")).contains(QStringLiteral("user: Invalid Password")));
}

TEST_P(HostileSessions, AReplyOfSeveralLinesComesWhole)
{
    startServer();
    auto smtp = open(smtpPort);
    auto pop = open(popPort);
    send(*pop, "USER user\r\nPASS secret\r\n");
    EXPECT_TRUE(readLine(*pop).startsWith(QStringLiteral("+OK")));
    EXPECT_TRUE(readLine(*pop).startsWith(QStringLiteral("+OK")));
    struct Case {
        QTcpSocket* socket;
        QByteArray command;
        QByteArray last;  // how the whole reply ends
    };
    for (const Case& c : {Case{smtp.get(), "EHLO c\r\n", "250 HELP\r\n"}, Case{pop.get(), "LIST\r\n", "\r\n.\r\n"}}) {
        SCOPED_TRACE(c.command.toStdString());
        send(*c.socket, c.command);
        // The first bytes that come hold the whole reply: lines written one
        // by one would leave the rest some 40 ms behind.
        ASSERT_TRUE(c.socket->waitForReadyRead(15000));
        const QByteArray first = c.socket->readAll();
        EXPECT_TRUE(first.endsWith(c.last)) << first.toStdString();
    }
}


TEST_P(HostileSessions, AnEndlessListingFailsTheCollectionWithBoundedMemory)
{
    FloodingLineServer flood;
    flood.greeting = "+OK flooding ready\r\n";
    flood.answer = "+OK 3 300\r\n";  // USER, PASS and a STAT of three messages
    flood.floodAfter = QStringLiteral("UIDL");
    flood.prefix = "+OK\r\n";
    flood.chunk.clear();
    for (int i = 1; i <= 32; ++i)
        flood.chunk += QByteArray::number(i) + ' ' + QByteArray(2040, 'u') + "\r\n";
    rawExec(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"password\", \"server\", \"remove\", "
                           "\"domain_mailbox\", \"uidl\") VALUES ('john', 'john', '%1', '127.0.0.1', FALSE, '', '')")
                .arg(mdlZLCommon::Scramble(QStringLiteral("pw1"))));
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"mail_processing_interval\" = 0"));
    closeRaw();
    const qint64 before = startServerNotCollecting();
    ASSERT_GT(before, 0);
    const qint64 pid = proc.processId();
    // Far above the listing's few megabytes, far below what an unbounded
    // listing reaches within the wait; the wait ends there rather than
    // letting the program eat the machine.
    const qint64 limitKb = before + 64 * 1024;
    collectFrom(flood.port());

    const QString failure = QStringLiteral("- Listing line too long - more than 512 octets: collection failed");
    qint64 peak = 0;
    EXPECT_TRUE(waitFor([&] {
        peak = ProcStatusKiB("VmHWM", pid);
        return peak > limitKb || logText(QStringLiteral("POPin.log")).count(failure) >= 2;
    }, 90000)) << logText(QStringLiteral("POPin.log")).right(2000).toStdString();
    EXPECT_LE(peak, limitKb) << "before " << before << " kB";
    EXPECT_GE(flood.connections, 2);
    EXPECT_TRUE(flood.lines.filter(QStringLiteral("RETR")).isEmpty()) << flood.lines.join(' ').toStdString();
    // QUIT would commit a session's deletions: a failed one ends without it.
    EXPECT_TRUE(flood.lines.filter(QStringLiteral("QUIT")).isEmpty()) << flood.lines.join(' ').toStdString();
    EXPECT_TRUE(QDir(dbDir() + QStringLiteral("MailIn")).entryList(QDir::Files).isEmpty());
}

ZL_DB_ENGINES(HostileSessions);
