// The plain SMTP dialogue: its edge cases against the scripted server
// (greeting, HELO fallback, mechanism choice, refusals at each step, packets,
// headers, 8-bit text only after 8BITMIME, dot-stuffing, refused port and
// connect time-out, refused addresses) and the three login mechanisms
// against a real SMTP server (aiosmtpd) that requires them.
#include "connector/DialogueTest.h"
#include "support/ports/TestPorts.h"

#include "connector/mail/SmtpDialogue.h"
#include "shared/db/TemplateSettings.h"
#include "shared/text/mdlZLCommonBase64.h"
#include "support/SilentPort.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QRegularExpression>
#include "support/paths/TestPaths.h"

#include <algorithm>

namespace {

class SmtpDialogueTest : public DialogueTest {
protected:
    void SetUp() override
    {
        DialogueTest::SetUp();
        mdlDatabase::DefaultTemplateSettings(settings);
        settings.SMTPHelloHost.Value = "mail.example.test";
        settings.InternetDomain.Value = "example.test";
        settings.SMTPConnectTimeout.Value = 1;
        message.EnvelopeFrom = "bob@example.test";
        message.FromName = "Bob Sender";
        message.Recipient = "alice@example.test";
        message.RecipientName = "Alice Receiver";
        message.Subject = "Alert";
        message.Packets = QStringList{"Server down"};
    }

    MailFlags deliver(quint16 port, bool credentials = false)
    {
        TcpControl tcp;
        SmtpDialogue dialogue(tcp, settings);
        dialogue.CredentialsPresent = credentials;
        dialogue.Username = "svc";
        dialogue.Password = "pw";
        MailFlags flags;
        dialogue.Deliver("127.0.0.1", port, message, flags);
        EXPECT_EQ(tcp.State(), 0);  // closed at every exit
        return flags;
    }

    static QStringList words(const QStringList& lines)
    {
        QStringList out;
        for (const QString& l : lines)
            out << (l.startsWith("AUTH", Qt::CaseInsensitive) ? l.section(' ', 0, 1).toUpper()
                                                               : l.section(' ', 0, 0).section(':', 0, 0).toUpper());
        return out;
    }

    TemplateSettings settings;
    MailMessage message;
};

const QStringList OnePacket{"EHLO", "RSET", "MAIL", "RCPT", "DATA", "QUIT"};

}  // namespace

TEST_F(SmtpDialogueTest, ScriptedEdgeCases)
{
    struct Case {
        const char* name;
        QByteArray greeting;
        QMap<QString, QByteArray> replies;
        bool credentials;
        const char* forceAuth;  // nullptr: not set
        QStringList expectWords;
        bool reached, accepted, permanent;
    };
    const QByteArray offersPlainLogin = "250-mail.example.test\r\n250 AUTH PLAIN LOGIN\r\n";
    const Case cases[] = {
        {"greeting 554: no QUIT, not reached", "554 no service\r\n", {}, false, nullptr, {}, false, false, false},
        {"plain delivery", "220 hi\r\n", {}, false, nullptr, OnePacket, true, true, false},
        {"EHLO 502 then HELO 250, nothing offered",
         "220 hi\r\n", {{"EHLO", "502 command not implemented\r\n"}}, true, nullptr,
         {"EHLO", "HELO", "RSET", "MAIL", "RCPT", "DATA", "QUIT"}, true, true, false},
        {"EHLO and HELO refused", "220 hi\r\n", {{"EHLO", "500 no\r\n"}, {"HELO", "500 no\r\n"}}, false, nullptr,
         {"EHLO", "HELO", "QUIT"}, true, false, false},
        {"PLAIN accepted, no LOGIN after it", "220 hi\r\n", {{"EHLO", offersPlainLogin}, {"AUTH", "235 ok\r\n"}},
         true, nullptr, {"EHLO", "AUTH PLAIN", "RSET", "MAIL", "RCPT", "DATA", "QUIT"}, true, true, false},
        {"no credentials, no AUTH", "220 hi\r\n", {{"EHLO", offersPlainLogin}}, false, nullptr, OnePacket, true, true,
         false},
        {"forced CRAM-MD5 though nothing offered", "220 hi\r\n", {}, true, "cram-md5",
         {"EHLO", "AUTH CRAM-MD5", "RSET", "MAIL", "RCPT", "DATA", "QUIT"}, true, true, false},
        {"forced LOGIN though nothing offered", "220 hi\r\n", {{"AUTH", "504 not here\r\n"}}, true, "login",
         {"EHLO", "AUTH LOGIN", "RSET", "MAIL", "RCPT", "DATA", "QUIT"}, true, true, false},
        {"RCPT 550: permanent, no DATA", "220 hi\r\n", {{"RCPT", "550 no such user\r\n"}}, false, nullptr,
         {"EHLO", "RSET", "MAIL", "RCPT", "QUIT"}, true, false, true},
        {"MAIL 451: skipped without a flag", "220 hi\r\n", {{"MAIL", "451 later\r\n"}}, false, nullptr,
         {"EHLO", "RSET", "MAIL", "QUIT"}, true, false, false},
        {"MAIL 500: permanent", "220 hi\r\n", {{"MAIL", "500 no\r\n"}}, false, nullptr,
         {"EHLO", "RSET", "MAIL", "QUIT"}, true, false, true},
        {"DATA 503: skipped without a flag", "220 hi\r\n", {{"DATA", "503 bad sequence\r\n"}}, false, nullptr,
         OnePacket, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.SMTPForceAuth.Set = c.forceAuth != nullptr;
        settings.SMTPForceAuth.Value = c.forceAuth ? c.forceAuth : "";
        ScriptedLineServer server;
        server.greeting = c.greeting;
        server.replies = c.replies;
        server.replies.insert("DATA", c.replies.value("DATA", "354 go ahead\r\n"));
        const MailFlags flags = deliver(server.port(), c.credentials);
        EXPECT_EQ(words(server.lines), c.expectWords);
        EXPECT_EQ(flags.ServerReached, c.reached);
        EXPECT_EQ(flags.MessageAccepted, c.accepted);
        EXPECT_EQ(flags.PermanentFailure, c.permanent);
    }
}

// A TCP segment boundary between a reply line's CR and its LF: the LF
// belongs to the line it ends, so the EHLO reply after the greeting is read
// whole and its extensions (AUTH here) are used, no HELO fallback.
TEST_F(SmtpDialogueTest, ACrAndItsLfInTwoReadsLoseNoReply)
{
    pauseMs = 10;
    ScriptedLineServer server;
    server.splitLineEnds = true;
    server.greeting = "220 hi\r\n";
    // The fake pauses run ahead of real time: each waits for the LF the
    // server still holds, so the reader's wait for it ends by its data,
    // never by a deadline that a loaded machine's late timer outruns.
    onPause = [&](double) { ASSERT_TRUE(server.waitAllSent()); };
    server.replies = {{"EHLO", "250-mail.example.test\r\n250 AUTH PLAIN LOGIN\r\n"},
                      {"AUTH", "235 ok\r\n"},
                      {"DATA", "354 go ahead\r\n"}};
    const MailFlags flags = deliver(server.port(), true);
    EXPECT_EQ(words(server.lines), (QStringList{"EHLO", "AUTH PLAIN", "RSET", "MAIL", "RCPT", "DATA", "QUIT"}));
    EXPECT_TRUE(flags.MessageAccepted);
    EXPECT_FALSE(logHas("No Response"));
}

TEST_F(SmtpDialogueTest, CredentialsInClearOnlyToLoopback)
{
    const QHostAddress outside = NonLoopbackAddress();
    if (outside.isNull())
        GTEST_SKIP() << "no address off loopback";
    struct Case {
        const char* name;
        QByteArray ehlo;
        bool credentials;
        QStringList expectWords;
        bool accepted;
        const char* line;  // nullptr: no refusal line
    };
    // The log is one queue for the whole test: the case without a refusal
    // comes first.
    const Case cases[] = {
        {"no credentials: delivered as before", "250-x\r\n250 AUTH PLAIN\r\n", false, OnePacket, true, nullptr},
        {"credentials, nothing offered: no AUTH, no mail", "250-x\r\n250 AUTH PLAIN LOGIN\r\n", true,
         {"EHLO", "QUIT"}, false, ": the connection is not encrypted"},
        {"STARTTLS offered: the line says so", "250-x\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n", true,
         {"EHLO", "QUIT"}, false,
         ": the connection is not encrypted (the server offers STARTTLS: use STARTTLS for this carrier)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLineServer server(outside);
        server.replies = {{"EHLO", c.ehlo}, {"DATA", "354 go\r\n"}};
        TcpControl tcp;
        SmtpDialogue dialogue(tcp, settings);
        dialogue.CredentialsPresent = c.credentials;
        dialogue.Username = "svc";
        dialogue.Password = "pw";
        MailFlags flags;
        dialogue.Deliver(outside.toString(), server.port(), message, flags);
        EXPECT_EQ(words(server.lines), c.expectWords);
        EXPECT_TRUE(flags.ServerReached);
        EXPECT_EQ(flags.MessageAccepted, c.accepted);
        EXPECT_FALSE(flags.PermanentFailure);
        const QString refused = "Credentials not sent to " + outside.toString();
        EXPECT_EQ(logText().contains(refused + (c.line ? c.line : "")), c.line != nullptr) << logText().toStdString();
    }
}

TEST_F(SmtpDialogueTest, PlainRefusedThenLoginTried)
{
    ScriptedLineServer server;
    server.replies = {{"EHLO", "250-x\r\n250 AUTH PLAIN LOGIN\r\n"}, {"DATA", "354 go\r\n"}};
    int loginStep = 0;
    server.custom = [&](const QString& line) -> QByteArray {
        if (line.startsWith("AUTH PLAIN"))
            return "535 no\r\n";
        if (line == "AUTH LOGIN") {
            loginStep = 1;
            return "334 VXNlcm5hbWU6\r\n";
        }
        if (loginStep == 1) {
            loginStep = 2;
            EXPECT_EQ(mdlZLCommon::Base64Decode(line), "svc");
            return "334 UGFzc3dvcmQ6\r\n";
        }
        if (loginStep == 2) {
            loginStep = 3;
            EXPECT_EQ(mdlZLCommon::Base64Decode(line), "pw");
            return "235 ok\r\n";
        }
        return QByteArray();
    };
    settings.LogCredentials.Value = true;
    const MailFlags flags = deliver(server.port(), true);
    EXPECT_TRUE(flags.MessageAccepted);
    EXPECT_EQ(loginStep, 3);
    EXPECT_EQ(server.lines.at(1).section(' ', 0, 1), "AUTH PLAIN");
    EXPECT_EQ(server.lines.at(2), "AUTH LOGIN");
    // Credential lines are masked; the user may be named, the password never.
    EXPECT_EQ(logCount("Sent: (CENSORED)"), 3);
    EXPECT_EQ(logCount("Using Credentials - Username: svc"), 3);
    EXPECT_FALSE(logText().contains(mdlZLCommon::Base64Encode("pw")));
    EXPECT_FALSE(logText().contains(mdlZLCommon::Base64Encode(QString(QChar(0)) + "svc" + QChar(0) + "pw")));
}

TEST_F(SmtpDialogueTest, CramMd5ChallengeThatIsNoBase64)
{
    // A challenge that does not decode is taken as the empty text: the
    // answer is the digest of "" keyed with the password; refused, the next
    // offered mechanism is tried.
    const QString emptyDigest = QString::fromLatin1(
        QMessageAuthenticationCode::hash(QByteArray(), QByteArray("pw"), QCryptographicHash::Md5).toHex());
    ScriptedLineServer server;
    server.replies = {{"EHLO", "250-x\r\n250 AUTH CRAM-MD5 PLAIN\r\n"}, {"DATA", "354 go\r\n"}};
    bool challenged = false, answered = false;
    server.custom = [&](const QString& line) -> QByteArray {
        if (line == "AUTH CRAM-MD5") {
            challenged = true;
            return "334 ?!*#%&(~)\r\n";
        }
        if (challenged && !answered) {
            answered = true;
            EXPECT_EQ(mdlZLCommon::Base64Decode(line), "svc " + emptyDigest);
            return "535 no\r\n";
        }
        if (line.startsWith("AUTH PLAIN"))
            return "235 ok\r\n";
        return QByteArray();
    };
    const MailFlags flags = deliver(server.port(), true);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(flags.MessageAccepted);
    ASSERT_GE(server.lines.size(), 4);
    EXPECT_EQ(server.lines.at(1), "AUTH CRAM-MD5");
    EXPECT_EQ(server.lines.at(3).section(' ', 0, 1), "AUTH PLAIN");
}

TEST_F(SmtpDialogueTest, DataBlockHeadersAndBody)
{
    struct Case {
        const char* name;
        bool friendly;
        bool qp;
        const char* replyTo;
        QStringList expected;
    };
    const Case cases[] = {
        {"plain headers", false, false, nullptr,
         {"Content-Type: text/plain", "Content-Transfer-Encoding: 7bit", "X-Mailer: Zephlink Server 10.0",
          "To: <alice@example.test>", "From: <bob@example.test>", "Subject: Alert"}},
        {"friendly names and reply-to", true, false, "ops@example.test",
         {"To: Alice Receiver <alice@example.test>", "From: Bob Sender <bob@example.test>",
          "Reply-To: <ops@example.test>"}},
        {"quoted-printable", false, true, nullptr, {"Content-Transfer-Encoding: quoted-printable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.SmtpFriendlyNames.Value = c.friendly;
        settings.SMTPQpEncode.Value = c.qp;
        settings.ReplyTo.Set = c.replyTo != nullptr;
        settings.ReplyTo.Value = c.replyTo ? c.replyTo : "";
        message.Packets = QStringList{c.qp ? "a=b" : "Server down"};
        ScriptedLineServer server;
        server.replies.insert("DATA", "354 go\r\n");
        const MailFlags flags = deliver(server.port());
        ASSERT_EQ(server.dataBlocks.size(), 1);
        const QStringList lines = QString::fromLatin1(server.dataBlocks.at(0)).split("\r\n");
        EXPECT_EQ(lines.at(0), "Received: from localhost (localhost[127.0.0.1])");
        EXPECT_TRUE(lines.at(1).startsWith("    by mail.example.test (Zephlink) with SMTP id "));
        EXPECT_TRUE(lines.at(2).startsWith("    for <alice@example.test>; "));
        EXPECT_TRUE(lines.at(3).startsWith("Message-ID: <") && lines.at(3).endsWith("@example.test>"));
        for (const QString& e : c.expected)
            EXPECT_TRUE(lines.contains(e)) << e.toStdString();
        // An ASCII page sent 7bit keeps the header block as it was; an
        // encoding other than 7bit counts only under MIME-Version.
        EXPECT_EQ(lines.contains("MIME-Version: 1.0"), c.qp);
        const qsizetype blank = lines.indexOf("");
        ASSERT_GT(blank, 0);
        EXPECT_EQ(lines.mid(blank + 1).join("\r\n"), c.qp ? "a=3Db" : "Server down");
        EXPECT_EQ(flags.SentText, "Subject: Alert\r\n" + QString(c.qp ? "a=3Db" : "Server down"));
        EXPECT_TRUE(logHas("Sending message"));
        EXPECT_TRUE(logHas("Message sent"));
        EXPECT_TRUE(logHas("Connected to: 127.0.0.1"));
        EXPECT_TRUE(logHas("Closing connection"));
    }
}

// Text outside ASCII goes 8bit, declared on MAIL FROM, only after an EHLO
// reply that offers 8BITMIME (in any letter case, with or without
// parameters after it); after one that does not, or after HELO, it goes
// quoted-printable with no BODY parameter and no byte past 127. Every mail
// that names a character set or an encoding other than 7bit says
// MIME-Version first.
TEST_F(SmtpDialogueTest, EightBitTextOnlyWhereTheServerOffersIt)
{
    const QString cold = QString::fromUtf8("K\xc3\xbchlraum 5 \xc2\xb0" "C");
    const QString omega = QString::fromUtf8("Ventil \xce\xa9 zu");
    const QByteArray offers = "250-mail.example.test\r\n250-8BITMIME\r\n250 HELP\r\n";
    const QByteArray offersLast = "250-mail.example.test\r\n250 8bitmime\r\n";
    const QByteArray offersNot = "250-mail.example.test\r\n250-SIZE 1000\r\n250 HELP\r\n";
    // The server's own name is no extension.
    const QByteArray onlyNamed = "250 8BITMIME\r\n";
    const QByteArray refused = "502 not here\r\n";
    struct Case {
        const char* name;
        QByteArray ehlo;
        QString text;
        bool qpAsked;
        const char *charset, *encoding;
        bool declared;  // BODY=8BITMIME, and the body's bytes as they stand
    };
    const Case cases[] = {
        {"ASCII, 8BITMIME offered", offers, "Server down", false, "", "7bit", false},
        {"windows-1252, 8BITMIME offered", offers, cold, false, "windows-1252", "8bit", true},
        {"utf-8, 8BITMIME offered last, in lower case", offersLast, omega, false, "utf-8", "8bit", true},
        {"windows-1252, quoted-printable asked", offers, cold, true, "windows-1252", "quoted-printable", false},
        {"windows-1252, not offered", offersNot, cold, false, "windows-1252", "quoted-printable", false},
        {"utf-8, not offered", offersNot, omega, false, "utf-8", "quoted-printable", false},
        {"utf-8, only the server's name", onlyNamed, omega, false, "utf-8", "quoted-printable", false},
        {"utf-8 after HELO", refused, omega, false, "utf-8", "quoted-printable", false},
        {"ASCII, quoted-printable asked", offersNot, "a=b", true, "", "quoted-printable", false},
        {"ASCII, not offered", offersNot, "Server down", false, "", "7bit", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.SMTPQpEncode.Value = c.qpAsked;
        message.Packets = QStringList{c.text};
        ScriptedLineServer server;
        server.replies = {{"EHLO", c.ehlo}, {"DATA", "354 go\r\n"}};
        const MailFlags flags = deliver(server.port());
        EXPECT_TRUE(flags.MessageAccepted);
        const QStringList mailFrom = server.lines.filter(QRegularExpression("^Mail From:"));
        ASSERT_EQ(mailFrom.size(), 1);
        EXPECT_EQ(mailFrom.first(), QString("Mail From:<bob@example.test>") + (c.declared ? " BODY=8BITMIME" : ""));
        ASSERT_EQ(server.dataBlocks.size(), 1);
        const QByteArray block = server.dataBlocks.first();
        const QStringList lines = QString::fromLatin1(block).split("\r\n");
        const qsizetype type = lines.indexOf(QRegularExpression("^Content-Type: .*"));
        ASSERT_GT(type, 0);
        EXPECT_EQ(lines.at(type), QString("Content-Type: text/plain") + (*c.charset ? "; charset=" : "") + c.charset);
        EXPECT_EQ(lines.at(type + 1), QString("Content-Transfer-Encoding: ") + c.encoding);
        const bool declaresMime = *c.charset || QString(c.encoding) != "7bit";
        EXPECT_EQ(lines.at(type - 1) == "MIME-Version: 1.0", declaresMime) << lines.at(type - 1).toStdString();
        EXPECT_EQ(lines.count("MIME-Version: 1.0"), declaresMime ? 1 : 0);
        const bool eightBitBytes = std::any_of(block.cbegin(), block.cend(), [](char b) { return b < 0; });
        EXPECT_EQ(eightBitBytes, c.declared);
    }
}

TEST_F(SmtpDialogueTest, ThreePacketsWithDotLinesAndNoReset)
{
    settings.SMTPSendReset.Value = false;
    message.Packets = QStringList{".starts with a period", "middle\r\n.\r\nline", "last\n.bare"};
    ScriptedLineServer server;
    server.replies.insert("DATA", "354 go\r\n");
    const MailFlags flags = deliver(server.port());
    EXPECT_FALSE(server.lines.contains("RSET"));
    ASSERT_EQ(server.dataBlocks.size(), 3);
    const QString bodies[] = {"..starts with a period", "middle\r\n..\r\nline", "last\r\n..bare"};
    for (int i = 0; i < 3; ++i) {
        const QString block = QString::fromLatin1(server.dataBlocks.at(i));
        EXPECT_TRUE(block.contains(QString("\r\nSubject: Alert %1of3\r\n").arg(i + 1)));
        EXPECT_TRUE(block.endsWith("\r\n\r\n" + bodies[i]));
    }
    EXPECT_EQ(flags.SentText, "Subject: Alert 1of3\r\n..starts with a period\r\n\r\n"
                              "Subject: Alert 2of3\r\nmiddle\r\n..\r\nline\r\n\r\n"
                              "Subject: Alert 3of3\r\nlast\r\n..bare");
    EXPECT_TRUE(logHas("Working on packet 2 of 3"));
    EXPECT_TRUE(flags.MessageAccepted);
}

TEST_F(SmtpDialogueTest, APacketRefusedForNowFailsTheWholeMessage)
{
    // A later packet's "250" does not hide an earlier refusal, and the last
    // packet's refusal is not hidden by the earlier ones.
    for (const QList<QByteArray>& replies : {QList<QByteArray>{"250 ok\r\n", "452 full\r\n", "250 ok\r\n"},
                                             QList<QByteArray>{"250 ok\r\n", "250 ok\r\n", "452 full\r\n"}}) {
        message.Packets = QStringList{"one", "two", "three"};
        ScriptedLineServer server;
        server.replies.insert("DATA", "354 go\r\n");
        server.dataReplies = replies;
        const MailFlags flags = deliver(server.port());
        EXPECT_FALSE(flags.MessageAccepted);
        EXPECT_FALSE(flags.PermanentFailure);
        EXPECT_EQ(server.dataBlocks.size(), 3);
    }
}

// The relay answers the end of data only after the 45-s wait for it, so its
// answer comes in the wait for QUIT's reply (the wait passes in the fake
// pause's time here). Replies are read in order: the first one after the
// data is the data's, a 250 there is the page's acceptance (in hand as it
// comes), and no further packet goes out while an answer is owed.
TEST_F(SmtpDialogueTest, AnAnswerToTheDataAfterItsWaitIsTheDatasNotQuits)
{
    struct Case {
        const char* name;
        QStringList packets;
        QByteArray atQuit;  // what the relay sends once QUIT comes
        bool accepted, permanent;
        int acceptedCalls;
    };
    const Case cases[] = {
        {"late 250, then QUIT's 221", {"Server down"}, "250 queued\r\n221 bye\r\n", true, false, 1},
        {"late 250, QUIT never answered", {"Server down"}, "250 queued\r\n", true, false, 1},
        {"late 554: refused for good", {"Server down"}, "554 no\r\n221 bye\r\n", false, true, 0},
        {"no answer at all", {"Server down"}, "", false, false, 0},
        {"first of two packets answered late: the page is not whole", {"one", "two"}, "250 queued\r\n221 bye\r\n",
         false, false, 0},
    };
    pauseMs = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mdlZLErrorLogging::OwnLogQueue().clear();
        pauses.clear();
        message.Packets = c.packets;
        ScriptedLineServer server;
        server.replies.insert("DATA", "354 go ahead\r\n");
        server.dataReply = "";
        server.custom = [&](const QString& line) {
            return line.startsWith("QUIT", Qt::CaseInsensitive) ? c.atQuit : QByteArray();
        };
        TcpControl tcp;
        SmtpDialogue dialogue(tcp, settings);
        int acceptedCalls = 0;
        dialogue.Accepted = [&] { ++acceptedCalls; };
        MailFlags flags;
        dialogue.Deliver("127.0.0.1", server.port(), message, flags);
        EXPECT_EQ(tcp.State(), 0);
        // The whole 45-s wait for the data's answer went by first.
        EXPECT_GE(pauses.value(0.1), 450);
        EXPECT_EQ(words(server.lines), OnePacket);
        EXPECT_EQ(server.dataBlocks.size(), 1);
        EXPECT_EQ(flags.MessageAccepted, c.accepted);
        EXPECT_EQ(flags.PermanentFailure, c.permanent);
        EXPECT_EQ(acceptedCalls, c.acceptedCalls);
        EXPECT_EQ(logHas("Message sent"), c.atQuit.startsWith("250"));
    }
}

// The relay answers an earlier packet's end of data after the 45-s wait,
// before any further command: the answer is that packet's, as one in time,
// and what follows is what follows one in time (the next packet in the same
// session, or the refusal's road). No packet goes out twice.
TEST_F(SmtpDialogueTest, ALateAnswerToAnEarlierPacketIsThatPacketsAndTheNextFollows)
{
    struct Case {
        const char* name;
        QByteArray late;  // the first packet's answer, past its wait
        int blocks;
        bool accepted, permanent;
        int sentLines;
    };
    const Case cases[] = {
        {"late 250: the second packet follows, the message is delivered", "250 queued\r\n", 2, true, false, 2},
        {"late 452: the second packet follows, the message is not whole", "452 full\r\n", 2, false, false, 1},
        {"late 554: refused for good, no second packet", "554 no\r\n", 1, false, true, 0},
    };
    pauseMs = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mdlZLErrorLogging::OwnLogQueue().clear();
        pauses.clear();
        message.Packets = QStringList{"one", "two"};
        ScriptedLineServer server;
        server.replies.insert("DATA", "354 go ahead\r\n");
        server.dataReplies = {""};
        TcpControl tcp;
        // Once the data's own wait has run out, the answer comes, and the
        // fake clock stands until it is in.
        bool answered = false;
        onPause = [&](double) {
            if (answered || !logHas("No Response"))
                return;
            answered = true;
            server.push(c.late);
            ASSERT_TRUE(waitFor([&] { return !tcp.PeekText.isEmpty(); }, 30000));
        };
        SmtpDialogue dialogue(tcp, settings);
        int acceptedCalls = 0;
        dialogue.Accepted = [&] { ++acceptedCalls; };
        MailFlags flags;
        dialogue.Deliver("127.0.0.1", server.port(), message, flags);
        onPause = nullptr;
        EXPECT_TRUE(answered);
        EXPECT_GE(pauses.value(0.1), 450);
        EXPECT_EQ(server.dataBlocks.size(), c.blocks);
        EXPECT_EQ(words(server.lines).count("QUIT"), 1);
        EXPECT_EQ(flags.MessageAccepted, c.accepted);
        EXPECT_EQ(flags.PermanentFailure, c.permanent);
        EXPECT_EQ(acceptedCalls, c.accepted ? 1 : 0);
        EXPECT_EQ(logCount("Message sent"), c.sentLines);
        EXPECT_EQ(flags.SentText.count("Subject: Alert 1of2"), 1);
    }
}

TEST_F(SmtpDialogueTest, RefusedPortEndsAtOnceSilentHostAtTheTimeoutImpossiblePort)
{
    const quint16 port = ZlTestPorts::FreePort();
    settings.SMTPConnectTimeout.Value = 2;
    // Refused: known at once, said so, and the time-out is not waited out
    // (the reply waits' pauses stand for 0.1 s each here).
    MailFlags flags = deliver(port);
    EXPECT_TRUE(logHas("Unable to connect"));
    EXPECT_LT(pauses.value(0.1), 10);
    EXPECT_FALSE(logHas("Connected to: "));
    EXPECT_FALSE(flags.ServerReached);

    // A host that never answers: the whole time-out, and no line.
    SilentPort silent;
    ASSERT_NE(silent.port(), 0);
    mdlZLErrorLogging::OwnLogQueue().clear();
    pauses.clear();
    flags = deliver(silent.port());
    EXPECT_EQ(pauses.value(0.1), 20);
    EXPECT_FALSE(logHas("Unable to connect"));
    EXPECT_FALSE(flags.ServerReached);

    flags = deliver(0);
    EXPECT_TRUE(logHas("Unable to connect to carrier"));
    EXPECT_FALSE(flags.ServerReached);
}

TEST_F(SmtpDialogueTest, AddressWithLineBreakIsRefusedBeforeConnecting)
{
    const QString bad[] = {"bob@example.test>\r\nRCPT TO:<evil@x.test", QString("bob") + QChar(0) + "@x.test"};
    for (const QString& address : bad) {
        for (bool asSender : {true, false}) {
            ScriptedLineServer server;
            MailMessage m = message;
            (asSender ? m.EnvelopeFrom : m.Recipient) = address;
            TcpControl tcp;
            SmtpDialogue dialogue(tcp, settings);
            MailFlags flags;
            dialogue.Deliver("127.0.0.1", server.port(), m, flags);
            waitFor([&] { return server.connections != 0; }, 20);  // a late connection had its chance
            EXPECT_EQ(server.connections, 0);
            EXPECT_TRUE(flags.PermanentFailure);
            EXPECT_FALSE(flags.MessageAccepted);
        }
    }
    EXPECT_TRUE(logHas("Invalid address"));
    // A subject with line breaks cannot add headers.
    message.Subject = "Alert\r\nBcc: evil@x.test";
    ScriptedLineServer server;
    server.replies.insert("DATA", "354 go\r\n");
    deliver(server.port());
    ASSERT_EQ(server.dataBlocks.size(), 1);
    EXPECT_TRUE(server.dataBlocks.at(0).contains("\r\nSubject: Alert Bcc: evil@x.test\r\n"));
}

// ---- Against aiosmtpd --------------------------------------------------------

namespace {

class SmtpRecorder {
public:
    bool start(const QString& spool, const QStringList& extra)
    {
        port = ZlTestPorts::FreePort();
        process.setProgram("/usr/bin/python3");
        process.setArguments(QStringList{ZlTestPaths::SourceDir() + "/tests/peers/smtp/smtp_recorder.py",
                                         "--port", QString::number(port), "--spool", spool} +
                             extra);
        process.start();
        if (!process.waitForStarted(10000))
            return false;
        for (int i = 0; i < 200; ++i) {
            if (process.waitForReadyRead(100) || process.canReadLine()) {
                if (process.readAll().contains("READY"))
                    return true;
            }
            if (process.state() != QProcess::Running)
                return false;
        }
        return false;
    }
    ~SmtpRecorder()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
    QProcess process;
    quint16 port = 0;
};

bool haveAiosmtpd()
{
    return QProcess::execute("/usr/bin/python3", {"-c", "import aiosmtpd"}) == 0;
}

}  // namespace

TEST_F(SmtpDialogueTest, LoginMechanismsAgainstAiosmtpd)
{
    if (!haveAiosmtpd())
        GTEST_SKIP() << "python3-aiosmtpd is not installed (scripts/install-deps.sh)";
    struct Case {
        const char* mechanism;
        const char* exclude;
        const char* password;
        bool delivered;
    };
    const Case cases[] = {
        {"PLAIN", "LOGIN,CRAM-MD5", "pw", true},
        {"LOGIN", "PLAIN,CRAM-MD5", "pw", true},
        {"CRAM-MD5", "PLAIN,LOGIN", "pw", true},
        {"CRAM-MD5", "PLAIN,LOGIN", "wrong", false},
    };
    pauseMs = 10;
    pausesOnRealTime();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mechanism) + " with " + c.password);
        const QString spool = path(QString("spool%1").arg(++n));
        SmtpRecorder recorder;
        ASSERT_TRUE(recorder.start(spool, {"--user", "svc", "--password", c.password, "--exclude", c.exclude}));
        mdlZLErrorLogging::OwnLogQueue().clear();
        const MailFlags flags = deliver(recorder.port, true);
        EXPECT_TRUE(flags.ServerReached);
        EXPECT_EQ(flags.MessageAccepted, c.delivered);
        // Unauthenticated mail is refused by a server that requires AUTH.
        EXPECT_EQ(flags.PermanentFailure, !c.delivered);
        EXPECT_TRUE(logHas(QString("Sent:AUTH %1").arg(c.mechanism)) || QString(c.mechanism) == "PLAIN");
        EXPECT_FALSE(logText().contains("pw"));
        const QStringList files = QDir(spool).entryList({"*.json"}, QDir::Files);
        ASSERT_EQ(files.size(), c.delivered ? 1 : 0);
        if (!c.delivered)
            continue;
        const QJsonObject record =
            QJsonDocument::fromJson(readFile(spool + "/" + files.first())).object();
        EXPECT_EQ(record.value("mail_from").toString(), "bob@example.test");
        EXPECT_EQ(record.value("rcpt_tos").toVariant().toStringList(), QStringList{"alice@example.test"});
        EXPECT_TRUE(record.value("authenticated").toBool());
        const QString data = record.value("data").toString();
        EXPECT_TRUE(data.contains("X-Mailer: Zephlink Server 10.0\r\n"));
        EXPECT_TRUE(data.contains("To: <alice@example.test>\r\n"));
        EXPECT_TRUE(data.endsWith("\r\n\r\nServer down\r\n"));
    }
}
