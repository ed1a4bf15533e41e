// The connector program on one delivery: a relay refuses a page for good
// (550) while the bad-message folder cannot be written (immutable, so that
// not even root may create a file in it). The connector's supervision tick
// runs in every pause of the handler and sets its counters to 0, yet the
// file block is retried on its own count: the handler's warning at call 11
// names the delivery's procedure, and once the folder can be written again
// the record appears and the row stays failed.
#include "connector/ConnectorProgram.h"
#include "support/Chattr.h"
#include "support/ScriptedLineServer.h"

#include <QDir>

namespace {

class BadMessageProgram : public ConnectorProgram {
protected:
    void SetUp() override
    {
        ConnectorProgram::SetUp();
        if (HasFatalFailure())
            return;
        db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                    "(0, 'global', 'InternetDomain = example.test', '', '')");
    }
    QStringList records() const
    {
        return QDir(path(QStringLiteral("Logs/badmsg"))).entryList({QStringLiteral("*.eng")}, QDir::Files);
    }
};
ZL_DB_ENGINES(BadMessageProgram);

TEST_P(BadMessageProgram, TheRetriedRecordWarnsNamingTheDeliveryAndIsWrittenOnceItCanBe)
{
    auto immutable = std::make_unique<ImmutableFile>(path(QStringLiteral("Logs/badmsg")));
    if (!immutable->set())
        GTEST_SKIP() << "no chattr on this file system";
    ScriptedLineServer relay;
    relay.replies["EHLO"] = "250 scripted\r\n";
    relay.replies["RSET"] = "250 ok\r\n";
    relay.replies["MAIL"] = "250 ok\r\n";
    relay.replies["RCPT"] = "550 no such user\r\n";
    relay.replies["QUIT"] = "221 bye\r\n<close>";
    db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"relay_mail\", "
                "\"relay_server\", \"phone_number\", \"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\") "
                "VALUES ('mailrelay', 'eml', ?, TRUE, '127.0.0.1', '', 0, 0, 0, 0)",
                -1, {QString::number(relay.port())});
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"emailto\", \"carrier\") VALUES "
                "('alice', 'Alice A', 'alice@example.test', 'mailrelay')");
    db->Execute("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"scheduled\", \"sent\", "
                "\"lock\", \"dialer\", \"last_try\", \"priority\", \"station\", \"original_recipient\", "
                "\"last_recipient\", \"ascii_file\") VALUES ('alice', 'ops', 'Server down', 'mailrelay', TRUE, FALSE, "
                "FALSE, 0, '2000-01-01 00:00:00', 100, 1, 'alice', 'alice', '')");
    const int id = value("SELECT MAX(\"message_id\") FROM \"messages\"").toInt();
    setDialer(1, true, true, "mailrelay");
    QProcess* connector = startShipped(1);
    const QString warning =
        QStringLiteral("Warning. Unable to access file/directory: Procedure: SendSMTP. Retrying...");
    // Eleven calls of one to two seconds each.
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector1.log").contains(warning); }, 60000))
        << log("ZLConnector1.log").toStdString();
    EXPECT_TRUE(flag(id, "sent"));
    EXPECT_TRUE(flag(id, "error"));
    EXPECT_TRUE(records().isEmpty());
    immutable.reset();
    EXPECT_TRUE(waitFor([&] { return records().size() == 1; }, 10000)) << log("ZLConnector1.log").toStdString();
    db->Execute("UPDATE \"dialers\" SET \"run\" = FALSE WHERE \"num\" = 1");
    ASSERT_TRUE(waitFor([&] { return connector->state() == QProcess::NotRunning; }, 60000));
    const QString own = log("ZLConnector1.log");
    EXPECT_EQ(own.count(warning), 1) << own.toStdString();
    EXPECT_FALSE(own.contains(QStringLiteral("Procedure: Complete")));
    EXPECT_FALSE(own.contains(QStringLiteral("Program Halted")));
}

}  // namespace
