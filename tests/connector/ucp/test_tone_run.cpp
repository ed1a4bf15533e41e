// The touch-tone run in process, on both engines, through the Hayes modem
// double as COM5: a page puts exactly the fixture's bytes on the line; the
// message's text cannot add commands to the call; a destination that is no
// number is never dialled; a busy line is a retry that never charges the
// carrier; a port that does not open gives the row back.
#include "connector/DialFormDb.h"
#include "connector/EchoFilter.h"

#include "shared/db/mdlDatabaseTemplates.h"

#include "connector/ucp/UcpDelivery.h"
#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/serial/modCOMM.h"
#include "support/HayesPeer.h"
#include "support/paths/TestPaths.h"

namespace {

class ToneRunTest : public DialFormDb {
protected:
    HayesPeer modem;

    void SetUp() override
    {
        DialFormDb::SetUp();
        if (HasFatalFailure())
            return;
        UcpDelivery::RegisterProtocols();
        db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"port\" = 5, \"direct\" = FALSE, \"init_string\" = '', "
                                   "\"dial_prefix\" = ' 9, ' WHERE \"num\" = 3"));
        form->Form_Load();
        db->Execute(QStringLiteral("UPDATE \"users\" SET \"id\" = '5551234', \"maxchars\" = 10 WHERE \"user\" = 'bob'"));
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"failover\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                   "\"maxchars\", \"init_string\") VALUES ('TONE1', 'tone-,,', '', '', '', 0, 0, 0, 0, '')"));
        mdlZLRegistry::CreateKey(mdlZLRegistry::PortsKey, HKEY_LOCAL_MACHINE);
        pointCom5At(path("com5"));
    }
    void TearDown() override
    {
        modCOMM::CloseAll();
        modCOMM::SetBackendFactory(nullptr);
        DialFormDb::TearDown();
    }
    void pointCom5At(const QString& device)
    {
        mdlZLRegistry::SetValue(mdlZLRegistry::PortsKey, QStringLiteral("COM5"), VbValue(device), REG_SZ);
    }
    // The modem answers a dial only after the run's 3 s discard.
    void startModem(const QStringList& extra = {})
    {
        ASSERT_TRUE(modem.start(binDir() + QStringLiteral("/../peers-bin/hayes"), path("com5"), path("modem.jsonl"),
                                QStringList{"--dial-ms", "5000"} + extra));
        modCOMM::SetBackendFactory(modem.wires());
    }
    QStringList dials() const { return modem.texts("command").filter(QRegularExpression("^ATD")); }
};
ZL_DB_ENGINES(ToneRunTest);

TEST_P(ToneRunTest, PageBytesEqualTheFixture)
{
    startModem();
    const int id = addMessage("TONE1", "4711-0815 call me");
    sendPass("TONE1");
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "error"));
    EXPECT_EQ(modem.received(), readFile(ZlTestPaths::SourceDir() + QStringLiteral("/tests/connector/data/tone_page.bytes")));
    EXPECT_EQ(col(id, "retries"), "0");
    EXPECT_EQ(value(QStringLiteral("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'TONE1'")).toInt(), 0);
    const QString own = ownLog();
    for (const char* l : {"========================================", "Start connection to carrier: TONE1",
                          "Working on message from alice to bob", "Deliver using touch tones",
                          "Setting communication parameters (1200,n,8,1)", "Attempting to reset modem", "Modem reset",
                          "Sending touch tones: ATDT9,5551234,,4711-0815 ;", "Hanging up modem", "Modem hung up"})
        EXPECT_TRUE(own.contains(QLatin1String(l))) << l;
    for (const char* l : {"Working on message to:", "No more pending messages", "Connected to carrier",
                          "Dialing carrier", "Removed characters", "Disconnected from server", "Sending message"})
        EXPECT_FALSE(own.contains(QLatin1String(l))) << l;
    EXPECT_TRUE(messageLog().contains("Sent Msg:4711-0815 "));
    EXPECT_EQ(notices().filter(QRegularExpression("^success:.*\\|4711-0815 call me$")).size(), 1)
        << notices().join("\n").toStdString();
}

TEST_P(ToneRunTest, AnEchoingFilterLeavesTheText)
{
    startModem();
    const QString echo = path("echo.txt");
    EchoFilter::Install(path("prog"), echo);
    mdlDatabase::SaveTemplate(30, "TONE1", EchoFilter::TemplateSettings(echo), "", "", *db);
    const int id = addMessage("TONE1", EchoFilter::Text());
    sendPass("TONE1");
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_ECHOED_UNCHANGED(echo, ownLog(), false);
}

// A CR in the text would end the dial command and dial again from the text;
// a pin that is no number is never dialled at all.
TEST_P(ToneRunTest, MessageCannotAddCommandsAndABadPinIsNotDialled)
{
    startModem();
    const int cr = addMessage("TONE1", "123\rATDT19005550000");
    db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"ad_hoc\") "
                               "VALUES ('walkin', 'Walk In', '', TRUE)"));
    const int pin = addMessage("TONE1", "42", 0, QString(), "walkin");
    db->Execute(QStringLiteral("UPDATE \"messages\" SET \"pin\" = ? WHERE \"message_id\" = ?"), -1,
                {QStringLiteral("555\r\nATDT1900"), pin});
    sendPass("TONE1");
    EXPECT_TRUE(colFlag(cr, "sent"));
    EXPECT_FALSE(colFlag(cr, "error"));
    EXPECT_EQ(dials(), QStringList({"ATDT9,5551234,,12319;"}));
    EXPECT_TRUE(colFlag(pin, "sent"));
    EXPECT_TRUE(colFlag(pin, "error"));
    const QString own = ownLog();
    EXPECT_TRUE(own.contains("Removed characters that cannot be sent as touch tones"));
    EXPECT_TRUE(own.contains("Invalid destination"));
    EXPECT_TRUE(own.contains("Permanent failure. Message will not be retried"));
    EXPECT_EQ(own.count("Attempting to reset modem"), 1);  // the bad pin cost no call
}

// Below the limit a retry; at it the carrier's failover, whose notice names
// the digits dialled.
TEST_P(ToneRunTest, BusyLineRetriesLaterWithoutChargingTheCarrier)
{
    startModem({"--dial", "busy"});
    form->RetryInterval = 3600;  // a call takes seconds: the retried row must not come due again
    db->Execute(QStringLiteral("UPDATE \"carriers\" SET \"failover\" = 'TONE2' WHERE \"carrier\" = 'TONE1'"));
    const int id = addMessage("TONE1", "4711");
    const int last = addMessage("TONE1", "0815 now", form->RetryLimit);
    sendPass("TONE1");
    EXPECT_EQ(col(last, "carrier"), "TONE2");
    EXPECT_FALSE(colFlag(last, "sent"));
    EXPECT_TRUE(notices().filter(QRegularExpression("^failover:.*TONE2\\|0815$")).size() == 1)
        << notices().join("\n").toStdString();
    EXPECT_FALSE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "lock"));
    EXPECT_EQ(col(id, "retries"), "1");
    EXPECT_EQ(value(QStringLiteral("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'TONE1'")).toInt(), 0);
    const QString own = ownLog();
    EXPECT_TRUE(own.contains("Line is busy"));
    EXPECT_TRUE(own.contains("Failed Attempt Stn:"));
    EXPECT_TRUE(own.contains("Modem hung up"));
    EXPECT_EQ(modem.texts("command").filter("ATH0").size(), 2);
}

// The first row is given back as it was and no other row is claimed.
TEST_P(ToneRunTest, PortThatDoesNotOpenGivesTheRowBack)
{
    pointCom5At(path("no-such-port"));
    const int one = addMessage("TONE1", "1");
    const int two = addMessage("TONE1", "2");
    sendPass("TONE1");
    for (int id : {one, two}) {
        EXPECT_FALSE(colFlag(id, "sent")) << id;
        EXPECT_FALSE(colFlag(id, "lock")) << id;
        EXPECT_EQ(col(id, "dialer"), "0") << id;
        EXPECT_EQ(col(id, "retries"), "0") << id;
    }
    const QString own = ownLog();
    EXPECT_EQ(own.count("Unable to open COM5 - port in use or doesn't exist"), 1);
    EXPECT_FALSE(own.contains("Attempting to reset modem"));
    EXPECT_EQ(own.count("Deliver using touch tones"), 1);
}

// A message without a recipient row is not dialled; its FAILED line carries
// the stored text alone.
TEST_P(ToneRunTest, AMessageWithoutARecipientRowIsNotDialled)
{
    startModem();
    const int lost = addMessage("TONE1", "4711", 0, "", "nobody");
    sendPass("TONE1");
    EXPECT_TRUE(colFlag(lost, "error"));
    EXPECT_TRUE(dials().isEmpty());
    EXPECT_TRUE(messageLog().contains("FAILED Stn:1 To:nobody Frm:alice Msg:4711\r\n")) << messageLog().toStdString();
}

}  // namespace
