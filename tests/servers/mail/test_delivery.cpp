// The delivery of MailOut files: the MX order, the reply reader and header
// look-up by tables, and the plain delivery against scripted SMTP peers on
// loopback: sent (x-ts lines gone, dots stuffed, empty MAIL FROM of a
// notice), the end of data's late answer on the plain road and the kit's,
// a first-host 550 that fails at once with a notice, a second-host 550 and
// a peer that is down, which keep the file for a retry; the claim pass and
// the notices that must not loop; STARTTLS with an OAuth token that is
// refreshed once, every secret kept out of the logs; a body line longer
// than a relay takes, quoted-printable at a real relay.
#include "support/FixtureModes.h"
#include "support/PythonPeer.h"
#include "support/ScriptedLineServer.h"
#include "connector/OAuthMailScene.h"
#include "servers/common/ServerLog.h"
#include "shared/registry/mdlZLRegistry.h"
#include "servers/mail/MailServerState.h"
#include "servers/mail/MailSettings.h"
#include "servers/mail/SmtpDelivery.h"
#include "support/Plantings.h"
#include "support/ZlTest.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace SmtpDelivery;

namespace {

class DeliveryTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        s.DB_Dir = path(QStringLiteral("Database/"));
        s.Log_Dir = path(QStringLiteral("Logs/"));
        FixtureModes::Folder(s.MailOutDir());
        FixtureModes::Folder(s.Log_Dir);
        s.ServerDomain = QStringLiteral("example.test");
        s.dns1 = QStringLiteral("127.0.0.1:1");
        s.dns2 = QStringLiteral("0.0.0.0");
        SetMxLookup([this](const QString& domain, const QString&) {
            return domain == QLatin1String("ext.test") ? mx : QStringList();
        });
    }
    void TearDown() override
    {
        SetMxLookup(nullptr);
        ZlTest::TearDown();
    }
    QString drop(const QByteArray& text, const QString& name = QStringLiteral("7001"))
    {
        writeFile(s.MailOutDir() + name + QStringLiteral(".pro"), text);
        return name + QStringLiteral(".pro");
    }
    void deliver(const QString& file)
    {
        MailSettingsStore::Publish(s);
        MailState().DeliveryThreads.SetValue(1);
        DeliverPlain(file);
    }
    QStringList out() const { return QDir(s.MailOutDir()).entryList(QDir::Files, QDir::Name); }

    MailSettings s;
    QStringList mx;
};

const QByteArray kMail = "X-TSTo: <bob@127.0.0.1>\r\nFrom: Alice <alice@example.test>\r\nTo: Bob <bob@127.0.0.1>\r\n"
                         "X-TSSender: alice@example.test\r\nSubject: hi\r\n\r\n.leading dot\r\nbare\rcr\r\n";

}  // namespace

TEST(DeliveryRules, MxOrderReplyReaderAndHeaderValues)
{
    const QStringList hosts = GetMXHosts(QStringLiteral("ext.test"), QStringLiteral("1.1.1.1"), QString(),
                                         [](const QString&, const QString&) {
                                             return QStringList{"10 b.ext.test", "5 a.ext.test.", "20 c.ext.test"};
                                         });
    EXPECT_EQ(hosts, (QStringList{"a.ext.test", "b.ext.test", "c.ext.test", "ext.test"}));
    EXPECT_EQ(GetMXHosts(QStringLiteral("10.1.2.3"), QString(), QString(), nullptr), QStringList{"10.1.2.3"});

    struct Case {
        QList<QByteArray> lines;
        int code;
        bool error;
    } cases[] = {{{"220"}, 220, false},
                 {{"250-a", "ok", "250 done"}, 250, false},
                 {{"abc ok"}, 0, true}};
    for (const Case& c : cases) {
        SmtpReplyReader r;
        bool done = false;
        for (const QByteArray& l : c.lines)
            done = r.Feed(l);
        EXPECT_TRUE(done);
        EXPECT_EQ(r.Code, c.code);
        EXPECT_EQ(r.Error, c.error);
    }
    EXPECT_EQ(FindHeaderValue({"To: a", "X-TSTo: <x@y.z>", "x-tsto:  <last@y.z> "}, QStringLiteral("X-TSTo")),
              QStringLiteral("<last@y.z>"));
    EXPECT_EQ(FindHeaderValue({"X-TSTo:"}, QStringLiteral("X-TSTo")), QString());
}

// A claimed MailOut file is read once, through the open that judges it:
// another account's file, one its group may write, a link, a FIFO or a
// second name put at the claimed name is neither sent nor removed (a FIFO
// holds the thread up never), and its line says why; the delivery's own
// file still goes out.
TEST_F(DeliveryTest, APlantedClaimedFileIsNeitherSentNorRemoved)
{
    ScriptedLineServer peer;
    peer.replies = {{"EHLO", "250-peer\r\n250 ok\r\n"}, {"MAIL", "250 ok\r\n"}, {"RCPT", "250 ok\r\n"},
                    {"DATA", "354 go\r\n"},             {"QUIT", "221 bye\r\n"}};
    s.SMTP_Delivery_Port = peer.port();
    const QString file = s.MailOutDir() + QStringLiteral("7001.pro");
    for (const PlantingCase& c : PlantingCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Plant(c.kind, file, kMail, path(QStringLiteral("aside"))));
        deliver(QStringLiteral("7001.pro"));
        EXPECT_EQ(peer.connections, 0);
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(out().size(), c.kind == Planting::Fifo ? 0 : 1) << out().join(' ').toStdString();
        QString logs;
        while (TLog* l = ServerLog::PendingLogs().TakeFirst()) {
            logs += l->Messages.join(QLatin1Char('\n')) + QLatin1Char('\n');
            delete l;
        }
        EXPECT_TRUE(logs.contains(QStringLiteral("File %1 - passed over: %2").arg(QLatin1String(c.why), file)))
            << logs.toStdString();
        ASSERT_EQ(::unlink(QFile::encodeName(file).constData()), 0);
    }
    deliver(drop(kMail));
    EXPECT_EQ(peer.connections, 1);
    EXPECT_TRUE(out().isEmpty()) << out().join(' ').toStdString();

    // Another account's file put under the claimed name while the mail is
    // on its way: the mail sent is the one claimed, and the file put there
    // is neither sent nor removed.
    const QString planted = path(QStringLiteral("aside/swap"));
    peer.custom = [&](const QString& line) {
        if (line.startsWith(QLatin1String("RCPT"), Qt::CaseInsensitive)) {
            EXPECT_TRUE(Plant(Planting::OtherAccount, planted, "X-TSTo: <bob@127.0.0.1>\r\n\r\nplanted\r\n",
                              path(QStringLiteral("aside"))));
            EXPECT_EQ(::rename(QFile::encodeName(planted).constData(), QFile::encodeName(file).constData()), 0);
        }
        return QByteArray();
    };
    deliver(drop(kMail));
    ASSERT_EQ(peer.dataBlocks.size(), 2);
    EXPECT_TRUE(peer.dataBlocks.last().contains("leading dot")) << peer.dataBlocks.last().toStdString();
    EXPECT_FALSE(peer.dataBlocks.last().contains("planted"));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 4242u);
}

TEST_F(DeliveryTest, SentWithoutXtsLinesAndStuffed)
{
    ScriptedLineServer peer;
    peer.replies = {{"EHLO", "250-peer\r\n250 ok\r\n"}, {"MAIL", "250 ok\r\n"}, {"RCPT", "250 ok\r\n"},
                    {"DATA", "354 go\r\n"},             {"QUIT", "221 bye\r\n"}};
    s.SMTP_Delivery_Port = peer.port();
    deliver(drop(kMail));
    EXPECT_TRUE(out().isEmpty()) << out().join(' ').toStdString();
    ASSERT_EQ(peer.dataBlocks.size(), 1);
    const QByteArray data = peer.dataBlocks.first();
    EXPECT_FALSE(data.toLower().contains("x-ts")) << data.constData();
    EXPECT_TRUE(data.contains("\r\n..leading dot\r\n"));
    EXPECT_TRUE(data.endsWith("\r\nbare\r\ncr")) << data.constData();  // the bare CR ends a line
    EXPECT_TRUE(peer.lines.contains(QStringLiteral("Mail From:<alice@example.test>")));
    EXPECT_TRUE(peer.lines.contains(QStringLiteral("Rcpt To:<bob@127.0.0.1>")));
}

// The relay answers the end of data only after the reply's wait (set short
// here), once QUIT has gone, on the plain road and the kit's: replies come
// in order, so that first reply is the data's: a 250 there delivered the
// mail (the file goes, nothing is sent again), a 550 there refused it for
// good (a notice that quotes it); with no answer at all the file waits for
// its retry.
TEST_F(DeliveryTest, AnAnswerToTheDataAfterItsWaitIsTheDatasNotQuits)
{
    SetReplyTimeoutMs(1000);
    const std::pair<const char*, void (*)(const QString&)> roads[] = {{"plain", DeliverPlain},
                                                                      {"kit", DeliverThroughKit}};
    for (const auto& [road, deliverBy] : roads)
        for (const QByteArray& atQuit : {QByteArray("250 queued\r\n221 bye\r\n"),
                                         QByteArray("550 5.7.1 refused late\r\n221 bye\r\n"), QByteArray("")}) {
            SCOPED_TRACE(road + (" " + atQuit.left(3).toStdString()));
            ScriptedLineServer peer;
            peer.replies = {{"EHLO", "250-peer\r\n250 ok\r\n"}, {"MAIL", "250 ok\r\n"}, {"RCPT", "250 ok\r\n"},
                            {"DATA", "354 go\r\n"}};
            peer.dataReply = "";
            peer.custom = [&](const QString& line) {
                return line.startsWith(QLatin1String("QUIT"), Qt::CaseInsensitive) ? atQuit : QByteArray();
            };
            s.SMTP_Delivery_Port = peer.port();
            MailSettingsStore::Publish(s);
            MailState().DeliveryThreads.SetValue(1);
            deliverBy(drop(kMail));
            EXPECT_EQ(peer.connections, 1);
            EXPECT_EQ(peer.dataBlocks.size(), 1);
            const QStringList left = out();
            if (atQuit.startsWith("250")) {
                EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
            } else if (atQuit.isEmpty()) {
                EXPECT_EQ(left, QStringList{"7001.rtr"});
            } else {
                // The sender's notice, and the mail itself gone.
                ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
                EXPECT_FALSE(left.first().startsWith(QLatin1String("7001."))) << left.first().toStdString();
                const QByteArray n = readFile(s.MailOutDir() + left.first());
                const qsizetype at = n.indexOf("\r\nDiagnostic-Code: smtp; ");
                ASSERT_GE(at, 0) << n.constData();
                EXPECT_TRUE(n.mid(at + 2, n.indexOf("\r\n", at + 2) - at - 2).endsWith("550 5.7.1 refused late"))
                    << n.constData();
            }
            for (const QString& f : left)
                QFile::remove(s.MailOutDir() + f);
        }
    SetReplyTimeoutMs(0);
}

// A stop that comes while the relay holds its answer to the end of data
// waits for that answer on either road, as a connector does: a 250 then is
// the mail delivered (sent once, the file gone); from a relay that never
// answers, the stop's bound (CloseHeld) takes the line and the file stays
// for the next start.
TEST_F(DeliveryTest, AStopWaitsForTheAnswerToAnEndOfDataThatIsOut)
{
    const std::pair<const char*, void (*)(const QString&)> roads[] = {{"plain", DeliverPlain},
                                                                      {"kit", DeliverThroughKit}};
    for (const auto& [road, deliverBy] : roads)
        for (const bool answered : {true, false}) {
            SCOPED_TRACE(road + std::string(answered ? " answered" : " never answered"));
            ScriptedLineServer peer;
            peer.replies = {{"EHLO", "250-peer\r\n250 ok\r\n"}, {"MAIL", "250 ok\r\n"}, {"RCPT", "250 ok\r\n"},
                            {"DATA", "354 go\r\n"}, {"QUIT", "221 bye\r\n"}};
            peer.dataReply = "";
            // The stop comes once the end of data is in, the relay's answer
            // (or the stop's bound) a moment after it.
            peer.dataEnded = [&peer, answered] {
                QTimer::singleShot(0, [&peer, answered] {
                    MailState().StopDelivery = true;
                    MailState().Lines.CloseAll();
                    QTimer::singleShot(300, [&peer, answered] {
                        if (answered)
                            peer.push("250 queued\r\n");
                        else
                            MailState().Lines.CloseHeld();
                    });
                });
            };
            s.SMTP_Delivery_Port = peer.port();
            MailSettingsStore::Publish(s);
            MailState().DeliveryThreads.SetValue(1);
            MailState().Lines.Open();
            MailState().StopDelivery = false;
            deliverBy(drop(kMail));
            MailState().StopDelivery = false;
            MailState().Lines.Open();
            EXPECT_EQ(peer.connections, 1);
            EXPECT_EQ(peer.dataBlocks.size(), 1);
            const QStringList left = out();
            if (answered)
                EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
            else
                EXPECT_EQ(left, QStringList{"7001.rtr"});
            for (const QString& f : left)
                QFile::remove(s.MailOutDir() + f);
        }
}

TEST_F(DeliveryTest, ABodyLineLongerThanARelayTakesArrivesWholeAtARealRelay)
{
    // aiosmtpd refuses a line past 998 octets, as relays do: a notice that
    // carries a long page would be lost with it. Bodies that fit, and a body
    // already encoded, go as written.
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    QTemporaryDir spool;
    PythonPeer relay;
    ASSERT_TRUE(relay.start("smtp/smtp_recorder.py", {"--spool", spool.path()}));
    s.SMTP_Delivery_Port = relay.port;
    const QByteArray head = "X-TSTo: <bob@127.0.0.1>\r\nFrom: <alice@example.test>\r\nTo: <bob@127.0.0.1>\r\n"
                            "X-TSSender: alice@example.test\r\nSubject: page\r\n";
    QByteArray page;
    for (int i = 0; page.size() < 1200; ++i)
        page += "word" + QByteArray::number(i) + (i % 7 ? " " : "");
    const QByteArray fits(998, 'f');
    struct Case {
        const char* what;
        QByteArray mail;
        QString body;             // as a mail reader shows it
        const char* encoding;     // the header's transfer encoding
    } cases[] = {
        {"a page of 1,200 characters on one line", head + "\r\n" + page + "\r\nend\r\n",
         QString::fromLatin1(page + "\r\nend\r\n"), "quoted-printable"},
        {"a declared 7bit body, trailing blank", head + "MIME-Version: 1.0\r\nContent-Transfer-Encoding:\r\n 7bit\r\n\r\n" +
         page + " \r\n", QString::fromLatin1(page + " \r\n"), "quoted-printable"},
        {"a line of 998 octets", head + "\r\n" + fits + "\r\n", QString::fromLatin1(fits + "\r\n"), ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        deliver(drop(c.mail, QString::number(7100 + n)));
        EXPECT_TRUE(out().isEmpty()) << out().join(' ').toStdString();
        const QString file = spool.path() + QStringLiteral("/%1.json").arg(++n, 4, 10, QLatin1Char('0'));
        const QJsonObject mail = QJsonDocument::fromJson(readFile(file)).object();
        ASSERT_FALSE(mail.isEmpty()) << "nothing arrived";
        const QJsonObject shown = mail["decoded"].toObject();
        EXPECT_EQ(shown["body"].toString().toStdString(), c.body.toStdString());
        EXPECT_EQ(shown["transfer_encoding"].toString(), QLatin1String(c.encoding));
        EXPECT_EQ(mail["data"].toString().count(QStringLiteral("Content-Transfer-Encoding")), c.encoding[0] ? 1 : 0);
        for (const QString& line : mail["data"].toString().split(QStringLiteral("\r\n")))
            EXPECT_LE(line.size(), 998);
    }

    // A body in parts keeps its own encoding: the relay's refusal is the
    // mail's own.
    const QByteArray parts = head + "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\n" + page + "\r\n--b--\r\n";
    deliver(drop(parts, QStringLiteral("7200")));
    EXPECT_FALSE(QFile::exists(spool.path() + QStringLiteral("/%1.json").arg(n + 1, 4, 10, QLatin1Char('0'))));
}

TEST_F(DeliveryTest, FirstHost550FailsAtOnceWithANoticeSentFromTheEmptySender)
{
    ScriptedLineServer peer;
    peer.replies = {{"EHLO", "250 ok\r\n"}, {"MAIL", "250 ok\r\n"}, {"RCPT", "550 5.1.1 no such user\r\n"},
                    {"QUIT", "221 bye\r\n"}};
    s.SMTP_Delivery_Port = peer.port();
    s.postmaster = QStringLiteral("pm@example.test");
    deliver(drop(kMail));
    const QStringList notices = out();
    ASSERT_EQ(notices.size(), 2) << notices.join(' ').toStdString();  // the sender's and the postmaster's
    const QByteArray n = readFile(s.MailOutDir() + notices.first());
    EXPECT_TRUE(n.contains("\r\nFrom: <>\r\n"));
    EXPECT_TRUE(n.contains("\r\nSubject: Undeliverable Mail\r\n"));
    EXPECT_TRUE(n.contains("\r\nDiagnostic-Code: smtp; 550 5.1.1 no such user\r\n")) << n.constData();
    EXPECT_TRUE(n.contains("The following address had permanent fatal errors: bob@127.0.0.1"));

    // The notice goes out with an empty MAIL FROM; its own failure gives the
    // postmaster a notice, the postmaster's own failed notice gives none.
    for (const QString& f : notices)
        QFile::rename(s.MailOutDir() + f, s.MailOutDir() + f.chopped(4) + QStringLiteral(".pro"));
    const QStringList pros = out();
    s.postmaster = QStringLiteral("pm@127.0.0.1");
    for (const QString& f : pros) {
        const QByteArray text = readFile(s.MailOutDir() + f);
        QFile::remove(s.MailOutDir() + f);
        QByteArray toPeer = text;
        toPeer.replace("X-TSTo: pm@example.test", "X-TSTo: pm@127.0.0.1").replace("X-TSTo: alice@example.test",
                                                                                  "X-TSTo: alice@127.0.0.1");
        deliver(drop(toPeer, f.chopped(4)));
    }
    EXPECT_TRUE(peer.lines.contains(QStringLiteral("Mail From:<>")));
    EXPECT_EQ(out().size(), 1) << out().join(' ').toStdString();  // only about the sender's notice
    EXPECT_TRUE(readFile(s.MailOutDir() + out().value(0)).contains("X-TSTo: pm@127.0.0.1"));
}

TEST_F(DeliveryTest, SecondHost550AndAPeerDownWaitForARetry)
{
    ScriptedLineServer peer;
    peer.replies = {{"EHLO", "250 ok\r\n"}, {"MAIL", "250 ok\r\n"}, {"RCPT", "550 no\r\n"}, {"QUIT", "221 bye\r\n"}};
    s.SMTP_Delivery_Port = peer.port();
    mx = {QStringLiteral("5 127.0.0.2"), QStringLiteral("10 127.0.0.1")};  // nothing listens on .2
    deliver(drop("X-TSTo: <bob@ext.test>\r\nFrom: alice@example.test\r\n\r\nbody\r\n"));
    EXPECT_EQ(out(), QStringList{"7001.rtr"});
    EXPECT_EQ(peer.connections, 1);

    mx.clear();
    s.SMTP_Delivery_Port = 1;  // nobody
    QFile::rename(s.MailOutDir() + QStringLiteral("7001.rtr"), s.MailOutDir() + QStringLiteral("7001.pro"));
    deliver(QStringLiteral("7001.pro"));
    EXPECT_EQ(out(), QStringList{"7001.rtr"});

    // An old file gets its one warning, and is marked so.
    const QString f = s.MailOutDir() + QStringLiteral("7001.rtr");
    QFile::rename(f, s.MailOutDir() + QStringLiteral("7001.pro"));
    SetClock([] { return QDateTime::currentDateTime().addSecs(2 * 3600); });
    deliver(QStringLiteral("7001.pro"));
    SetClock(nullptr);
    const QStringList files = out();
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    EXPECT_TRUE(readFile(f).contains("X-TSWarning: True\r\n"));
}

TEST_F(DeliveryTest, ClaimPassRenamesNewFilesAndRetriesOncePerTenMinutes)
{
    s.SMTP_Delivery_Port = 25;
    writeFile(s.MailOutDir() + QStringLiteral("1.msg"), "x");
    writeFile(s.MailOutDir() + QStringLiteral("2.rtr"), "x");
    writeFile(s.MailOutDir() + QStringLiteral("3.tmp"), "x");
    DeliveryQueue q;
    q.SMTPQueue(s, QDateTime(QDate(2026, 12, 19), QTime(8, 11)));
    EXPECT_EQ(q.Pending(), (QStringList{"1.pro", "2.pro"}));
    writeFile(s.MailOutDir() + QStringLiteral("4.rtr"), "x");
    q.SMTPQueue(s, QDateTime(QDate(2026, 12, 19), QTime(8, 19)));
    EXPECT_EQ(q.Pending().size(), 2);  // the same block: no retry scan
    q.SMTPQueue(s, QDateTime(QDate(2026, 12, 19), QTime(8, 20)));
    EXPECT_EQ(q.Pending().size(), 3);
    s.SMTP_Delivery_Port = 0;
    writeFile(s.MailOutDir() + QStringLiteral("5.msg"), "x");
    q.SMTPQueue(s, QDateTime(QDate(2026, 12, 19), QTime(8, 20)));
    EXPECT_FALSE(QFile::exists(s.MailOutDir() + QStringLiteral("5.msg")));
    EXPECT_TRUE(QFile::exists(s.MailOutDir() + QStringLiteral("3.tmp")));
}

TEST_F(DeliveryTest, StartTlsWithARefreshedOAuthTokenKeepsEverySecretOut)
{
    if (!OAuthMailScene::available())
        GTEST_SKIP() << "TLS, aiosmtpd, dkim or openssl missing";
    const QString dir = path(QStringLiteral("scene/"));
    FixtureModes::Folder(dir);
    OAuthMailScene scene;
    ASSERT_TRUE(scene.start(dir, dir + QStringLiteral("dkim.key")));
    s.relay_mail = true;
    s.smtp_relay = QStringLiteral("127.0.0.1");
    s.SMTP_Delivery_Port = scene.smtp.port;
    s.SMTP_Delivery_Force_StartTls = true;
    s.SMTP_Delivery_Username = QStringLiteral("svc");
    s.SMTP_Delivery_Auth_Token = QStringLiteral("TOKOLD1");
    s.SMTP_Delivery_Auth_Refresh_Token = QStringLiteral("RT1");
    s.SMTP_Delivery_Auth_Client_Id = QStringLiteral("client");
    s.SMTP_Delivery_Auth_Client_Secret = QStringLiteral("csecret");
    s.SMTP_Delivery_Auth_Token_Endpoint = QStringLiteral("https://127.0.0.1:%1/token").arg(scene.token.port);
    s.TLS_CA_File = scene.caFile();
    MailSettingsStore::Publish(s);
    const auto deliverByKit = [&](const QString& name) {
        MailState().DeliveryThreads.SetValue(1);
        DeliverThroughKit(drop("X-TSTo: <bob@ext.test>\r\nFrom: Alice <alice@example.test>\r\nTo: bob@ext.test\r\n"
                               "Subject: hi\r\n\r\nover TLS\r\n",
                               name));
    };
    deliverByKit(QStringLiteral("8001"));
    EXPECT_TRUE(out().isEmpty()) << out().join(' ').toStdString();
    ASSERT_EQ(scene.mails().size(), 1);
    const QByteArray mail = readFile(scene.mails().first());
    EXPECT_TRUE(mail.contains("over TLS"));
    EXPECT_TRUE(mail.contains("\"rcpt_tos\": [\"bob@ext.test\"]")) << mail.constData();
    EXPECT_EQ(mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("SMTP_Delivery_Auth_Token")),
              QStringLiteral("TOKNEW2"));
    EXPECT_EQ(mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("SMTP_Delivery_Auth_Refresh_Token")),
              QStringLiteral("RT2"));
    // A second file goes out on the new token at once: one refresh in all.
    deliverByKit(QStringLiteral("8002"));
    EXPECT_EQ(scene.mails().size(), 2);
    EXPECT_EQ(readFile(scene.tokenCountFile()).trimmed(), QByteArray("1"));

    QString logs;
    while (TLog* l = ServerLog::PendingLogs().TakeFirst()) {
        logs += l->Messages.join(QLatin1Char('\n')) + QLatin1Char('\n');
        delete l;
    }
    for (const char* line : {"> Using port", " and STARTTLS", "> Using OAuth authentication",
                             "> Authentication failed - attempting to refresh OAuth token",
                             "> OAuth token refresh successful", "> Message Sent to <bob@ext.test>"})
        EXPECT_TRUE(logs.contains(QLatin1String(line))) << line << "\n" << logs.toStdString();
    for (const QString& secret : OAuthMailScene::secrets()) {
        EXPECT_FALSE(logs.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(mail.contains(secret.toLatin1())) << secret.toStdString();
    }
    EXPECT_FALSE(logs.contains(QString::fromLatin1(QByteArray("auth=Bearer TOKNEW2").toBase64().left(12))));
}
