// The outcome lines the protocol runs choose, through the real runs that
// need no peer, in process on both engines: a missing recipient's FAILED
// line in its short form (mail, SNPP, file, fax server) or its long one (UDP), and the pin of
// a row the carrier retry limit pass fails as its notice's recipient id
// (file, UDP, WCTP), each read from the disk log, the monitor and the
// message log.
#include "connector/DialFormDb.h"
#include "connector/SnppSimulator.h"
#include "connector/files/FileDelivery.h"
#include "connector/mail/MailDelivery.h"
#include "connector/ssh/SshDelivery.h"
#include "connector/wctp/WctpDelivery.h"
#include "support/FixtureModes.h"
#include "support/ports/TestPorts.h"

#include "shared/db/mdlDatabaseTemplates.h"

namespace {

class RunOutcomeLines : public DialFormDb {
protected:
    void SetUp() override
    {
        DialFormDb::SetUp();
        if (HasFatalFailure())
            return;
        MailDelivery::RegisterProtocols();
        FileDelivery::RegisterProtocols();
        SshDelivery::RegisterProtocols();  // "tcp", whose TcpProtocol "udp" is the UDP run
        WctpDelivery::RegisterProtocols();
        writeFile(path("prog/failure.mtp"), "Subject: failure\r\n\r\n%ErrorMessage%|%RecipientId%|%Message%\r\n");
        FixtureModes::Folder(path("out"));
        catchMonitor();
    }
};
ZL_DB_ENGINES(RunOutcomeLines);

TEST_P(RunOutcomeLines, MissingRecipientAndCarrierRetryLimitLines)
{
    const QString closed = QString::number(ZlTestPorts::FreePort());
    SnppSimulator snpp;
    struct Case {
        const char* carrier;
        const char* code;
        QString phone, settings;
        const char* templateSettings;
        const char* user;
        const char* pin;
        int carrierRetries;
        const char* line;    // with its line end in the logs
        const char* notice;  // the failure notice: reason|recipient id|text
    } cases[] = {
        {"Meml", "eml", "example.test", "25", "", "nobody", "", 0, "FAILED Stn:1 To:nobody Frm:alice Msg:eml\r\n",
         "failure:Recipient record not found||eml"},
        {"Msnp", "snp", "127.0.0.1", QString::number(snpp.port()), "", "nobody", "", 0,
         "FAILED Stn:1 To:nobody Frm:alice Msg:snp\r\n", "failure:Recipient record not found||snp"},
        {"Mfil", "fil", path("out/"), "txt", "", "nobody", "", 0, "FAILED Stn:1 To:nobody Frm:alice Msg:fil\r\n",
         "failure:Recipient record not found||fil"},
        {"Mfxs", "fxs", "127.0.0.1", "", "", "nobody", "", 0, "FAILED Stn:1 To:nobody Frm:alice Msg:fxs\r\n",
         "failure:Recipient record not found||fxs"},
        {"Mudp", "tcp", "127.0.0.1", closed, "TcpProtocol = udp\r\n", "nobody", "", 0,
         "FAILED Stn:1 To:nobody Frm:alice DB Msg:udp Sent Msg:\r\n", "failure:Recipient record not found||udp"},
        // A file carrier without a folder, a UDP carrier whose port is no
        // port and a WCTP service nobody serves fail their runs at the limit.
        {"Pfil", "fil", "", "txt", "", "bob", "901", 2, "FAILED Stn:1 To:901 Frm:alice Msg:fil\r\n",
         "failure:Carrier retry limit reached|901|fil"},
        {"Pudp", "tcp", "127.0.0.1", "0", "TcpProtocol = udp\r\n", "bob", "902", 2,
         "FAILED Stn:1 To:902 Frm:alice Msg:udp\r\n", "failure:Carrier retry limit reached|902|udp"},
        {"Pwct", "wct", "127.0.0.1/wctp", closed, "", "bob", "903", 2, "FAILED Stn:1 To:903 Frm:alice Msg:wct\r\n",
         "failure:Carrier retry limit reached|903|wct"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.carrier);
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"failover\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                   "\"maxchars\") VALUES (?, ?, ?, ?, '', ?, 0, 0, 0)"),
                    -1, {c.carrier, c.code, c.settings, c.phone, c.carrierRetries});
        if (*c.templateSettings)
            mdlDatabase::SaveTemplate(30, c.carrier, c.templateSettings, "", "", *db);
        const int id = addMessage(c.carrier, QString::fromLatin1(c.carrier).mid(1), 0, "", c.user);
        db->Execute("UPDATE \"messages\" SET \"pin\" = ? WHERE \"message_id\" = ?", -1, {c.pin, id});
        const QStringList noticesBefore = notices();
        const qsizetype diskBefore = ownLog().size(), messageBefore = messageLog().size();
        const qsizetype monitorBefore = monitorCount();
        sendPass(c.carrier);
        EXPECT_TRUE(colFlag(id, "sent"));
        EXPECT_TRUE(colFlag(id, "error"));
        const QString line = QString::fromLatin1(c.line);
        EXPECT_TRUE(ownLog().mid(diskBefore).contains(line)) << ownLog().mid(diskBefore).toStdString();
        EXPECT_TRUE(messageLog().mid(messageBefore).contains(line)) << messageLog().mid(messageBefore).toStdString();
        EXPECT_TRUE(monitorShows(line, monitorBefore));
        const QStringList added = noticesAddedSince(noticesBefore);
        EXPECT_EQ(added, QStringList{QString::fromLatin1(c.notice)});
    }
}

}  // namespace
