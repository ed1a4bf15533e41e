// The real zlmailserver on both engines over the full schema: mail in by
// swaks (greeting, AUTH offer, acceptance, the MailIn and mailbox copies,
// outside X-TS lines dropped), the mailbox read by poplib (lock, DELE,
// masked PASS), relaying refused without AUTH and allowed after CRAM-MD5
// and LOGIN with an initial response, the reconnect request, the stop the
// control row asks for, a stop on either road in the middle of the sessions'
// work, a server database that is down at the start, and the service
// switches.
#include "support/Plantings.h"
#include "support/FixtureModes.h"
#include "support/PythonPeer.h"
#include "support/ports/TestPorts.h"
#include "servers/mail/MailServerProgram.h"

#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>
#include <map>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class MailServerRoad : public MailServerProgram {};

}  // namespace

TEST_P(MailServerRoad, MailInMailboxAndPop3)
{
    startServer();
    const QString header = QStringLiteral("X-TSTo: <x@evil.test>");
    const Peer sw = runPeer(QStringLiteral("swaks"),
                            {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(smtpPort),
                             QStringLiteral("--from"), QStringLiteral("alice@ext.test"), QStringLiteral("--to"),
                             QStringLiteral("user@example.test"), QStringLiteral("--add-header"), header,
                             QStringLiteral("--body"), QStringLiteral("Page me please")});
    EXPECT_TRUE(sw.out.contains(QStringLiteral("220 example.test Zephlink ESMTP Server Ready"))) << sw.out.toStdString();
    EXPECT_TRUE(sw.out.contains(QStringLiteral("250-AUTH CRAM-MD5 LOGIN PLAIN")));
    EXPECT_TRUE(sw.out.contains(QStringLiteral("250 Message Accepted")));
    EXPECT_TRUE(sw.out.contains(QStringLiteral("221 Zephlink SMTP Server Disconnected")));

    const QStringList in = files(QStringLiteral("Database/MailIn"));
    ASSERT_EQ(in.size(), 1) << in.join(' ').toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^user\\$example\\.test\\$\\d+\\.msg$")).match(in.first()).hasMatch());
    const QByteArray mail = readFile(path(QStringLiteral("Database/MailIn/")) + in.first());
    EXPECT_TRUE(mail.startsWith("Received: from <alice@ext.test> by example.test ; ")) << mail.constData();
    const QList<QByteArray> lines = mail.split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.at(1), QByteArray("X-TSSender: alice@ext.test\r"));
    int xts = 0;
    for (const QByteArray& l : lines)
        if (l.toLower().startsWith("x-ts"))
            ++xts;
    EXPECT_EQ(xts, 1);
    EXPECT_TRUE(mail.contains("Page me please"));
    EXPECT_EQ(files(QStringLiteral("Database/MailBoxes/user")).filter(QStringLiteral(".msg")).size(), 1);

    const QString pop = QStringLiteral(
                            "import poplib\n"
                            "a = poplib.POP3('127.0.0.1', %1, timeout=30)\n"
                            "a.user('User')\n"
                            "print(a.pass_('secret').decode())\n"
                            "b = poplib.POP3('127.0.0.1', %1, timeout=30)\n"
                            "b.user('user')\n"
                            "try:\n"
                            "    b.pass_('secret')\n"
                            "except poplib.error_proto as e:\n"
                            "    print(e.args[0].decode())\n"
                            "b.quit()\n"
                            "print(len(a.retr(1)[1]))\n"
                            "a.dele(1)\n"
                            "a.quit()\n")
                            .arg(popPort);
    const Peer p = python(pop);
    EXPECT_TRUE(p.out.contains(QStringLiteral("+OK user Has 1 Message(s)"))) << p.out.toStdString();
    EXPECT_TRUE(p.out.contains(QStringLiteral("-ERR Mailbox Locked")));
    EXPECT_TRUE(waitFor([&] { return files(QStringLiteral("Database/MailBoxes/user")) == QStringList{"password"}; }, 20000));
    EXPECT_TRUE(waitFor([&] { return logText(QStringLiteral("POPout.log")).contains(QStringLiteral("< PASS ********")); }, 20000));
    EXPECT_FALSE(logText(QStringLiteral("POPout.log")).contains(QStringLiteral("secret")));
}

TEST_P(MailServerRoad, RelayNeedsAuthAndTheRelayedMailReachesTheSink)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "aiosmtpd missing";
    PythonPeer sink;
    const QString spool = path(QStringLiteral("spool"));
    ASSERT_TRUE(sink.start(QStringLiteral("smtp/smtp_recorder.py"), {QStringLiteral("--spool"), spool}));
    SetValue(ProductKey, QStringLiteral("SMTP_Delivery_Port"), VbValue(qint32(sink.port)), REG_DWORD);
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"relay_mail\" = TRUE, \"smtp_relay\" = '127.0.0.1'"));
    closeRaw();
    startServer();
    for (const char* from : {"alice@ext.test", "postmaster@example.test"}) {
        const Peer sw = runPeer(QStringLiteral("swaks"),
                                {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(smtpPort),
                                 QStringLiteral("--from"), QLatin1String(from), QStringLiteral("--to"),
                                 QStringLiteral("bob@ext.test")});
        EXPECT_TRUE(sw.out.contains(QStringLiteral("530 Authentication required to relay"))) << sw.out.toStdString();
    }
    EXPECT_TRUE(files(QStringLiteral("Database/MailOut")).isEmpty());

    const QString script =
        QStringLiteral(
            "import smtplib, base64\n"
            "s = smtplib.SMTP('127.0.0.1', %1, timeout=30)\n"
            "s.ehlo('client.test')\n"
            "print(s.login('user', 'secret', initial_response_ok=False))\n"
            "print(s.sendmail('user@example.test', ['bob@ext.test'], 'X-TSTo: <evil@evil.test>\\r\\nSubject: hi\\r\\n\\r\\n.dot line\\r\\nbody\\r\\n'))\n"
            "s.quit()\n"
            "t = smtplib.SMTP('127.0.0.1', %1, timeout=30)\n"
            "t.ehlo('client.test')\n"
            "print(t.docmd('AUTH LOGIN', base64.b64encode(b'user').decode()))\n"
            "print(t.docmd(base64.b64encode(b'secret').decode()))\n"
            "t.quit()\n"
            "u = smtplib.SMTP('127.0.0.1', %1, timeout=30)\n"
            "u.ehlo('client.test')\n"
            "print(u.docmd('AUTH PLAIN', base64.b64encode(b'\\0user\\0wrong').decode()))\n"
            "u.quit()\n")
            .arg(smtpPort);
    const Peer p = python(script);
    EXPECT_EQ(p.out.count(QStringLiteral("235")), 2) << p.out.toStdString();
    EXPECT_TRUE(p.out.contains(QStringLiteral("535")));
    // The relay file goes out through the sink, once, for bob only.
    ASSERT_TRUE(waitFor([&] { return QDir(spool).entryList({QStringLiteral("*.json")}, QDir::Files).size() == 1; }, 60000))
        << logText(QStringLiteral("SMTPout.log")).toStdString();
    const QByteArray record = readFile(spool + QLatin1Char('/') + QDir(spool).entryList({QStringLiteral("*.json")}).first());
    EXPECT_TRUE(record.contains("\"rcpt_tos\": [\"bob@ext.test\"]")) << record.constData();
    EXPECT_FALSE(record.toLower().contains("x-ts"));
    EXPECT_FALSE(record.contains("evil"));
    EXPECT_TRUE(record.contains("Received: from <user@example.test> by example.test ; "));
    EXPECT_TRUE(record.contains("\\r\\n.dot line\\r\\n")) << record.constData();
    EXPECT_TRUE(waitFor([&] { return files(QStringLiteral("Database/MailOut")).isEmpty(); }, 20000));
    const QString smtpLog = logText(QStringLiteral("SMTPin.log"));
    EXPECT_FALSE(smtpLog.contains(QStringLiteral("secret")));
    EXPECT_FALSE(smtpLog.contains(QString::fromLatin1(QByteArray("secret").toBase64())));
}

TEST_P(MailServerRoad, NoAuthModeRelaysOnlyForTrustedClients)
{
    SetValue(ProductKey, QStringLiteral("SMTP_Auth"), VbValue(qint32(0)), REG_DWORD);
    // Nobody listens there: a relayed file stays in MailOut, waiting.
    SetValue(ProductKey, QStringLiteral("SMTP_Delivery_Port"), VbValue(qint32(1)), REG_DWORD);
    startServer();
    const auto send = [&](const char* client) {
        return python(QStringLiteral("import smtplib\n"
                                     "s = smtplib.SMTP('127.0.0.1', %1, timeout=30, source_address=('%2', 0))\n"
                                     "s.ehlo('c.test')\n"
                                     "print(s.esmtp_features)\n"
                                     "try:\n"
                                     "    print(s.sendmail('user@example.test', ['bob@ext.test'], 'Subject: x\\r\\n\\r\\nx\\r\\n'))\n"
                                     "except smtplib.SMTPRecipientsRefused as e:\n"
                                     "    print(e)\n")
                          .arg(smtpPort)
                          .arg(QLatin1String(client)));
    };
    const Peer far = send("127.0.0.2");
    EXPECT_TRUE(far.out.contains(QStringLiteral("530"))) << far.out.toStdString();
    EXPECT_FALSE(far.out.contains(QStringLiteral("'auth'")));
    EXPECT_TRUE(files(QStringLiteral("Database/MailOut")).isEmpty());
    const Peer near = send("127.0.0.1");
    EXPECT_FALSE(near.out.contains(QStringLiteral("530"))) << near.out.toStdString();
    EXPECT_EQ(files(QStringLiteral("Database/MailOut")).size(), 1);
}

TEST_P(MailServerRoad, ReconnectRequestAndStopByTheControlRow)
{
    startServer();
    // The request is a flag by its presence: what another account could have
    // left at its name (each planting of the table) asks nothing, and is
    // named once.
    const QString flag = dbDir() + QStringLiteral("msdbrs.flg");
    for (const Plantings::Planting& p : Plantings::All()) {
        SCOPED_TRACE(p.what);
        ASSERT_TRUE(p.plant(flag, ""));
        EXPECT_TRUE(waitFor([&] { return logText(QStringLiteral("ZLGMail.log")).contains(Plantings::Line(p, flag)); },
                            30000))
            << logText(QStringLiteral("ZLGMail.log")).toStdString();
        EXPECT_FALSE(logText(QStringLiteral("ZLGMail.log")).contains(QStringLiteral("Handled database reconnect request")));
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(flag).constData(), &st), 0) << "left for a person";
        ASSERT_TRUE(Plantings::Remove(flag));
    }
    EXPECT_EQ(logText(QStringLiteral("ZLGMail.log")).count(QStringLiteral(" - passed over: ") + flag), int(Plantings::All().size()));
    writeFile(flag, "");
    EXPECT_TRUE(waitFor([&] {
        return logText(QStringLiteral("ZLGMail.log")).contains(QStringLiteral("Handled database reconnect request"));
    }, 30000)) << logText(QStringLiteral("ZLGMail.log")).toStdString();
    EXPECT_FALSE(QFile::exists(dbDir() + QStringLiteral("msdbrs.flg")));

    rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_pause\" = TRUE"));
    closeRaw();
    ASSERT_TRUE(proc.waitForFinished(60000));
    EXPECT_EQ(proc.exitCode(), 0);
    const QStringList lines = logText(QStringLiteral("ZLGMail.log")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("*** Mail Server Service Stopped ***"))) << lines.last().toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("*** Mail Server Service Started (v")));
    const QString inUse = rawValue(QStringLiteral("SELECT \"dialer1_in_use\" FROM \"control\""));
    EXPECT_TRUE(inUse == QLatin1String("0") || inUse == QLatin1String("false")) << inUse.toStdString();
}

// One client of the stop test, by role: "idle" waits after EHLO; "go" and
// "stall" send part of a 4 MB mail, then "go" sends the rest when told on its
// input and "stall" never does; "whole" sends all of it with its end; "pop"
// marks its message and waits. Each prints READY, then what it was answered.
const char* const StopClient = R"(
import poplib, smtplib, sys
role, port, fraction = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
body = b'Subject: stop test\r\n\r\n' + b''.join(b'%06d ' % i + b'x' * 992 + b'\r\n' for i in range(4000)) + b'END-OF-MAIL\r\n'
cut = int(len(body) * fraction)
def say(*words):
    print(*words, flush=True)
try:
    if role == 'pop':
        p = poplib.POP3('127.0.0.1', port, timeout=90)
        p.user('user')
        p.pass_('secret')
        p.dele(1)
        say('READY')
        say('REPLY', p.file.readline().decode().strip())
        sys.exit(0)
    s = smtplib.SMTP('127.0.0.1', port, timeout=90)
    s.ehlo('client.test')
    if role != 'idle':
        s.mail('<sender@ext.test>')
        s.rcpt('<%s@example.test>' % role)
        s.putcmd('DATA')
        s.getreply()
        s.sock.sendall(body[:cut] if role != 'whole' else body + b'.\r\n')
    say('READY')
    if role == 'go':
        sys.stdin.readline()
        s.sock.sendall(body[cut:] + b'.\r\n')
    say('REPLY', *s.getreply())
    say('AFTER', *s.getreply())
except Exception as e:
    say('REPLY', 'EXC', type(e).__name__, e)
)";

// Every road of a stop (SIGTERM and the control row), at two points of a
// large mail's data: a session between commands hears 421 at once; a mail
// whose end comes after the stop is filed whole and answered 250; one that
// never comes ends in 421 within the stop's bound and leaves no file; a mail
// whose end had come is filed and answered 250; a POP3 session with a mark
// hears that nothing was removed, and its message stays.
TEST_P(MailServerRoad, AStopAnswersEverySessionAndFilesOnlyWholeMails)
{
    // Longer than the test: an answer that is a time-out's cannot pass.
    SetValue(ProductKey, QStringLiteral("SMTP_Timeout"), VbValue(qint32(120000)), REG_DWORD);
    SetValue(ProductKey, QStringLiteral("POP_Timeout"), VbValue(qint32(120000)), REG_DWORD);
    const QString box = dbDir() + QStringLiteral("MailBoxes/user/");
    struct Round {
        bool sigterm;
        double fraction;
        bool stall;
    } rounds[] = {{true, 0.5, true}, {false, 0.92, true}, {true, 0.92, false}, {false, 0.5, false}};
    for (const Round& round : rounds) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(round.sigterm ? "SIGTERM" : "the control row").arg(round.fraction).toStdString());
        for (const QString& f : files(QStringLiteral("Database/MailIn")))
            QFile::remove(dbDir() + QStringLiteral("MailIn/") + f);
        writeFile(box + QStringLiteral("1.msg"), "Subject: kept\r\n\r\nkept\r\n");
        rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_run\" = TRUE"));
        closeRaw();
        startServer();
        if (HasFatalFailure())
            return;

        std::map<QString, std::unique_ptr<QProcess>> clients;
        const auto start = [&](const QString& role) {
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral("python3"), {QStringLiteral("-c"), QLatin1String(StopClient), role,
                                                 QString::number(role == QLatin1String("pop") ? popPort : smtpPort),
                                                 QString::number(round.fraction)});
            clients[role] = std::move(p);
        };
        const auto lines = [&](const QString& role) {
            return QString::fromLatin1(clients[role]->peek(1 << 20)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        const auto ready = [&](const QString& role) {
            return waitFor([&] { clients[role]->waitForReadyRead(20); return lines(role).contains(QStringLiteral("READY")); }, 60000);
        };
        QStringList roles = {QStringLiteral("idle"), QStringLiteral("go"), QStringLiteral("pop")};
        if (round.stall)
            roles << QStringLiteral("stall");
        for (const QString& role : roles)
            start(role);
        for (const QString& role : roles)
            ASSERT_TRUE(ready(role)) << role.toStdString() << lines(role).join('|').toStdString();
        // The whole mail goes last, so that the stop comes while the server
        // still reads or files it.
        start(QStringLiteral("whole"));
        roles << QStringLiteral("whole");
        ASSERT_TRUE(ready(QStringLiteral("whole"))) << lines(QStringLiteral("whole")).join('|').toStdString();

        QElapsedTimer stopping;
        stopping.start();
        if (round.sigterm) {
            proc.terminate();
        } else {
            rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_run\" = FALSE"));
            closeRaw();
        }
        // The listener closes when the stop begins; the rest of the mail
        // then comes after it.
        EXPECT_TRUE(waitFor([&] { return !ZlTestPorts::Listening(smtpPort); }, 30000));
        clients[QStringLiteral("go")]->write("go\n");
        EXPECT_TRUE(clients[QStringLiteral("go")]->waitForBytesWritten(10000));
        ASSERT_TRUE(proc.waitForFinished(90000));
        EXPECT_EQ(proc.exitCode(), 0);
        // The stalled mail holds the stop for its bound, no longer.
        EXPECT_LT(stopping.elapsed(), 45000);
        for (const QString& role : roles) {
            QProcess& client = *clients[role];
            EXPECT_TRUE(client.state() == QProcess::NotRunning || client.waitForFinished(60000)) << role.toStdString();
        }
        const auto reply = [&](const QString& role) {
            const QStringList l = lines(role).filter(QRegularExpression(QStringLiteral("^REPLY ")));
            return l.isEmpty() ? QString() : l.first().trimmed();
        };
        const auto after = [&](const QString& role) {
            const QStringList l = lines(role).filter(QRegularExpression(QStringLiteral("^AFTER ")));
            return l.isEmpty() ? QString() : l.first().trimmed();
        };
        const QString shutdown = QStringLiteral("421 b'example.test Zephlink SMTP Server Shutting Down'");
        EXPECT_EQ(reply(QStringLiteral("idle")).toStdString(), ("REPLY " + shutdown).toStdString());
        EXPECT_EQ(reply(QStringLiteral("go")).toStdString(), "REPLY 250 b'Message Accepted'")
            << logText(QStringLiteral("SMTPin.log")).right(3000).toStdString();
        EXPECT_EQ(after(QStringLiteral("go")).toStdString(), ("AFTER " + shutdown).toStdString());
        EXPECT_EQ(reply(QStringLiteral("whole")).toStdString(), "REPLY 250 b'Message Accepted'");
        if (round.stall) {
            EXPECT_EQ(reply(QStringLiteral("stall")).toStdString(), ("REPLY " + shutdown).toStdString());
        }
        EXPECT_EQ(reply(QStringLiteral("pop")).toStdString(),
                  "REPLY -ERR Zephlink POP3 Server Stopping, Marked Messages Not Removed");
        EXPECT_TRUE(QFile::exists(box + QStringLiteral("1.msg")));

        // A mail answered 250 is there whole, once; nothing else is.
        QStringList in = files(QStringLiteral("Database/MailIn"));
        std::sort(in.begin(), in.end());
        ASSERT_EQ(in.size(), 2) << in.join(' ').toStdString();
        EXPECT_TRUE(in.at(0).startsWith(QStringLiteral("go$example.test$"))) << in.at(0).toStdString();
        EXPECT_TRUE(in.at(1).startsWith(QStringLiteral("whole$example.test$"))) << in.at(1).toStdString();
        for (const QString& f : in) {
            const QByteArray mail = readFile(dbDir() + QStringLiteral("MailIn/") + f);
            EXPECT_TRUE(mail.endsWith("\r\n003999 " + QByteArray(992, 'x') + "\r\nEND-OF-MAIL\r\n")) << f.toStdString();
            EXPECT_EQ(mail.count("\r\n"), 4000 + 5) << f.toStdString();  // three header lines, subject, blank, end
        }
    }
}

namespace {

// A peer on loopback that never answers: it takes connections and says
// nothing, or (full) its queue is full, so that a new connection is never
// completed. The kernel does both; nothing of the test runs for it.
class SilentPeer {
public:
    explicit SilentPeer(bool full)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd_, full ? 0 : 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        port = ntohs(a.sin_port);
        if (full) {
            // A queue of none holds one connection; the next one's SYN is dropped.
            filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(filler_, reinterpret_cast<sockaddr*>(&a), n) != 0)
                port = 0;
        }
    }
    ~SilentPeer()
    {
        for (int fd : {filler_, fd_})
            if (fd >= 0)
                ::close(fd);
    }
    // Until a connection waits in the queue (the peer's data, no steps).
    bool connected(int ms) const
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    }
    // A connection to the peer that is still being made (SYN sent).
    bool connecting() const
    {
        QFile tcp(QStringLiteral("/proc/net/tcp"));
        if (!tcp.open(QIODevice::ReadOnly))
            return false;
        const QByteArray to = QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
        for (const QByteArray& line : tcp.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() > 3 && f.at(2) == to && f.at(3) == "02")
                return true;
        }
        return false;
    }
    quint16 port = 0;

private:
    int fd_ = -1;
    int filler_ = -1;
};

}  // namespace

// A delivery or collection whose peer never answers (a relay or POP3
// server that takes the connection and never greets, or one whose
// connection is never completed) holds the stop no longer than the rest of
// it: SIGTERM ends the program well inside the 30 s the family's stop waits
// for it, so that "has stopped" is true. The mail in work stays in MailOut
// for the next start.
TEST_P(MailServerRoad, AStopEndsADeliveryOrCollectionWhosePeerNeverAnswers)
{
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"mail_processing_interval\" = 0"));
    closeRaw();
    const struct {
        const char* what;
        bool collection;
        bool full;
    } cases[] = {
        {"a relay that never greets", false, false},
        {"a relay that is never reached", false, true},
        {"a POP3 server that never greets", true, false},
        {"a POP3 server that is never reached", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SilentPeer peer(c.full);
        ASSERT_NE(peer.port, 0);
        for (const QString& f : files(QStringLiteral("Database/MailOut")))
            QFile::remove(dbDir() + QStringLiteral("MailOut/") + f);
        rawExec(QStringLiteral("DELETE FROM \"mailboxes\""));
        if (c.collection)
            rawExec(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"password\", \"server\", \"remove\", "
                                   "\"domain_mailbox\", \"uidl\") VALUES ('user', 'john', '%1', '127.0.0.1', FALSE, '', '')")
                        .arg(mdlZLCommon::Scramble(QStringLiteral("pw1"))));
        closeRaw();
        SetValue(ProductKey, QStringLiteral("SMTP_Delivery_Port"), VbValue(qint32(c.collection ? 0 : peer.port)), REG_DWORD);
        SetValue(ProductKey, QStringLiteral("POP_Collection_Port"), VbValue(qint32(c.collection ? peer.port : 0)), REG_DWORD);
        if (!c.collection)
            writeFile(dbDir() + QStringLiteral("MailOut/7001.msg"),
                      "X-TSTo: <bob@127.0.0.1>\r\nFrom: <alice@example.test>\r\nTo: <bob@127.0.0.1>\r\n"
                      "Subject: held\r\n\r\nheld by the peer\r\n");
        startServer();
        if (HasFatalFailure())
            return;
        // The worker is at the peer: its connection waits in the queue, or
        // is still being made.
        if (c.full)
            ASSERT_TRUE(waitFor([&] { return peer.connecting(); }, 30000));
        else
            ASSERT_TRUE(peer.connected(30000));
        QElapsedTimer stopping;
        stopping.start();
        proc.terminate();
        ASSERT_TRUE(proc.waitForFinished(90000));
        EXPECT_EQ(proc.exitCode(), 0);
        EXPECT_LT(stopping.elapsed(), 20000);
        EXPECT_TRUE(logText(QStringLiteral("ZLGMail.log")).trimmed().endsWith(QStringLiteral("*** Mail Server Service Stopped ***")));
        if (!c.collection) {
            const QStringList kept = files(QStringLiteral("Database/MailOut"));
            ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
            EXPECT_TRUE(kept.first().startsWith(QStringLiteral("7001."))) << kept.first().toStdString();
        }
    }
}

TEST_P(MailServerRoad, SwitchesWriteTheUnitAndASecondCopyIsRefused)
{
    const QString units = path(QStringLiteral("units"));
    FixtureModes::Folder(units);
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("ZEPHLINK_UNIT_DIR"), units);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program(QStringLiteral("zlmailserver")),
            {QStringLiteral("/reinstall"), QStringLiteral("/user:.\\nobody"), QStringLiteral("/password:Pw-7Kq2-secret")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().constData();
    const QByteArray unit = readFile(units + QStringLiteral("/zlmailserver.service"));
    EXPECT_TRUE(unit.contains("User=nobody\n")) << unit.constData();
    EXPECT_TRUE(unit.contains("TimeoutStopSec=200\n"));
    EXPECT_TRUE(unit.contains("AmbientCapabilities=CAP_NET_BIND_SERVICE\n"));
    EXPECT_FALSE(unit.contains("Pw-7Kq2-secret"));
    p.start(program(QStringLiteral("zlmailserver")), {QStringLiteral("-UNINSTALL")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_FALSE(QFile::exists(units + QStringLiteral("/zlmailserver.service")));
    p.start(program(QStringLiteral("zlmailserver")), {QStringLiteral("/bogus")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAll().contains("Invalid commandline option... exiting"));

    startServer();
    p.setProcessEnvironment(environment());
    p.start(program(QStringLiteral("zlmailserver")), {});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(proc.state(), QProcess::Running);
}

TEST_P(MailServerRoad, ServiceRunWritesItsEventsAndStopsOnSigterm)
{
    SetValue(ServicesKey, QStringLiteral("Run_Type"), VbValue(QStringLiteral("NTService")), REG_SZ);
    const QString events = path(QStringLiteral("events.txt"));
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("ZEPHLINK_EVENT_LOG"), events);
    env.insert(QStringLiteral("INVOCATION_ID"), QStringLiteral("test"));
    proc.setProcessEnvironment(env);
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
    proc.start(program(QStringLiteral("zlmailserver")), {});
    ASSERT_TRUE(proc.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return listening(); }, 30000));
    EXPECT_EQ(readFile(events), QByteArray("110 The service is starting.\n105 The service was started.\n"));
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(90000));
    EXPECT_EQ(proc.exitCode(), 0);
    EXPECT_TRUE(readFile(events).endsWith("107 The service was stopped.\n")) << readFile(events).constData();
    EXPECT_TRUE(logText(QStringLiteral("ZLGMail.log")).trimmed().endsWith(QStringLiteral("*** Mail Server Service Stopped ***")));
}

TEST_P(MailServerRoad, PostgreSqlDownAtStartRetriesFiveTimesAndEnds)
{
    if (!pg())
        GTEST_SKIP() << "the server database's case";
    // A server that is not there: nothing listens on a free port.
    writeFile(dbDir() + QStringLiteral("SqlServerConnectionString.txt"),
              QStringLiteral("host=127.0.0.1 port=%1 dbname=zephlink user=zephlink connect_timeout=5\r\n")
                  .arg(ZlTestPorts::FreePort())
                  .toLatin1());
    proc.setProcessEnvironment(environment());
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
    proc.start(program(QStringLiteral("zlmailserver")), {});
    ASSERT_TRUE(proc.waitForStarted(5000));
    ASSERT_TRUE(proc.waitForFinished(120000));
    EXPECT_EQ(proc.exitCode(), 0);
    const QStringList lines = logText(QStringLiteral("ZLGMail.log")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const auto at = [&](const QString& text) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines.at(i).endsWith(text))
                return i;
        return qsizetype(-1);
    };
    EXPECT_EQ(lines.filter(QStringLiteral("Warning: Unable to open database... Retrying")).size(), 5)
        << lines.join('\n').toStdString();
    const qsizetype gaveUp = at(QStringLiteral("  Unable to open database"));
    ASSERT_GE(gaveUp, 0) << lines.join('\n').toStdString();
    EXPECT_GT(gaveUp, lines.lastIndexOf(QRegularExpression(QStringLiteral(".*Retrying$"))));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("*** Mail Server Service Stopped ***")));
    // Neither listener was ever opened.
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), smtpPort);
    EXPECT_FALSE(probe.waitForConnected(1000));
}

// CRAM-MD5 with a password outside ASCII: a client keys its digest with the
// password's UTF-8 bytes (swaks) or with its single-byte code page's (a
// client of that code page, written here with Python's hmac), and either
// logs in, as LOGIN and PLAIN do with the same password; a wrong one stays
// refused.
TEST_P(MailServerRoad, CramMd5TakesAPasswordOutsideAsciiInEitherForm)
{
    const QString password = QStringLiteral("T\u00fcr3");
    writeFile(dbDir() + QStringLiteral("MailBoxes/user/password"), mdlZLCommon::Scramble(password).toLatin1() + "\r\n");
    startServer();
    const auto swaks = [&](const char* mechanism, const QString& typed) {
        return runPeer(QStringLiteral("swaks"),
                       {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(smtpPort), QStringLiteral("--to"),
                        QStringLiteral("user@example.test"), QStringLiteral("--auth"), QLatin1String(mechanism),
                        QStringLiteral("--auth-user"), QStringLiteral("user"), QStringLiteral("--auth-password"), typed,
                        QStringLiteral("--quit-after"), QStringLiteral("AUTH")})
            .out;
    };
    for (const char* mechanism : {"CRAM-MD5", "LOGIN", "PLAIN"}) {
        SCOPED_TRACE(mechanism);
        const QString out = swaks(mechanism, password);
        EXPECT_TRUE(out.contains(QStringLiteral("235 Authentication successful"))) << out.toStdString();
    }
    EXPECT_TRUE(swaks("CRAM-MD5", QStringLiteral("Tur3")).contains(QStringLiteral("535 Authentication failed")));
    const QString cp1252 = QStringLiteral(
                               "import smtplib, base64, hmac\n"
                               "s = smtplib.SMTP('127.0.0.1', %1, timeout=30)\n"
                               "s.ehlo('client.test')\n"
                               "code, challenge = s.docmd('AUTH CRAM-MD5')\n"
                               "d = hmac.new('T\\u00fcr3'.encode('cp1252'), base64.b64decode(challenge), 'md5').hexdigest()\n"
                               "print(s.docmd(base64.b64encode(b'user ' + d.encode()).decode()))\n"
                               "s.quit()\n")
                               .arg(smtpPort);
    const Peer p = python(cp1252);
    EXPECT_TRUE(p.out.contains(QStringLiteral("235"))) << p.out.toStdString();
}

// MailIn loosened while the server runs, with links planted at the names
// of the coming work files (a root file of 0600 their target): the mail is
// refused at DATA with 451 and a line that names the folder, and nothing
// is written through a link. Once the folder is mended, the next mail is
// filed and the links left there are removed, never written through.
TEST_P(MailServerRoad, AFolderLoosenedWhileRunningIsWrittenThroughByNoLink)
{
    const QString secret = path(QStringLiteral("secret/"));
    ASSERT_TRUE(FixtureModes::Folder(secret, 0700));
    writeFile(secret + QStringLiteral("keep"), "private");
    ASSERT_EQ(::chmod(QFile::encodeName(secret + QStringLiteral("keep")).constData(), 0600), 0);
    startServer();
    const auto send = [&] {
        return runPeer(QStringLiteral("swaks"), {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(smtpPort),
                                                 QStringLiteral("--from"), QStringLiteral("alice@ext.test"),
                                                 QStringLiteral("--to"), QStringLiteral("user@example.test")})
            .out;
    };
    ASSERT_TRUE(send().contains(QStringLiteral("250 Message Accepted")));
    const QString mailIn = dbDir() + QStringLiteral("MailIn/");
    ASSERT_EQ(::chmod(QFile::encodeName(mailIn).constData(), 0770), 0);
    for (int n = 1; n <= 400; ++n)
        ASSERT_EQ(::symlink(QFile::encodeName(secret + QStringLiteral("keep")).constData(),
                            QFile::encodeName(mailIn + QString::number(n) + QStringLiteral(".tmp")).constData()),
                  0);
    const QString refused = send();
    EXPECT_TRUE(refused.contains(QStringLiteral("451 Requested action aborted: local error in processing")))
        << refused.toStdString();
    EXPECT_FALSE(refused.contains(QStringLiteral("250 Message Accepted")));
    EXPECT_TRUE(waitFor([&] {
        return logText(QStringLiteral("SMTPin.log"))
            .contains(QStringLiteral("- Message not taken: Folder is writable by its group - not used: ") + mailIn);
    }, 20000)) << logText(QStringLiteral("SMTPin.log")).toStdString();
    EXPECT_EQ(readFile(secret + QStringLiteral("keep")), "private");

    ASSERT_EQ(::chmod(QFile::encodeName(mailIn).constData(), 0750), 0);
    ASSERT_TRUE(send().contains(QStringLiteral("250 Message Accepted")));
    EXPECT_EQ(readFile(secret + QStringLiteral("keep")), "private");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(secret + QStringLiteral("keep")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(QDir(secret).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"keep"});
    EXPECT_EQ(files(QStringLiteral("Database/MailIn")).filter(QStringLiteral("user$")).size(), 2);
}

// The domain mailbox is not collected here (no remote account at all), yet
// a kept file's owed copy is made at the server's own pace, and an entry
// that cannot be opened is set aside after its one line while tick after
// tick takes the new files.
TEST_P(MailServerRoad, OwedCopiesAreMadeWithoutACollectionAndAnUnopenableFileIsSaidOnce)
{
    const QString mailIn = dbDir() + QStringLiteral("MailIn/");
    writeFile(mailIn + QStringLiteral("catchall$1.dpc"),
              "To: user@example.test, other@example.test\r\nSubject: kept\r\n\r\nbody\r\n");
    // An earlier pass made other's copy; user's is still owed.
    writeFile(mailIn + QStringLiteral("catchall$1.owed"), "user@example.test\n");
    ASSERT_EQ(::chmod(QFile::encodeName(mailIn + QStringLiteral("catchall$1.owed")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), mailIn + QStringLiteral("catchall$2.dpc")));
    startServerNotCollecting();
    const auto mailInOf = [&](const char* who) {
        return files(QStringLiteral("Database/MailIn")).filter(QLatin1String(who) + QLatin1Char('$')).size();
    };
    ASSERT_TRUE(waitFor([&] { return !QFile::exists(mailIn + QStringLiteral("catchall$1.dpc")); }, 30000))
        << logText(QStringLiteral("ZLGMail.log")).toStdString();
    EXPECT_EQ(mailInOf("user"), 1);
    EXPECT_EQ(mailInOf("other"), 0);
    EXPECT_EQ(files(QStringLiteral("Database/MailBoxes/user")).filter(QStringLiteral(".msg")).size(), 1);
    EXPECT_FALSE(QFile::exists(mailIn + QStringLiteral("catchall$1.owed")));

    // Two new files, each taken by a tick of its own after the set-aside.
    for (int n = 3; n <= 4; ++n) {
        writeFile(mailIn + QStringLiteral("catchall$%1.dpc").arg(n), "To: user@example.test\r\n\r\nnew\r\n");
        ASSERT_TRUE(waitFor([&] { return !QFile::exists(mailIn + QStringLiteral("catchall$%1.dpc").arg(n)); }, 30000));
    }
    EXPECT_EQ(mailInOf("user"), 3);
    EXPECT_TRUE(QFileInfo(mailIn + QStringLiteral("catchall$2.dpc.bad")).isSymLink());
    ASSERT_TRUE(waitFor([&] {
        return logText(QStringLiteral("ZLGMail.log")).count(QStringLiteral("Message Collected for user")) == 3;
    }, 30000)) << logText(QStringLiteral("ZLGMail.log")).toStdString();
    const QString log = logText(QStringLiteral("ZLGMail.log"));
    EXPECT_EQ(log.count(QStringLiteral("- Domain mailbox file not readable (a link), set aside as catchall$2.dpc.bad: "
                                       "catchall$2.dpc")),
              1)
        << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("not readable")), 1) << log.toStdString();
}

ZL_DB_ENGINES(MailServerRoad);
