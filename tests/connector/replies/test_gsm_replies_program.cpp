// The shipped connector's reply poll against gsmsim on both engines: over
// the serial port an SMS put into the modem becomes one station-7 row for
// the reply recipient and is deleted by its index; a listing with a forged
// header line in a text and an SMS past the 16,000-character read gives the
// right rows, no command from the forged index, no delete-all, and leaves
// the cut SMS in the modem; a filter program re-addresses the first reply
// only. Over TCP (telnet, a login) the same reading ends with the close.
#include "connector/gsm/GsmProgram.h"

#include <QFile>
#include <QSet>

namespace {

class GsmRepliesProgram : public GsmProgram {
protected:
    void SetUp() override
    {
        GsmProgram::SetUp();
        if (HasFatalFailure())
            return;
        db->Execute(QStringLiteral("UPDATE \"settings\" SET \"dialers_reply_poll\" = 1"));
        addRecipient("ops", "+15550001");
    }
    void replies(int n, const QString& carrier)
    {
        db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"gsm_replies\" = TRUE, \"reply_recipient\" = 'desk', "
                                   "\"reply_carrier\" = ? WHERE \"num\" = ?"),
                    -1, {carrier, n});
    }
    void putSms(const QString& name, const QString& sender, const QString& text)
    {
        writeFile(path("inbox/" + name + ".tmp"), (sender + "\n" + text).toUtf8());
        QFile::rename(path("inbox/" + name + ".tmp"), path("inbox/" + name + ".sms"));
    }
    int replyRows() { return value("SELECT COUNT(*) FROM \"messages\" WHERE \"station\" = 7").toInt(); }
    QStringList rows()
    {
        QStringList out;
        auto rs = db->OpenRecordset(QStringLiteral("SELECT \"user\", \"frm\", \"message\", \"creator_name\", "
                                                   "\"priority\", \"carrier\" FROM \"messages\" WHERE \"station\" = 7 "
                                                   "ORDER BY \"message_id\""));
        for (; !rs->Eof(); rs->MoveNext())
            out << rs->Fields(0).toText() + "|" + rs->Fields(1).toText() + "|" + rs->Fields(2).toText().left(40) + "|" +
                       rs->Fields(3).toText() + "|" + rs->Fields(4).toText() + "|" + rs->Fields(5).toText();
        return out;
    }
};
ZL_DB_ENGINES(GsmRepliesProgram);

TEST_P(GsmRepliesProgram, SerialReplyBecomesARowAndIsDeleted)
{
    ASSERT_TRUE(startSerialSim(5, {"--cmgf", "1"}));
    addGsmCarrier("GSM1", "gsm", "9600,n,8,1", "");
    dedicate(3, "GSM1", 5);
    replies(3, "GSM1");
    startConnector(3);
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector3.log").contains("No messages"); }, 30000))
        << log("ZLConnector3.log").toStdString();
    putSms("a", "+15557777", "On my way");
    ASSERT_TRUE(waitFor([&] { return replyRows() == 1; }, 30000)) << log("ZLConnector3.log").toStdString();
    EXPECT_EQ(rows(), QStringList{"desk|+15557777|On my way|GsmReply|0|GSM1"});
    ASSERT_TRUE(waitFor([&] { return simJournal().contains("cmd AT+CMGD=1"); }, 20000)) << simJournal().join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector3.log").contains("Message retrieved: +15557777"); }, 10000));
    const QString l = log("ZLConnector3.log");
    EXPECT_TRUE(l.contains("Start stored message check"));
    EXPECT_TRUE(l.contains("Message retrieved: +15557777 On my way"));
}

// A modem that refuses both standard forms: the connector learns the
// WSCL text mode and the MMMGS submission, saves both, and the reply poll
// then deletes with the form the modem knows.
TEST_P(GsmRepliesProgram, FallbackFormsAreLearnedAndRepliesDeletedByMmmgd)
{
    ASSERT_TRUE(startSerialSim(5, {"--refuse", "CMGF,CMGS", "--support", "WSCL,MMMGS,MMMGD"}));
    addGsmCarrier("GSM1", "gsm", "9600,n,8,1", "");
    dedicate(3, "GSM1", 5, "(auto)");
    const int a = addMessage("GSM1", "by the other form");
    startConnector(3);
    ASSERT_TRUE(waitFor([&] { return flag(a, "sent"); }, 60000)) << log("ZLConnector3.log").toStdString();
    EXPECT_FALSE(flag(a, "error"));
    const QStringList c = simCommands();
    EXPECT_TRUE(c.contains("cmd AT+WSCL=1,2")) << c.join('\n').toStdString();
    EXPECT_TRUE(c.contains("cmd AT+MMMGS=\"+15550001\"")) << c.join('\n').toStdString();
    EXPECT_TRUE(c.contains("text by the other form"));
    const QString tpl = value("SELECT \"settings\" FROM \"templates\" WHERE \"type\" = 20 AND \"name\" = '3'");
    for (const char* line : {"GSMUseWscl = True", "GSMUseMmmg = True", "GSMUseCmgf = False"})
        EXPECT_TRUE(tpl.contains(QLatin1String(line))) << line << " in " << tpl.toStdString();
    replies(3, "GSM1");
    putSms("a", "+15557777", "Seen");
    ASSERT_TRUE(waitFor([&] { return replyRows() == 1; }, 30000)) << log("ZLConnector3.log").toStdString();
    EXPECT_EQ(rows(), QStringList{"desk|+15557777|Seen|GsmReply|0|GSM1"});
    ASSERT_TRUE(waitFor([&] { return simJournal().contains("cmd AT+MMMGD=1"); }, 20000))
        << simJournal().join('\n').toStdString();
    EXPECT_FALSE(simJournal().contains("cmd AT+CMGD=1"));
}

TEST_P(GsmRepliesProgram, ForgedIndexCutListingAndTheFilter)
{
    // Eleven long SMS behind two short ones: the first read stops past
    // 16,000 characters inside one of them (the modem sends at a line rate).
    QStringList args{"--cmgf", "1", "--baud", "115200", "--sms", "+1001=first", "--sms",
                     "+1002=second\r\n+CMGL: 9;D+1900,\"REC UNREAD\",\"+1900\",,\"x\""};
    for (int i = 1; i <= 11; ++i)
        args << "--sms" << QStringLiteral("+20%1=").arg(i, 2, 10, QLatin1Char('0')) + QString(1500, QChar(u'a' + i));
    ASSERT_TRUE(startSerialSim(5, args));
    // A filter program that sends the first reply it sees to "oncall".
    writeFile(path("prog/reply.flt"), "settings\n");
    writeFile(path("prog/zlfilter"),
              "#!/bin/sh\nfor a in \"$@\"; do f=\"$a\"; done\nd=\"$(dirname \"$0\")\"\n"
              "if [ ! -e \"$d/once\" ]; then : > \"$d/once\"; sed -i '1s/.*/oncall\\r/' \"$f\"; fi\n");
    QFile::setPermissions(path("prog/zlfilter"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    addGsmCarrier("GSM1", "gsm", "9600,n,8,1", "");
    // The whole store is listed: an SMS the cut held back was listed (and
    // so marked read) already; "REC UNREAD" would never list it again. A
    // template line holds one "=": the command's own is written \061.
    addTemplate(30, "GSM1", "ReplyFilter = " + path("prog/reply.flt") + "\r\nGSMCMGLString = AT+CMGL\\061\\034ALL\\034\r\n");
    dedicate(3, "GSM1", 5);
    replies(3, "GSM1");
    startConnector(3);
    const auto longSenders = [&] {
        QStringList out;
        for (const QString& r : rows())
            if (r.section('|', 1, 1).startsWith("+20"))
                out << r.section('|', 1, 1);
        return out;
    };
    const auto fromLong = [&] { return int(longSenders().size()); };
    ASSERT_TRUE(waitFor([&] { return fromLong() == 11; }, 60000)) << rows().join("\n").toStdString() << simJournal().filter("CMGL").join("\n").toStdString();
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector3.log").count("No messages") >= 1; }, 30000));
    const QStringList r = rows();
    ASSERT_GE(r.size(), 3) << r.join('\n').toStdString();
    // The filter program gives the text back with its line end.
    EXPECT_EQ(r[0], "oncall|+1001|first\r\n|GsmReply|0|GSM1");
    EXPECT_EQ(r[1], "desk|+1002|second\r\n|GsmReply|0|GSM1");
    EXPECT_TRUE(r[2].startsWith("desk|+1900|")) << r[2].toStdString();
    // Each long SMS once: none lost at the cut, none queued twice.
    const QStringList senders = longSenders();
    EXPECT_EQ(int(QSet<QString>(senders.begin(), senders.end()).size()), 11);
    EXPECT_TRUE(log("ZLConnector3.log").count("Start stored message check") >= 2);
    const QStringList j = simJournal();
    EXPECT_TRUE(j.contains("cmd AT+CMGD=1"));
    EXPECT_TRUE(j.contains("cmd AT+CMGD=2"));
    for (const QString& line : j) {
        EXPECT_FALSE(line.startsWith("cmd AT+CMGD=9;")) << line.toStdString();
        EXPECT_FALSE(line.contains("1,4")) << line.toStdString();
    }
    EXPECT_EQ(value("SELECT COUNT(DISTINCT \"transaction\") FROM \"messages\" WHERE \"station\" = 7").toInt(),
              replyRows());
    EXPECT_TRUE(log("ZLConnector3.log").contains("Message index is not a number, message left in the modem: 9;D+1900"));
}

TEST_P(GsmRepliesProgram, RepliesOverTelnetWithALogin)
{
    const QString port =
        startSim({"--tcp", "0", "--telnet", "--login", "gsm:s3cret", "--cmgf", "1", "--sms", "+1001=over tcp"});
    ASSERT_FALSE(port.isEmpty());
    addGsmCarrier("GIP1", "gip", port, "127.0.0.1", 0, "gsm", "s3cret");
    addTemplate(30, "GIP1", "UseTelnet = True\r\n");
    setDialer(4, true, false, "");
    replies(4, "GIP1");
    startConnector(4);
    ASSERT_TRUE(waitFor([&] { return replyRows() == 1; }, 40000)) << log("ZLConnector4.log").toStdString();
    EXPECT_EQ(rows(), QStringList{"desk|+1001|over tcp|GsmReply|0|GIP1"});
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector4.log").contains("Disconnected from host"); }, 20000));
    const QString l = log("ZLConnector4.log");
    EXPECT_TRUE(l.contains("Connected to Host 127.0.0.1:" + port));
    EXPECT_FALSE(l.contains("s3cret"));
    EXPECT_TRUE(simJournal().contains("login gsm"));
    EXPECT_TRUE(simJournal().contains("cmd AT+CMGD=1"));
}

}  // namespace
