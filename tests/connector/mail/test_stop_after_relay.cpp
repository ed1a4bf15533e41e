// The connector program stopped by SIGTERM (what run.sh's Ctrl-C sends) just
// after its relay (aiosmtpd) answered 250 to a page, while another program
// holds the database (SQLite's write lock, a PostgreSQL table lock on the
// queue): the outcome cannot be written, so the stop keeps it for the next
// start without sitting out the outcome's minute, and the row keeps its
// claim. Started again once the lock has gone, the connector writes the kept
// outcome before it claims anything: the relay has the page once. The same
// holds for a stop whose cut-off lands while the relay holds its answer to
// QUIT: its 250 was the outcome, on the plain road and on the mail kit's
// (STARTTLS, TLS from the first byte on 465).
#include "connector/ConnectorProgram.h"
#include "support/OwnNetwork.h"
#include "support/PythonPeer.h"
#include "support/TestPki.h"
#include "support/TestSignal.h"

#include <QDir>
#include <QSslSocket>
#include <QTemporaryDir>

#include <csignal>

namespace {

class StopAfterRelay : public ConnectorProgram {
protected:
    void SetUp() override
    {
        ConnectorProgram::SetUp();
        if (HasFatalFailure())
            return;
        db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                    "(0, 'global', 'InternetDomain = example.test', '', '')");
    }
    static int spooled(const QString& folder)
    {
        return int(QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files).size());
    }
    QString kept() const { return dbDir() + QStringLiteral("zlconnector1.outcomes"); }
    // One page for alice through the relay on port, to connector 1 alone; its
    // row. carrierSettings: the carrier's template (the mail kit's road).
    int queuePage(quint16 port, const QString& carrierSettings = QString())
    {
        db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"relay_mail\", "
                    "\"relay_server\", \"phone_number\", \"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\") "
                    "VALUES ('mailrelay', 'eml', ?, TRUE, '127.0.0.1', '', 0, 0, 0, 0)",
                    -1, {QString::number(port)});
        if (!carrierSettings.isEmpty())
            db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                        "(30, 'mailrelay', ?, '', '')",
                        -1, {carrierSettings});
        db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"emailto\", \"carrier\") VALUES "
                    "('alice', 'Alice A', 'alice@example.test', 'mailrelay')");
        db->Execute("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"scheduled\", \"sent\", "
                    "\"lock\", \"dialer\", \"last_try\", \"priority\", \"station\", \"original_recipient\", "
                    "\"last_recipient\") VALUES ('alice', 'ops', 'Server down', 'mailrelay', TRUE, FALSE, FALSE, 0, "
                    "'2000-01-01 00:00:00', 100, 1, 'alice', 'alice')");
        setDialer(1, true, true, "mailrelay");
        return value("SELECT MAX(\"message_id\") FROM \"messages\"").toInt();
    }
    // Connector 1 started again: it writes what it kept before it claims
    // anything, and the relay has the page once.
    void nextStartWritesTheKeptOutcome(int id, const QString& spoolFolder)
    {
        QProcess* next = startShipped(1);
        ASSERT_TRUE(waitFor([&] { return flag(id, "sent") && !QFile::exists(kept()); }, 30000))
            << log("ZLConnector1.log").toStdString();
        db->Execute("UPDATE \"dialers\" SET \"run\" = FALSE WHERE \"num\" = 1");
        ASSERT_TRUE(finished(next, 60000)) << log("ZLConnector1.log").toStdString();
        EXPECT_EQ(spooled(spoolFolder), 1);
        EXPECT_FALSE(flag(id, "error"));
        EXPECT_FALSE(flag(id, "lock"));
        EXPECT_TRUE(log("ZLConnector1.log").contains(QStringLiteral("Kept outcome of message %1 written").arg(id)))
            << log("ZLConnector1.log").toStdString();
        // Its line is whole: the text that went out, as a line written at
        // once shows it.
        EXPECT_TRUE(log("ZLConnector1.log").contains(QStringLiteral(" Sent Msg: Subject: ")))
            << log("ZLConnector1.log").toStdString();
    }
};
ZL_DB_ENGINES(StopAfterRelay);

TEST_P(StopAfterRelay, TheRelayHasThePageOnceWhenTheStopCameBeforeItsOutcome)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    QTemporaryDir spool;
    const QString dataBegun = path("data-begun");
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py",
                           {"--spool", spool.path(), "--hold", "2", "--hold-mark", dataBegun}));
    const int id = queuePage(smtp.port);

    QProcess* first = startShipped(1);
    // The relay holds the page's DATA: the lock is taken before its 250.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(dataBegun); }, 30000)) << log("ZLConnector1.log").toStdString();
    ASSERT_NO_FATAL_FAILURE(hold());
    ASSERT_TRUE(waitFor([&] { return spooled(spool.path()) == 1; }, 20000)) << log("ZLConnector1.log").toStdString();
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(TestSignal::Send(*first, SIGTERM));
    ASSERT_TRUE(finished(first, 90000)) << log("ZLConnector1.log").toStdString();
    // One held attempt, not a frame of repeats, its minute nor the stop
    // timer's 21 s.
    EXPECT_LT(took.elapsed(), 12000) << log("ZLConnector1.log").toStdString();
    EXPECT_TRUE(log("ZLConnector1.log")
                    .contains(QStringLiteral("outcome of message %1 kept until it can be written").arg(id)))
        << log("ZLConnector1.log").toStdString();
    EXPECT_TRUE(QFile::exists(kept()));
    ASSERT_NO_FATAL_FAILURE(release());
    // The row keeps its claim: nobody else is offered it meanwhile.
    EXPECT_FALSE(flag(id, "sent"));
    EXPECT_TRUE(flag(id, "lock"));
    EXPECT_EQ(msg(id, "dialer"), "1");

    ASSERT_NO_FATAL_FAILURE(nextStartWritesTheKeptOutcome(id, spool.path()));
}

// The relay answers DATA late and then holds its reply to QUIT: the stop's
// cut-off, counted from a stop that came while the page's DATA was on the
// wire, lands in the wait for the goodbye. The relay's 250 was the outcome:
// the closing keeps it rather than giving the row back for another send.
TEST_P(StopAfterRelay, TheRelayHasThePageOnceWhenTheStopsCutOffCameInItsQuit)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    QTemporaryDir spool;
    const QString dataBegun = path("data-begun"), quitBegun = path("quit-begun");
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", spool.path(), "--hold", "15", "--hold-mark", dataBegun,
                                                     "--quit-hold", "60", "--quit-mark", quitBegun}));
    const int id = queuePage(smtp.port);
    QProcess* first = startShipped(1);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(dataBegun); }, 30000)) << log("ZLConnector1.log").toStdString();
    ASSERT_TRUE(TestSignal::Send(*first, SIGTERM));
    ASSERT_TRUE(finished(first, 90000)) << log("ZLConnector1.log").toStdString();
    // The cut-off came while the goodbye was unanswered.
    ASSERT_TRUE(QFile::exists(quitBegun)) << log("ZLConnector1.log").toStdString();
    EXPECT_EQ(spooled(spool.path()), 1);
    EXPECT_TRUE(QFile::exists(kept())) << log("ZLConnector1.log").toStdString();
    EXPECT_FALSE(flag(id, "sent"));
    EXPECT_TRUE(flag(id, "lock"));
    ASSERT_NO_FATAL_FAILURE(nextStartWritesTheKeptOutcome(id, spool.path()));
}

// The mail kit's road (TLS): the relay answers the page's DATA late and then
// holds its reply to QUIT, so that the stop's cut-off lands in the kit's wait
// for the goodbye (5 s, then 2 s for the close). The relay's 250 is in hand
// from the moment it came: the closing keeps it, and the next start writes
// it rather than sending the page again. STARTTLS (forced by the carrier's
// template) and TLS from the first byte on 465.
TEST_P(StopAfterRelay, TheRelayHasThePageOnceWhenTheStopsCutOffCameInTheKitsQuit)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd") || !QSslSocket::supportsSsl() || !TestPki::available())
        GTEST_SKIP() << "python3-aiosmtpd, TLS or openssl missing";
    // Port 465 is fixed: another program of this machine may hold it there.
    const OwnNetwork net;
    if (!net.Entered())
        GTEST_SKIP() << net.Reason();
    ASSERT_TRUE(TestPki::makeServerCertificate(path("")));
    struct Road {
        const char* name;
        const char* tls;     // the relay's --tls
        quint16 port;        // 0: one the peer picks
        const char* settings;
        const char* modeLine;
    };
    const Road roads[] = {
        {"STARTTLS", "starttls", 0, "SMTPForceStartTls = True", "Sending via SMTP use STARTTLS on port "},
        {"SMTPS", "implicit", 465, "", "Sending via SMTP using SSL/TLS on port 465"},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        db->Execute("DELETE FROM \"messages\"");
        db->Execute("DELETE FROM \"users\"");
        db->Execute("DELETE FROM \"carriers\"");
        db->Execute("DELETE FROM \"templates\" WHERE \"type\" = 30");
        QFile::remove(path("Logs/ZLConnector1.log"));
        QTemporaryDir spool;
        const QString dataBegun = path(QStringLiteral("data-begun-") + QLatin1String(r.tls));
        const QString quitBegun = path(QStringLiteral("quit-begun-") + QLatin1String(r.tls));
        PythonPeer smtp;
        ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py",
                               {"--spool", spool.path(), "--tls", r.tls, "--cert", path("srv.pem"), "--key",
                                path("srv.key"), "--hold", "18", "--hold-mark", dataBegun, "--quit-hold", "60",
                                "--quit-mark", quitBegun},
                               r.port));
        const int id = queuePage(smtp.port, QLatin1String(r.settings));
        QProcess* first = startShipped(1);
        ASSERT_TRUE(waitFor([&] { return QFile::exists(dataBegun); }, 30000)) << log("ZLConnector1.log").toStdString();
        ASSERT_TRUE(TestSignal::Send(*first, SIGTERM));
        ASSERT_TRUE(finished(first, 90000)) << log("ZLConnector1.log").toStdString();
        EXPECT_TRUE(log("ZLConnector1.log").contains(QLatin1String(r.modeLine))) << log("ZLConnector1.log").toStdString();
        // The cut-off came while the goodbye was unanswered.
        ASSERT_TRUE(QFile::exists(quitBegun)) << log("ZLConnector1.log").toStdString();
        EXPECT_EQ(spooled(spool.path()), 1);
        EXPECT_TRUE(QFile::exists(kept())) << log("ZLConnector1.log").toStdString();
        EXPECT_FALSE(flag(id, "sent"));
        EXPECT_TRUE(flag(id, "lock"));
        ASSERT_NO_FATAL_FAILURE(nextStartWritesTheKeptOutcome(id, spool.path()));
    }
}

}  // namespace
