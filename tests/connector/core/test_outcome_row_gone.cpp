// An outcome written at once whose row was deleted while its page was on
// its way, on both engines: the row is updated nowhere (none comes back),
// and the rest of the outcome follows all the same: its SUCCESSFUL line, its
// success notice, its drop file moved to good/, the carrier's count reset.
#include "connector/DialFormDb.h"
#include "support/ScriptedLineServer.h"

#include "connector/mail/MailDelivery.h"

#include <QFileInfo>

namespace {

class OutcomeRowGone : public DialFormDb {
protected:
    void SetUp() override
    {
        DialFormDb::SetUp();
        if (HasFatalFailure())
            return;
        MailDelivery::RegisterProtocols();
        // The relay is served in process: the dialogue's waits run it.
        ctx().pauseHook = [](double) { spinEvents(3); };
        form->DnsServer1 = QStringLiteral("0.0.0.0");
        form->DnsServer2 = QStringLiteral("0.0.0.0");
        db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"emailto\", \"id\") VALUES "
                    "('alice', 'Alice A', 'alice@example.test', '5551234')");
        db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                    "(0, 'global', 'InternetDomain = example.test', '', '')");
    }
};
ZL_DB_ENGINES(OutcomeRowGone);

TEST_P(OutcomeRowGone, ARowDeletedWhileItsPageIsSentStillHasItsLinesNoticeAndFile)
{
    ScriptedLineServer relay;
    relay.replies["EHLO"] = "250 scripted\r\n";
    relay.replies["MAIL"] = "250 ok\r\n";
    relay.replies["RCPT"] = "250 ok\r\n";
    relay.replies["RSET"] = "250 ok\r\n";
    relay.replies["DATA"] = "354 go ahead\r\n";
    relay.replies["QUIT"] = "221 bye\r\n<close>";
    db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"relay_mail\", "
                "\"relay_server\", \"message_limit\", \"max_pin_length\", \"maxchars\", \"phone_number\", \"retries\") "
                "VALUES ('Kmail', 'eml', ?, TRUE, '127.0.0.1', 0, 0, 0, '', 2)",
                -1, {QString::number(relay.port())});
    writeFile(path("ascii/process/s.asc"), "page text\r\n");
    db->Execute("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"scheduled\", \"sent\", "
                "\"lock\", \"dialer\", \"last_try\", \"station\", \"retries\", \"ascii_file\") VALUES ('alice', 'bob', "
                "'page text', 'Kmail', TRUE, FALSE, FALSE, 0, '2000-01-01 00:00:00', 1, 0, 's.asc')");
    const int id = value("SELECT MAX(\"message_id\") FROM \"messages\"").toInt();
    // An operator deletes the row from the queue while the relay takes it.
    relay.custom = [&](const QString& line) {
        if (line.startsWith(QLatin1String("DATA"), Qt::CaseInsensitive))
            db->Execute(QStringLiteral("DELETE FROM \"messages\" WHERE \"message_id\" = ?"), -1, {id});
        return QByteArray();
    };
    sendPass(QStringLiteral("Kmail"));

    ASSERT_EQ(relay.dataBlocks.size(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"message_id\" = %1").arg(id)).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'Kmail'")).toInt(), 0);
    EXPECT_TRUE(messageLog().contains(QStringLiteral("SUCCESSFUL Stn:1 To:alice Frm:bob File:s.asc DB Msg:")))
        << messageLog().toStdString();
    const QStringList sent = notices();
    ASSERT_EQ(sent.size(), 1) << sent.join('\n').toStdString();
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("success:"))) << sent[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(path("ascii/good/s.asc")));
    EXPECT_FALSE(QFileInfo::exists(path("ascii/process/s.asc")));
    EXPECT_FALSE(QFileInfo::exists(path("ascii/bad/s.asc")));
    EXPECT_FALSE(ownLog().contains(QStringLiteral("matches no row"))) << ownLog().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dbDir() + QStringLiteral("zlconnector3.outcomes")));
}

}  // namespace
