// The UCP run in process, on both engines, against the UCP centre double on a
// direct line (a socat pty pair as COM5): a three-packet message goes out as
// three frames with the references 01 to 03 and a masked debug line each; a
// recipient refusal sends the row to its limit's road at once; an
// authentication refusal ends the claiming; a syntax refusal leaves a retry
// that sends the message again from its first packet; the message limit
// cuts a message and the new connection resumes it with the next reference;
// an echoing filter leaves the text as it was.
#include "connector/DialFormDb.h"
#include "connector/EchoFilter.h"

#include "shared/db/mdlDatabaseTemplates.h"

#include "connector/ucp/UcpDelivery.h"
#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/serial/modCOMM.h"
#include "support/PtyPair.h"
#include "support/PythonPeer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

class UcpRunTest : public DialFormDb {
protected:
    void SetUp() override
    {
        DialFormDb::SetUp();
        if (HasFatalFailure())
            return;
        if (!PtyPair::available())
            GTEST_SKIP() << "socat missing";
        UcpDelivery::RegisterProtocols();
        ASSERT_TRUE(pair.start(path("com5"), path("far")));
        mdlZLRegistry::CreateKey(mdlZLRegistry::PortsKey, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::SetValue(mdlZLRegistry::PortsKey, QStringLiteral("COM5"), VbValue(path("com5")), REG_SZ);
        db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"port\" = 5, \"direct\" = TRUE WHERE \"num\" = 3"));
        db->Execute(QStringLiteral("UPDATE \"users\" SET \"id\" = '0612345678' WHERE \"user\" = 'bob'"));
    }
    void TearDown() override
    {
        modCOMM::CloseAll();
        DialFormDb::TearDown();
    }
    void startCentre(const QString& answers)
    {
        ASSERT_TRUE(centre.start("ucpsim/ucpsim.py",
                                 {"--device", path("far"), "--journal", path("centre.jsonl"), "--answers", answers}))
            << centre.errors().toStdString();
    }
    void addUcpCarrier(const QString& key, int limit = 0, const QString& failover = QString())
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"password\", \"failover\", \"retries\", \"message_limit\", "
                                   "\"max_pin_length\", \"maxchars\") VALUES (?, 'ucp', '9600,n,8,1', '5550100', "
                                   "'s3cret', ?, 0, ?, 0, 20)"),
                    -1, {key, failover, limit});
    }
    void setSender(int id, const QString& frm)
    {
        db->Execute(QStringLiteral("UPDATE \"messages\" SET \"frm\" = ? WHERE \"message_id\" = ?"), -1, {frm, id});
    }
    // The journal's entries of one kind, in order.
    QStringList journal(const char* kind)
    {
        QStringList out;
        for (const QByteArray& line : readFile(path("centre.jsonl")).split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("kind").toString() == QLatin1String(kind))
                out << o.value("text").toString();
        }
        return out;
    }
    PtyPair pair;
    PythonPeer centre;
};
ZL_DB_ENGINES(UcpRunTest);

const QString kPacket1 = "01/00070/O/01/0612345678/42/s3cret/3/316F66333A54686520717569636B20/F6";
const QString kPacket2 = "02/00070/O/01/0612345678/42/s3cret/3/326F66333A62726F776E20666F7820/1F";

TEST_P(UcpRunTest, ThreePacketsThreeFramesEachMasked)
{
    startCentre("ack");
    addUcpCarrier("UCP1");
    const int one = addMessage("UCP1", "Pump 3 pressure low");
    const int two = addMessage("UCP1", "The quick brown fox jumps over");
    setSender(one, "desk 42");
    setSender(two, "desk 42");
    sendPass("UCP1");
    EXPECT_TRUE(colFlag(one, "sent"));
    EXPECT_TRUE(colFlag(two, "sent"));
    EXPECT_FALSE(colFlag(two, "error"));
    EXPECT_TRUE(waitFor([&] { return journal("answer").size() >= 4; }, 10000));
    EXPECT_EQ(journal("op"),
              QStringList({"01/00078/O/01/0612345678/42/s3cret/3/50756D702033207072657373757265206C6F77/9E",
                           "02/00070/O/01/0612345678/42/s3cret/3/316F66333A54686520717569636B20/F7",
                           "03/00070/O/01/0612345678/42/s3cret/3/326F66333A62726F776E20666F7820/20",
                           "04/00070/O/01/0612345678/42/s3cret/3/336F66333A6A756D7073206F766572/1E"}));
    EXPECT_TRUE(journal("bad").isEmpty());
    const QString own = ownLog();
    EXPECT_EQ(own.count("Sent: (CENSORED)"), 4);
    EXPECT_FALSE(own.contains("s3cret"));
    EXPECT_EQ(own.count("Sending packet"), 4);
    EXPECT_EQ(own.count("Packet sent successfully"), 4);
    EXPECT_TRUE(own.contains("Message broken into 3 packets"));
    EXPECT_TRUE(own.contains("Message contained in a single packet"));
    EXPECT_TRUE(messageLog().contains("SUCCESSFUL"));
}

TEST_P(UcpRunTest, AnEchoingFilterLeavesTheText)
{
    startCentre("ack");
    addUcpCarrier("UCPF");
    const QString settings = path("echo.txt");
    EchoFilter::Install(path("prog"), settings);
    mdlDatabase::SaveTemplate(30, "UCPF", EchoFilter::TemplateSettings(settings), "", "", *db);
    const int id = addMessage("UCPF", EchoFilter::Text());
    sendPass("UCPF");
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_ECHOED_UNCHANGED(settings, ownLog(), false);
}

// Code 6 takes the retry limit's road at once (bad, no failover here); code 7
// ends the claiming: the next row is never claimed.
TEST_P(UcpRunTest, RecipientAndAuthenticationRefusals)
{
    startCentre("n06,n07");
    addUcpCarrier("UCP1");
    const int refused = addMessage("UCP1", "first");
    const int stopped = addMessage("UCP1", "second");
    const int untouched = addMessage("UCP1", "third");
    sendPass("UCP1");
    EXPECT_TRUE(colFlag(refused, "sent"));
    EXPECT_TRUE(colFlag(refused, "error"));
    EXPECT_EQ(col(refused, "retries"), QString::number(form->RetryLimit + 1));
    EXPECT_FALSE(colFlag(stopped, "sent"));
    EXPECT_EQ(col(stopped, "retries"), "1");
    EXPECT_FALSE(colFlag(untouched, "lock"));
    EXPECT_FALSE(colFlag(untouched, "sent"));
    const QString own = ownLog();
    EXPECT_TRUE(own.contains("Recipient address invalid"));
    EXPECT_TRUE(own.contains("Authentication failure"));
    EXPECT_EQ(own.count("Error sending packet"), 2);
    EXPECT_TRUE(own.contains("Message retry limit reached"));
    EXPECT_EQ(journal("op").size(), 2);
}

// A syntax refusal of packet 2: packet 3 is not sent, the row waits with one
// retry, and the next run starts from packet 1 with the reference 01.
TEST_P(UcpRunTest, SyntaxRefusalRetriesFromTheFirstPacket)
{
    startCentre("ack,n02,ack");
    addUcpCarrier("UCP1");
    const int id = addMessage("UCP1", "The quick brown fox jumps over");
    setSender(id, "desk 42");
    sendPass("UCP1");
    EXPECT_FALSE(colFlag(id, "sent"));
    EXPECT_EQ(col(id, "retries"), "1");
    EXPECT_FALSE(colFlag(id, "lock"));
    EXPECT_TRUE(ownLog().contains("Syntax Error"));
    ASSERT_EQ(journal("op"), QStringList({kPacket1, kPacket2}));
    db->Execute(QStringLiteral("UPDATE \"messages\" SET \"last_try\" = '2000-01-01 00:00:00'"));
    sendPass("UCP1");
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "error"));
    EXPECT_TRUE(waitFor([&] { return journal("op").size() >= 5; }, 10000));
    EXPECT_EQ(journal("op").mid(2, 1), QStringList({kPacket1}));
}

// message_limit 2: the third packet goes out on a new connection with the
// reference 03.
TEST_P(UcpRunTest, MessageLimitResumesWithTheNextReference)
{
    startCentre("ack");
    addUcpCarrier("UCP1", 2);
    const int id = addMessage("UCP1", "The quick brown fox jumps over");
    setSender(id, "desk 42");
    sendPass("UCP1");
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "error"));
    EXPECT_TRUE(waitFor([&] { return journal("op").size() >= 3; }, 10000));
    EXPECT_EQ(journal("op"),
              QStringList({kPacket1, kPacket2,
                           "03/00070/O/01/0612345678/42/s3cret/3/336F66333A6A756D7073206F766572/1D"}));
    EXPECT_EQ(ownLog().count("Carrier message limit reached, Reconnecting..."), 1);
}

// A message without a recipient row sends no frame; its FAILED line carries
// the stored text alone.
TEST_P(UcpRunTest, AMessageWithoutARecipientRowSendsNoFrame)
{
    startCentre("ack");
    addUcpCarrier("UCP1");
    const int lost = addMessage("UCP1", "lost", 0, "", "nobody");
    sendPass("UCP1");
    EXPECT_TRUE(colFlag(lost, "error"));
    EXPECT_TRUE(journal("op").isEmpty());
    EXPECT_TRUE(messageLog().contains("FAILED Stn:1 To:nobody Frm:alice Msg:lost\r\n")) << messageLog().toStdString();
}

}  // namespace
