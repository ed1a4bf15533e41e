// The mail kit path: DKIM canonical forms and signatures checked by
// python3-dkim, STARTTLS and TLS from the first byte against aiosmtpd with a
// test CA, XOAUTH2 with one token refresh at an HTTPS token double, NTLM
// checked by the peer's own NTLMv2 computation, a wrong CA refusing to send
// credentials, opportunistic TLS without credentials, friendly names, 8-bit
// text and the MIME header lines on both roads, session logs that never hold
// a secret, and a peer's line-end look-alikes that write no connector log
// line of their own.
#include "connector/DialogueTest.h"

#include "connector/mail/MailKit.h"
#include "connector/mail/OAuthRefresh.h"
#include "connector/mail/ReplyReader.h"
#include "support/OwnNetwork.h"
#include "support/PythonPeer.h"
#include "connector/mail/SecureMail.h"
#include "connector/mail/SmtpDialogue.h"
#include "shared/db/TemplateSettings.h"
#include "support/TestPki.h"
#include "support/FloodingLineServer.h"
#include "support/ScriptedLineServer.h"
#include "support/ProcMemory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>

namespace {

class SecureMailTest : public DialogueTest {
protected:
    void SetUp() override
    {
        DialogueTest::SetUp();
        mdlDatabase::DefaultTemplateSettings(settings);
        settings.SMTPHelloHost.Value = "mail.example.test";
        settings.InternetDomain.Value = "example.test";
        settings.SMTPConnectTimeout.Value = 5;
        message = MailMessage{"bob@example.test", "Bob Sender", "alice@example.test", "Alice Receiver", "Alert",
                              {"Server down"}};
        pauseMs = 1;
    }

    // A test CA, a server certificate for 127.0.0.1 signed by it, and a
    // second CA that signed nothing.
    bool makePki() { return TestPki::makeServerCertificate(home() + "/"); }
    bool makeDkimKey() { return TestPki::makeDkimKey(path("dkim.pem"), path("dkim.der")); }
    bool dkimVerifies(const QString& file, QString* tags = nullptr)
    {
        return TestPki::dkimVerifies(file, path("dkim.der"), tags);
    }
    QStringList spooled(const QString& spool) const
    {
        QStringList out;
        for (const QString& f : QDir(spool).entryList({"*.json"}, QDir::Files, QDir::Name))
            out << spool + "/" + f;
        return out;
    }
    static QString spoolData(const QString& file)
    {
        return QJsonDocument::fromJson(readFile(file)).object().value("data").toString();
    }
    bool tlsPeersAvailable()
    {
        return QSslSocket::supportsSsl() && PythonPeer::moduleAvailable("aiosmtpd") && makePki();
    }

    MailFlags deliver(const QString& host, int port, bool startTls, bool credentials)
    {
        SecureMail secure(kit, settings);
        secure.CredentialsPresent = credentials;
        secure.Username = username;
        secure.Password = password;
        secure.CaFile = caFile;
        secure.DkimPrivateKey = dkimKey;
        secure.TokenRefreshed = [this](const QString& a, const QString& r) { refreshed << a << r; };
        MailFlags flags;
        secure.Deliver(host, port, startTls, message, flags);
        return flags;
    }

    // The kit over a plain connection (DKIM asked for, with or without a
    // key) or the plain dialogue, without credentials.
    MailFlags deliverOn(bool kitRoad, quint16 port)
    {
        settings.SMTPUseDkim.Value = kitRoad;
        if (kitRoad)
            return deliver("127.0.0.1", port, false, false);
        MailFlags flags;
        TcpControl tcp;
        SmtpDialogue plain(tcp, settings);
        plain.Deliver("127.0.0.1", port, message, flags);
        return flags;
    }

    TemplateSettings settings;
    MailMessage message;
    QString username = "svc";
    QString password = "pw";
    MailKit kit;
    QString caFile;
    QByteArray dkimKey;
    QStringList refreshed;
};

}  // namespace

TEST(Dkim, RelaxedCanonicalForms)
{
    struct Case {
        QByteArray in, out;
    };
    const Case bodies[] = {
        {"", ""},
        {"a", "a\r\n"},
        {"a  b \t c \r\n", "a b c\r\n"},
        {"line\r\n\r\n\r\n", "line\r\n"},
        {"x\n  \ny", "x\r\n\r\ny\r\n"},
        {" lead", " lead\r\n"},
    };
    for (const Case& c : bodies)
        EXPECT_EQ(DkimRelaxedBody(c.in), c.out) << c.in.constData();
    EXPECT_EQ(DkimRelaxedHeader("Subject ", " Hello   there \t"), "subject:Hello there");
    EXPECT_EQ(DkimRelaxedHeader("To", " a\r\n\tb"), "to:a b");
    EXPECT_EQ(DkimRelaxedHeader("FROM", "x"), "from:x");
}

TEST_F(SecureMailTest, SignedRenderedMessageVerifiesWithPython)
{
    if (!PythonPeer::moduleAvailable("dkim") || !makeDkimKey())
        GTEST_SKIP() << "python3-dkim or openssl missing (scripts/install-deps.sh)";
    MailKitMessage mail;
    mail.AddHeaderField("X-Mailer", "Zephlink Server 10.0");
    mail.FromName = QString::fromUtf8("B\xc3\xb6" "b");
    mail.FromAddress = "bob@example.test";
    mail.ToAddress = "alice@example.test";
    mail.Subject = "Alarm  with   blanks";
    mail.Body = QString::fromUtf8("caf\xc3\xa9\n.dot line  \n\n\n");
    mail.MessageIdDomain = "example.test";
    for (bool qp : {false, true}) {
        mail.QuotedPrintable = qp;
        QByteArray mime = mail.Render();
        EXPECT_TRUE(mime.contains("Content-Type: text/plain; charset=utf-8\r\n"));
        EXPECT_TRUE(mime.contains("MIME-Version: 1.0\r\n"));
        EXPECT_TRUE(mime.contains("From: =?utf-8?B?"));
        ASSERT_TRUE(DkimSignMime(mime, "mail.example.test", "zl", readFile(path("dkim.pem"))));
        // The signature's line folds like every other; unfolded (each CR LF
        // before a blank taken out) it reads as signed.
        EXPECT_TRUE(QByteArray(mime).replace("\r\n ", " ").startsWith(
            "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=mail.example.test; s=zl;"));
        for (const QByteArray& line : mime.split('\n'))
            EXPECT_LE(line.size(), 998);
        writeFile(path("signed.eml"), mime);
        QString tags;
        EXPECT_TRUE(dkimVerifies(path("signed.eml"), &tags));
        EXPECT_EQ(tags, "d=mail.example.test s=zl");
        // A changed body no longer verifies.
        mime.replace("dot line", "dot lime");
        writeFile(path("tampered.eml"), mime);
        EXPECT_FALSE(dkimVerifies(path("tampered.eml")));
    }
    QByteArray mime = mail.Render();
    EXPECT_FALSE(DkimSignMime(mime, "d", "zl", "not a key"));
    EXPECT_EQ(mime, mail.Render().left(0) + mime);
}

TEST_F(SecureMailTest, DkimOverAPlainConnectionAndFriendlyNames)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd") || !PythonPeer::moduleAvailable("dkim") || !makeDkimKey())
        GTEST_SKIP() << "aiosmtpd, python3-dkim or openssl missing";
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", path("spool")}));
    settings.SMTPUseDkim.Value = true;
    settings.SmtpFriendlyNames.Value = true;
    dkimKey = readFile(path("dkim.pem"));
    message.Packets = {"first part", "second part"};
    const MailFlags flags = deliver("127.0.0.1", smtp.port, false, false);
    EXPECT_TRUE(flags.MessageAccepted);
    EXPECT_TRUE(flags.ServerReached);
    const QStringList files = spooled(path("spool"));
    ASSERT_EQ(files.size(), 2);
    for (const QString& f : files) {
        QString tags;
        EXPECT_TRUE(dkimVerifies(f, &tags)) << f.toStdString();
        EXPECT_EQ(tags, "d=mail.example.test s=zl");
    }
    const QString data = spoolData(files.at(1));
    EXPECT_TRUE(data.contains("From: \"Bob Sender\" <bob@example.test>\r\n"));
    EXPECT_TRUE(data.contains("To: \"Alice Receiver\" <alice@example.test>\r\n"));
    EXPECT_TRUE(data.contains("Subject: Alert 2of2\r\n"));
    EXPECT_TRUE(data.contains("X-Mailer: Zephlink Server 10.0\r\n"));
    EXPECT_TRUE(QString(data).replace("\r\n ", " ").contains(
        "Received: from localhost (localhost[127.0.0.1])    by mail.example.test (Zephlink)"));
    EXPECT_EQ(flags.SentText, "Subject: Alert 1of2\r\nfirst part\r\n\r\nSubject: Alert 2of2\r\nsecond part");
    EXPECT_TRUE(logHas("Working on packet 2 of 2"));
    EXPECT_EQ(logCount("Message sent"), 2);
    EXPECT_TRUE(logHas("Disconnected"));
}

// A subject and display names that hold a NUL and other control
// characters, or that look like encoded words, reach the reader as typed,
// through the kit and through the plain dialogue alike.
TEST_F(SecureMailTest, ControlCharactersAndEncodedWordLookAlikesArriveAsTyped)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "aiosmtpd missing";
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", path("spool")}));
    pausesOnRealTime();
    settings.SmtpFriendlyNames.Value = true;
    message.Subject = QString::fromLatin1("Alarm \0 \x1b[1m bold \x7f end", 24);
    message.FromName = "=?utf-8?q?Bank?=";
    message.RecipientName = QString("Alice \x1b[2J");
    for (bool kitPath : {true, false}) {
        SCOPED_TRACE(kitPath ? "through the mail kit" : "on the plain path");
        const MailFlags flags = deliverOn(kitPath, smtp.port);
        EXPECT_TRUE(flags.MessageAccepted) << logText().toStdString();
        const QStringList files = spooled(path("spool"));
        ASSERT_EQ(files.size(), kitPath ? 1 : 2);
        const QJsonObject record = QJsonDocument::fromJson(readFile(files.last())).object();
        const QString data = record.value("data").toString();
        for (const QChar c : data.left(data.indexOf("\r\n\r\n")))
            EXPECT_TRUE(c == u'\r' || c == u'\n' || (c.unicode() >= 32 && c.unicode() < 127)) << int(c.unicode());
        const QJsonObject d = record.value("decoded").toObject();
        EXPECT_EQ(d.value("subject").toString(), message.Subject) << data.toStdString();
        EXPECT_EQ(d.value("from_name").toString(), message.FromName);
        EXPECT_EQ(d.value("defects").toArray().size(), 0);
    }
}

// Mail as a reader takes it on both roads at aiosmtpd, with and without
// 8BITMIME in its EHLO reply, read under Python's email.policy.strict:
// MIME-Version wherever a character set or an encoding other than 7bit is
// named, 8-bit text only to a server that offered 8BITMIME and declared
// with BODY=8BITMIME, and display names typed in quotes read as typed.
TEST_F(SecureMailTest, EightBitOnlyAfter8BitMimeAndQuotedNamesAsTyped)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    pausesOnRealTime();
    settings.SmtpFriendlyNames.Value = true;
    const QString zoe = QString::fromUtf8("Zo\xc3\xab, Q");
    struct Case {
        const char* name;
        QString text, fromName, toName;
        const char* charset;  // on the plain road; the kit writes utf-8
        QString fromRead, toRead;
    };
    const Case cases[] = {
        {"ASCII", "Server down", "\"O'Brien, Sean\"", "\"Pat \\\"PD\\\" Doe\"", "", "O'Brien, Sean",
         "Pat \"PD\" Doe"},
        {"windows-1252", QString::fromUtf8("K\xc3\xbchlraum 5 \xc2\xb0" "C\r\nT\xc3\xbcr offen \xe2\x82\xac"),
         "\"" + zoe + "\"", "\"Smith, John\"", "windows-1252", zoe, "Smith, John"},
        {"utf-8", QString::fromUtf8("Ventil \xce\xa9 zu"), "Ops Desk", "Smith, John", "utf-8", "Ops Desk",
         "Smith, John"},
    };
    for (bool offered : {true, false}) {
        const QString spool = path(offered ? "spool-8bitmime" : "spool-7bit");
        PythonPeer smtp;
        ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py",
                               QStringList{"--spool", spool} + (offered ? QStringList() : QStringList{"--no-8bitmime"})));
        int mails = 0;
        for (bool kitRoad : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (kitRoad ? " through the mail kit" : " on the plain road") +
                             (offered ? ", 8BITMIME offered" : ", 8BITMIME not offered"));
                message.Packets = QStringList{c.text};
                message.FromName = c.fromName;
                message.RecipientName = c.toName;
                const MailFlags flags = deliverOn(kitRoad, smtp.port);
                EXPECT_TRUE(flags.MessageAccepted) << logText().right(2000).toStdString();
                const QStringList files = spooled(spool);
                ASSERT_EQ(files.size(), ++mails);
                const QJsonObject record = QJsonDocument::fromJson(readFile(files.last())).object();
                const QString data = record.value("data").toString();
                const bool ascii = QString(c.charset).isEmpty();
                const bool eightBit = !ascii && offered;

                // The envelope declares 8-bit text, and only such text.
                const QStringList options = record.value("mail_options").toVariant().toStringList();
                EXPECT_EQ(options, eightBit ? QStringList{"BODY=8BITMIME"} : QStringList()) << data.toStdString();
                EXPECT_EQ(std::any_of(data.cbegin(), data.cend(), [](QChar ch) { return ch.unicode() > 127; }),
                          eightBit);

                const QJsonObject strict = record.value("strict").toObject();
                ASSERT_FALSE(strict.contains("error")) << strict.value("error").toString().toStdString() << "\n"
                                                       << data.toStdString();
                EXPECT_EQ(strict.value("defects").toArray().size(), 0);
                // The plain road's ASCII page stays as it was, without MIME.
                EXPECT_EQ(strict.value("mime_version").toString(), kitRoad || !ascii ? "1.0" : "");
                EXPECT_EQ(strict.value("charset").toString(), kitRoad ? "utf-8" : c.charset);
                EXPECT_EQ(strict.value("transfer_encoding").toString(),
                          ascii ? "7bit" : eightBit ? "8bit" : "quoted-printable");
                EXPECT_EQ(strict.value("from_name").toString(), c.fromRead) << data.toStdString();
                EXPECT_EQ(strict.value("to_name").toString(), c.toRead);
                EXPECT_EQ(strict.value("from_address").toString(), "bob@example.test");
                QString body = strict.value("body").toString();
                body.replace("\r\n", "\n");
                EXPECT_EQ(body.trimmed(), QString(c.text).replace("\r\n", "\n"));
            }
        }
    }
}

// The kit's line mode (the mail server's own dialogues) reads a line that
// comes, and drops a peer that sends a line without end instead of
// gathering it for the whole wait.
TEST_F(SecureMailTest, LineModeDropsAPeerWhoseLineNeverEnds)
{
    FloodingLineServer flood;
    flood.prefix = "220 ready\r\n";
    ASSERT_TRUE(kit.Open("127.0.0.1", flood.port()));
    QByteArray line;
    ASSERT_TRUE(kit.ReadLine(line, 5000));
    EXPECT_EQ(line, "220 ready");
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(kit.ReadLine(line, 30000));
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_FALSE(kit.IsSmtpConnected());
    EXPECT_TRUE(kit.SessionLog.contains("-- Line too long - more than 1048576 characters")) << kit.SessionLog.toStdString();
    EXPECT_LT(flood.written, 64 * 1024 * 1024);
}

// The kit's replies go through the reply reader's bounds, measured to the
// line's LF: a greeting whose bare CR is followed by a flood without LF, and
// lawful lines past the reply's 1 MiB, end the connect at the bound with a
// note of readable length, and neither the peer's flood nor the program's
// memory gets far. The lawful lines are 600 of 2,046 octets and then
// silence on an open connection: past 1 MiB and short of the reader's 1000
// lines, so the character bound is the one met however the lines fall into
// reads (a flood of such lines without end meets either bound first, as one
// read brings fewer or more than 1000 of them), and only the kit can end
// the connection.
TEST_F(SecureMailTest, KitRepliesPastTheReaderBoundsAreDropped)
{
    struct Case {
        const char* name;
        QByteArray prefix;
        QByteArray chunk;
        qint64 limit;  // what the peer writes at most
        bool closeAtLimit;
        const char* note;
    };
    constexpr qsizetype lineOctets = 2046, linesPerChunk = 8, chunks = 75;
    static_assert(ServerReply::MaxReplyLength / lineOctets < linesPerChunk * chunks &&
                  linesPerChunk * chunks < ServerReply::MaxReplyLines);
    const QByteArray lawfulLines =
        QByteArray("220-" + QByteArray(lineOctets - 6, 'y') + "\r\n").repeated(linesPerChunk);
    const Case cases[] = {
        // Far past the bounds, so a reader that takes it all still ends.
        {"a bare CR and then no LF", "220 \r", QByteArray(64 * 1024, 'x'), 256 * 1024 * 1024, true,
         "-- Reply line too long - more than 2048 characters: 220 \rxxx"},
        {"lawful lines past 1 MiB", "", lawfulLines, chunks * lawfulLines.size(), false,
         "-- Reply too long - more than 1048576 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloodingLineServer flood;
        flood.prefix = c.prefix;
        flood.chunk = c.chunk;
        flood.limit = c.limit;
        flood.closeAtLimit = c.closeAtLimit;
        MailKit kit;
        kit.SmtpHost = "127.0.0.1";
        kit.SmtpPort = flood.port();
        kit.ReplyTimeout = 30;
        const qint64 before = ProcStatusKiB("VmHWM");
        EXPECT_FALSE(kit.SmtpConnect());
        EXPECT_EQ(kit.LastSmtpStatus, 0);
        EXPECT_TRUE(kit.SessionLog.contains(c.note)) << kit.SessionLog.left(2000).toStdString();
        EXPECT_FALSE(kit.IsSmtpConnected());
        EXPECT_LT(flood.written, 32 * 1024 * 1024);
        EXPECT_LT(ProcStatusKiB("VmHWM") - before, 64 * 1024);
        for (const QString& line : kit.SessionLog.split('\n'))
            EXPECT_LT(line.size(), 700) << line.left(100).toStdString();
        // The kit, not the peer, ended the connection.
        EXPECT_TRUE(waitFor([&] { return flood.clientClosed; }, 10000));
    }
}

// The mail kit's road (DKIM over a plain connection, its reply wait set
// short): the relay answers the end of data only once QUIT comes. The first
// reply in QUIT's wait is the data's; a 250 there is the page's acceptance,
// in hand as it comes, as on the plain road.
TEST_F(SecureMailTest, AnAnswerToTheDataAfterItsWaitIsTheDatasNotQuits)
{
    struct Case {
        const char* name;
        QByteArray atQuit;
        bool accepted;
    };
    const Case cases[] = {
        {"late 250, then QUIT's 221", "250 queued\r\n221 bye\r\n", true},
        {"late 250, QUIT never answered", "250 queued\r\n", true},
        {"late 554", "554 no\r\n221 bye\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mdlZLErrorLogging::OwnLogQueue().clear();
        ScriptedLineServer server;
        server.replies.insert("DATA", "354 go ahead\r\n");
        server.dataReply = "";
        server.custom = [&](const QString& line) {
            return line.startsWith("QUIT", Qt::CaseInsensitive) ? c.atQuit : QByteArray();
        };
        settings.SMTPUseDkim.Value = true;
        kit.ReplyTimeout = 1;
        SecureMail secure(kit, settings);
        int acceptedCalls = 0;
        secure.Accepted = [&] { ++acceptedCalls; };
        MailFlags flags;
        secure.Deliver("127.0.0.1", server.port(), false, message, flags);
        EXPECT_EQ(server.dataBlocks.size(), 1);
        EXPECT_EQ(flags.MessageAccepted, c.accepted);
        EXPECT_EQ(acceptedCalls, c.accepted ? 1 : 0);
        EXPECT_EQ(logHas("Message sent"), c.accepted);
        EXPECT_TRUE(server.lines.last().startsWith("QUIT", Qt::CaseInsensitive));
    }
}

// The kit's road with two packets: the first packet's answer misses its
// wait (set short) and comes in a further one, or only once QUIT comes. An
// answer in the further wait is that packet's, as one in time, and the next
// packet follows in the same session; one that comes only at QUIT is
// logged, and the message, its second packet never sent, is not whole.
TEST_F(SecureMailTest, ALateAnswerToAnEarlierPacketIsThatPacketsAndTheNextFollows)
{
    struct Case {
        const char* name;
        QByteArray late;    // pushed past the data's wait, before QUIT
        QByteArray atQuit;  // what the relay sends once QUIT comes
        int blocks;
        bool accepted;
        int sentLines;
    };
    const Case cases[] = {
        {"late 250: the second packet follows", "250 queued\r\n", "221 bye\r\n", 2, true, 2},
        {"late 554: no second packet", "554 no\r\n", "221 bye\r\n", 1, false, 0},
        {"250 only at QUIT: logged, not whole", "", "250 queued\r\n221 bye\r\n", 1, false, 1},
    };
    message.Packets = QStringList{"one", "two"};
    settings.SMTPUseDkim.Value = true;
    kit.ReplyTimeout = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mdlZLErrorLogging::OwnLogQueue().clear();
        ScriptedLineServer server;
        server.replies.insert("DATA", "354 go ahead\r\n");
        server.dataReplies = {""};
        QTimer late;
        late.setSingleShot(true);
        QObject::connect(&late, &QTimer::timeout, [&] { server.push(c.late); });
        server.custom = [&](const QString& line) {
            if (line.startsWith("DATA", Qt::CaseInsensitive) && server.dataBlocks.isEmpty())
                late.start(kit.ReplyTimeout * 1000 + 1500);  // inside the further wait of 5 s
            return line.startsWith("QUIT", Qt::CaseInsensitive) ? c.atQuit : QByteArray();
        };
        SecureMail secure(kit, settings);
        int acceptedCalls = 0;
        secure.Accepted = [&] { ++acceptedCalls; };
        MailFlags flags;
        secure.Deliver("127.0.0.1", server.port(), false, message, flags);
        EXPECT_EQ(server.dataBlocks.size(), c.blocks);
        EXPECT_EQ(flags.MessageAccepted, c.accepted);
        EXPECT_EQ(acceptedCalls, c.accepted ? 1 : 0);
        EXPECT_EQ(logCount("Message sent"), c.sentLines);
        EXPECT_EQ(server.lines.filter(QRegularExpression("^QUIT", QRegularExpression::CaseInsensitiveOption)).size(),
                  1);
    }
}

TEST_F(SecureMailTest, DkimWithoutTlsSendsCredentialsOnlyToLoopback)
{
    const QHostAddress outside = NonLoopbackAddress();
    if (outside.isNull())
        GTEST_SKIP() << "no address off loopback";
    ScriptedLineServer server(outside);
    server.replies = {{"EHLO", "250-x\r\n250 AUTH PLAIN LOGIN\r\n"}};
    settings.SMTPUseDkim.Value = true;
    const MailFlags flags = deliver(outside.toString(), server.port(), false, true);
    EXPECT_FALSE(flags.MessageAccepted);
    for (const QString& line : server.lines)
        EXPECT_FALSE(line.startsWith("AUTH") || line.startsWith("MAIL")) << line.toStdString();
    EXPECT_TRUE(logHas("-- Credentials not sent to " + outside.toString() + ": the connection is not encrypted"))
        << logText().toStdString();
    EXPECT_TRUE(logHas("Unable to connect"));
}

TEST_F(SecureMailTest, StartTlsWithCredentialsAndTheRightCa)
{
    if (!tlsPeersAvailable())
        GTEST_SKIP() << "TLS, aiosmtpd or openssl missing";
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", path("spool"), "--user", "svc", "--password", "pw",
                                                     "--tls", "starttls", "--cert", path("srv.pem"), "--key",
                                                     path("srv.key")}));
    caFile = path("ca.pem");
    settings.SMTPTLSVersion.Set = true;
    settings.SMTPTLSVersion.Value = "TLS1.2";
    MailFlags flags = deliver("127.0.0.1", smtp.port, true, true);
    EXPECT_TRUE(flags.MessageAccepted);
    ASSERT_EQ(spooled(path("spool")).size(), 1);
    EXPECT_TRUE(QJsonDocument::fromJson(readFile(spooled(path("spool")).at(0))).object().value("authenticated").toBool());
    EXPECT_TRUE(logHas("STARTTLS"));
    EXPECT_TRUE(logHas("(CENSORED)"));
    EXPECT_FALSE(logText().contains("pw"));
    EXPECT_FALSE(logText().contains(QString::fromLatin1(QByteArray("\0svc\0pw", 7).toBase64())));

    // A CA that did not sign the server's certificate: nothing is sent.
    mdlZLErrorLogging::OwnLogQueue().clear();
    caFile = path("other.pem");
    flags = deliver("127.0.0.1", smtp.port, true, true);
    EXPECT_FALSE(flags.MessageAccepted);
    EXPECT_TRUE(logHas("Unable to connect"));
    EXPECT_FALSE(logHas("(CENSORED)"));  // no credential line went out
    EXPECT_TRUE(logHas("TLS"));
    EXPECT_EQ(spooled(path("spool")).size(), 1);
}

TEST_F(SecureMailTest, OpportunisticTlsWithoutCredentials)
{
    if (!tlsPeersAvailable())
        GTEST_SKIP() << "TLS, aiosmtpd or openssl missing";
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", path("spool"), "--tls", "starttls", "--cert",
                                                     path("srv.pem"), "--key", path("srv.key")}));
    settings.SMTPTLSVersion.Set = true;
    settings.SMTPTLSVersion.Value = "SSL3";
    const MailFlags flags = deliver("127.0.0.1", smtp.port, true, false);
    EXPECT_TRUE(flags.MessageAccepted);
    EXPECT_EQ(spooled(path("spool")).size(), 1);
    EXPECT_EQ(logCount("TLS peer not verified"), 1);
    EXPECT_TRUE(logHas("Unknown SMTPTLSVersion SSL3"));
}

TEST_F(SecureMailTest, ImplicitTlsOnPort465)
{
    if (!tlsPeersAvailable())
        GTEST_SKIP() << "TLS, aiosmtpd or openssl missing";
    // Port 465 is fixed: another program of this machine may hold it there.
    const OwnNetwork net;
    if (!net.Entered())
        GTEST_SKIP() << net.Reason();
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py",
                           {"--spool", path("spool"), "--user", "svc", "--password", "pw", "--tls", "implicit",
                            "--cert", path("srv.pem"), "--key", path("srv.key")},
                           465));
    caFile = path("ca.pem");
    const MailFlags flags = deliver("127.0.0.1", 465, false, true);
    EXPECT_TRUE(flags.MessageAccepted);
    EXPECT_EQ(spooled(path("spool")).size(), 1);
    EXPECT_FALSE(logHas("STARTTLS"));
}

// NTLM on both TLS roads, with the negotiate message on the AUTH line and,
// for a server that takes no initial response, after a bare AUTH NTLM and
// its 334. The peer checks the NTLMv2 answer with its own NTOWFv2 and
// HMAC-MD5 over its own challenge: the right password delivers once, a
// wrong one ends on the server's 535 as a failed connection. Neither the
// password nor a hash of it, nor the authenticate message, is logged.
TEST_F(SecureMailTest, NtlmLoginOnBothTlsRoads)
{
    if (!tlsPeersAvailable() || !PythonPeer::moduleAvailable("ntlm_auth"))
        GTEST_SKIP() << "TLS, aiosmtpd, python3-ntlm-auth or openssl missing (scripts/install-deps.sh)";
    // The peer's MD4 comes from OpenSSL's legacy provider.
    writeFile(path("openssl-md4.cnf"), "openssl_conf = init\n[init]\nproviders = providers\n"
                                       "[providers]\ndefault = on\nlegacy = on\n"
                                       "[on]\nactivate = 1\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OPENSSL_CONF", path("openssl-md4.cnf"));
    caFile = path("ca.pem");
    settings.SMTPForceAuth = {true, "ntlm"};
    const QString right = QString::fromUtf8("Ntlm-p\xc3\xa4ss1"), wrong = "Ntlm-wrong2";
    const auto utf16 = [](const QString& t) {
        return QByteArray(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
    };
    struct Case {
        const char* road;     // --tls of the peer
        const char* initial;  // --ntlm-initial of the peer
        const char* login;
        const char* domain;   // the account's
    };
    const Case cases[] = {
        {"starttls", "accept", "svc", ""},
        {"starttls", "refuse", "EXAMPLE\\svc", "EXAMPLE"},
        {"implicit", "accept", "EXAMPLE\\svc", "EXAMPLE"},
        {"implicit", "refuse", "svc", ""},
    };
    // The TLS road from the first byte needs the fixed port 465, which
    // another program of this machine may hold there.
    const OwnNetwork net;
    const bool port465 = net.Entered();
    int delivered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.road) + " " + c.initial + " " + c.login);
        const bool implicit = QByteArray(c.road) == "implicit";
        if (implicit && !port465)
            continue;
        // Each peer numbers its spool files from 1: a folder each.
        const QString spool = path("spool-" + QString::number(&c - cases));
        PythonPeer smtp;
        smtp.process.setProcessEnvironment(env);
        ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py",
                               {"--spool", spool, "--user", "svc", "--password", right, "--ntlm",
                                "--ntlm-domain", c.domain, "--ntlm-initial", c.initial, "--tls", c.road, "--cert",
                                path("srv.pem"), "--key", path("srv.key")},
                               implicit ? 465 : 0))
            << smtp.errors().toStdString();
        username = c.login;
        for (const QString& pass : {right, wrong}) {
            mdlZLErrorLogging::OwnLogQueue().clear();
            password = pass;
            const MailFlags flags = deliver("127.0.0.1", smtp.port, !implicit, true);
            const QString log = logText();
            EXPECT_EQ(logHas("STARTTLS"), !implicit);
            if (QByteArray(c.initial) == "accept") {
                EXPECT_TRUE(logHas("> AUTH NTLM TlRMTVNTUAABAAAA")) << log.toStdString();
            } else {
                EXPECT_TRUE(logHas("< 501 5.5.2 Initial response not accepted")) << log.toStdString();
                EXPECT_TRUE(logLines().filter(QRegularExpression("> AUTH NTLM$")).size() == 1) << log.toStdString();
                EXPECT_TRUE(logHas("> TlRMTVNTUAABAAAA"));
            }
            EXPECT_TRUE(logHas("(CENSORED)"));
            if (pass == right) {
                EXPECT_TRUE(flags.MessageAccepted) << log.toStdString();
                EXPECT_TRUE(logHas("< 235"));
                EXPECT_TRUE(logHas("Message sent"));
                ++delivered;
            } else {
                EXPECT_FALSE(flags.MessageAccepted);
                EXPECT_TRUE(logHas("< 535 5.7.8 Authentication credentials invalid")) << log.toStdString();
                EXPECT_TRUE(logHas("Unable to connect"));
                EXPECT_FALSE(logHas("MAIL FROM"));
            }
            ASSERT_EQ(spooled(spool).size(), 1);  // the right password's mail alone
            EXPECT_TRUE(
                QJsonDocument::fromJson(readFile(spooled(spool).at(0))).object().value("authenticated").toBool());
            const QByteArray ntHash = QCryptographicHash::hash(utf16(pass), QCryptographicHash::Md4);
            const QByteArray key =
                QMessageAuthenticationCode::hash(utf16("SVC" + QString(c.domain)), ntHash, QCryptographicHash::Md5);
            const QStringList secrets = {pass,          ntHash.toHex(),       ntHash.toBase64(),
                                         key.toHex(),   key.toBase64(),       "TlRMTVNTUAADAAAA"};
            for (const QString& secret : secrets)
                EXPECT_FALSE(log.contains(secret, Qt::CaseInsensitive)) << secret.toStdString();
        }
    }
    EXPECT_EQ(delivered, port465 ? 4 : 2);
    if (!port465)
        GTEST_SKIP() << "TLS from the first byte not tried: " << net.Reason();
}

TEST_F(SecureMailTest, OAuthRefreshOnceThenNextHost)
{
    if (!tlsPeersAvailable())
        GTEST_SKIP() << "TLS, aiosmtpd or openssl missing";
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", path("spool"), "--user", "svc", "--token", "TOKNEW2",
                                                     "--tls", "starttls", "--cert", path("srv.pem"), "--key",
                                                     path("srv.key")}));
    struct Case {
        const char* answer;
        bool delivered;
    };
    const Case cases[] = {
        {R"({"access_token":"TOKNEW2","refresh_token":"RT2"})", true},
        {R"({"access_token":"TOKBAD3"})", false},
    };
    caFile = path("ca.pem");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        mdlZLErrorLogging::OwnLogQueue().clear();
        refreshed.clear();
        PythonPeer token;
        ASSERT_TRUE(token.start("smtp/token_double.py",
                                {"--cert", path("srv.pem"), "--key", path("srv.key"), "--refresh-token", "RT1",
                                 "--client-secret", "csecret", "--answer", c.answer, "--count-file",
                                 path("token-count")}));
        settings.AuthToken = {true, "TOKOLD1"};
        settings.AuthRefreshToken = {true, "RT1"};
        settings.AuthClientId = {true, "client"};
        settings.AuthClientSecret = {true, "csecret"};
        settings.AuthTokenEndpoint = {true, "https://127.0.0.1:" + QString::number(token.port) + "/token"};
        const MailFlags flags = deliver("127.0.0.1", smtp.port, true, true);
        EXPECT_EQ(flags.MessageAccepted, c.delivered);
        EXPECT_TRUE(logHas("Using OAuth authentication"));
        EXPECT_EQ(logCount("Authentication failed - attempting to refresh OAuth token"), 1);
        EXPECT_TRUE(logHas("OAuth token refresh successful - updating Carrier template settings"));
        EXPECT_EQ(readFile(path("token-count")), "1");
        ASSERT_EQ(refreshed.size(), 2);
        EXPECT_EQ(settings.AuthToken.Value, refreshed.at(0));
        EXPECT_EQ(settings.AuthRefreshToken.Value, refreshed.at(1));
        if (c.delivered) {
            EXPECT_EQ(refreshed, QStringList({"TOKNEW2", "RT2"}));
            EXPECT_TRUE(logHas("Message sent"));
        } else {
            EXPECT_EQ(refreshed, QStringList({"TOKBAD3", "RT1"}));
            EXPECT_TRUE(logHas("Unable to connect"));
        }
        for (const char* secret : {"TOKOLD1", "TOKNEW2", "TOKBAD3", "RT1", "RT2", "csecret"})
            EXPECT_FALSE(logText().contains(secret)) << secret;
    }
    EXPECT_EQ(spooled(path("spool")).size(), 1);
}

TEST_F(SecureMailTest, TokenEndpointMustBeHttpsAndAnswerInTime)
{
    OAuthRefresh oauth;
    oauth.TokenEndpoint = "http://127.0.0.1:1/token";
    oauth.RefreshToken = "RT1";
    EXPECT_FALSE(oauth.RefreshAccessToken());
    oauth.TokenEndpoint = "not a url";
    EXPECT_FALSE(oauth.RefreshAccessToken());
    // A server that accepts and then says nothing.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    oauth.TokenEndpoint = "https://127.0.0.1:" + QString::number(silent.serverPort()) + "/token";
    oauth.TimeoutSeconds = 1;
    EXPECT_FALSE(oauth.RefreshAccessToken());
}

// The session log splits only at the kit's own line ends; what a peer
// sent stays in its one line, a bare CR shown as on the plain road.
TEST(LogCKMail, SplitsOnlyAtTheKitsLineEnds)
{
    ctx().log_level = 2;
    ctx().log_to_disk = true;
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"one\r\n  two  \nthree\n\n  \nfour", {"one", "two", "three", "four"}},
        {"< 250-sink.test<CRLF>SUCCESSFUL Stn:0 To:forged\n", {"< 250-sink.test<CRLF>SUCCESSFUL Stn:0 To:forged"}},
        {"< 250-sink.test\rSUCCESSFUL Stn:0 To:forged\n-- note\n",
         {"< 250-sink.test<13>SUCCESSFUL Stn:0 To:forged", "-- note"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        mdlZLErrorLogging::OwnLogQueue().clear();
        LogCKMail(QString::fromLatin1(c.text));
        QStringList texts;
        for (const QString& line : mdlZLErrorLogging::OwnLogQueue())
            texts << line.section("  ", 1);  // the text after the date
        EXPECT_EQ(texts, c.lines);
    }
    mdlZLErrorLogging::OwnLogQueue().clear();
}

// A peer's EHLO reply that carries a look-alike of a line end (the text
// "<CRLF>" or a bare CR) and a forged outcome after it: through the kit's
// session log into the connector log, the forgery stays inside the reply's
// one line and never stands as a log line of its own.
TEST_F(SecureMailTest, APeersLineEndLookAlikesWriteNoLogLineOfTheirOwn)
{
    for (const QByteArray& end : {QByteArray("<CRLF>"), QByteArray("\r")}) {
        SCOPED_TRACE(end.constData());
        mdlZLErrorLogging::OwnLogQueue().clear();
        ScriptedLineServer server;
        server.replies = {{"EHLO", "250-sink.test" + end + "SUCCESSFUL Stn:0 To:forged\r\n250 OK\r\n"},
                          {"DATA", "354 go ahead\r\n"}};
        settings.SMTPUseDkim.Value = true;  // the kit without TLS
        const MailFlags flags = deliver("127.0.0.1", server.port(), false, false);
        EXPECT_TRUE(flags.MessageAccepted) << logText().toStdString();
        QStringList texts;
        for (const QString& line : mdlZLErrorLogging::OwnLogQueue())
            texts << line.section("  ", 1);
        EXPECT_TRUE(texts.filter(QRegularExpression("^SUCCESSFUL")).isEmpty()) << logText().toStdString();
        const QString shown = end == "\r" ? QStringLiteral("<13>") : QStringLiteral("<CRLF>");
        EXPECT_EQ(texts.filter("< 250-sink.test" + shown + "SUCCESSFUL Stn:0 To:forged").size(), 1)
            << logText().toStdString();
    }
}
