// The UCP run in process, on both engines, over a dialled line: the Hayes
// modem double as COM5 with the UCP centre double behind it. The line
// carries the reset, the dial, the frames and the hang-up in that order; a
// recipient refusal of a carrier with a failover moves the row there.
#include "connector/DialFormDb.h"

#include "connector/ucp/UcpDelivery.h"
#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/serial/modCOMM.h"
#include "support/HayesPeer.h"
#include "support/PythonPeer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Runs whole UCP sending passes against two helper processes: a modem double on COM5 and a message
// centre double that shares the modem's far-side pty. The fixture wires the port, dialer and
// recipient rows; each test then picks the centre's answers, adds its carriers and messages, and
// calls sendPass. Results are read from three sides: the database row, the bytes and states the
// modem saw, and the operations the centre journalled. The modem has to start before the centre,
// because both are given the same "far" path.
class UcpDialledTest : public DialFormDb {
protected:
    HayesPeer modem;
    PythonPeer centre;

    void SetUp() override
    {
        DialFormDb::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // code below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        UcpDelivery::RegisterProtocols();
        ASSERT_TRUE(modem.start(binDir() + QStringLiteral("/../peers-bin/hayes"), path("com5"), path("modem.jsonl"),
                                {"--far-pty", path("far"), "--connect", "CONNECT 9600"}));
        modCOMM::SetBackendFactory(modem.wires());
        mdlZLRegistry::CreateKey(mdlZLRegistry::PortsKey, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::SetValue(mdlZLRegistry::PortsKey, QStringLiteral("COM5"), VbValue(path("com5")), REG_SZ);
        db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"port\" = 5, \"direct\" = FALSE, \"init_string\" = '', "
                                   "\"dial_prefix\" = '' WHERE \"num\" = 3"));
        // Has to follow the UPDATE above, or the form would keep the dialer's earlier port and
        // prefix.
        form->Form_Load();  // the connector's copies of its row
        db->Execute(QStringLiteral("UPDATE \"users\" SET \"id\" = '0612345678' WHERE \"user\" = 'bob'"));
    }
    void TearDown() override
    {
        // Ports are closed while the modem double still exists; the factory is then cleared so
        // that later tests do not get wires of a destroyed fixture member.
        modCOMM::CloseAll();
        modCOMM::SetBackendFactory(nullptr);
        DialFormDb::TearDown();
    }
    void startCentre(const QString& answers)
    {
        ASSERT_TRUE(centre.start("ucpsim/ucpsim.py",
                                 {"--device", path("far"), "--journal", path("centre.jsonl"), "--answers", answers}))
            << centre.errors().toStdString();
    }
    // The maxchars value of 20 decides the splitting: a text of 19 characters fits one frame, one
    // of 30 does not.
    void addUcpCarrier(const QString& key, const QString& failover = QString())
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"password\", \"failover\", \"retries\", \"message_limit\", "
                                   "\"max_pin_length\", \"maxchars\", \"init_string\") VALUES (?, 'ucp', "
                                   "'9600,n,8,1', '5550100', 's3cret', ?, 0, 0, 0, 20, '')"),
                    -1, {key, failover});
    }
    QStringList centreJournal(const char* kind)
    {
        QStringList out;
        // Empty or half-written lines parse to an empty object and match no kind, so the journal
        // can be polled while the centre is still writing it.
        for (const QByteArray& line : readFile(path("centre.jsonl")).split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("kind").toString() == QLatin1String(kind))
                out << o.value("text").toString();
        }
        return out;
    }
};
ZL_DB_ENGINES(UcpDialledTest);

TEST_P(UcpDialledTest, ResetDialFramesAndHangUpInOrder)
{
    startCentre("ack");
    addUcpCarrier("UCP1");
    const int one = addMessage("UCP1", "Pump 3 pressure low");
    const int two = addMessage("UCP1", "The quick brown fox jumps over");
    // Only the digits of 'desk 42' show up in the frames, as the field 42 after the recipient.
    for (int id : {one, two})
        db->Execute(QStringLiteral("UPDATE \"messages\" SET \"frm\" = 'desk 42' WHERE \"message_id\" = ?"), -1, {id});
    sendPass("UCP1");
    EXPECT_TRUE(colFlag(one, "sent"));
    EXPECT_TRUE(colFlag(two, "sent"));
    // One ATDT for both messages shows they share a call. The last, empty command comes from the
    // second CR after ATH0.
    EXPECT_EQ(modem.texts("command"), QStringList({"AT", "ATDT5550100", "ATH0", ""}));
    const QByteArray line = modem.received();
    // The literal is split after \x02 because a hex escape would otherwise swallow the digits that
    // follow; the same goes for \x03 before the A of ATH0.
    EXPECT_TRUE(line.startsWith("AT\rATDT5550100\r\x02" "01/00078/O/01/0612345678/42/s3cret/3/")) << line.toStdString();
    EXPECT_TRUE(line.endsWith("/1E\x03" "ATH0\r\r")) << line.toStdString();
    // The centre writes its journal in its own process, so it may lag behind the end of the pass.
    EXPECT_TRUE(waitFor([&] { return centreJournal("op").size() >= 4; }, 10000));
    // The length field counts everything between STX and ETX: 37 characters up to the text, 38 hex
    // digits for 19 characters, a slash and two checksum digits make 78. The longer message goes
    // out as three parts of 15 characters, each including its "1of3:" style prefix, hence 70.
    EXPECT_EQ(centreJournal("op"),
              QStringList({"01/00078/O/01/0612345678/42/s3cret/3/50756D702033207072657373757265206C6F77/9E",
                           "02/00070/O/01/0612345678/42/s3cret/3/316F66333A54686520717569636B20/F7",
                           "03/00070/O/01/0612345678/42/s3cret/3/326F66333A62726F776E20666F7820/20",
                           "04/00070/O/01/0612345678/42/s3cret/3/336F66333A6A756D7073206F766572/1E"}));
    EXPECT_TRUE(modem.texts("state").contains("dtr drop"));
    const QString own = ownLog();
    EXPECT_EQ(own.count("Sent: (CENSORED)"), 4);
    EXPECT_FALSE(own.contains("s3cret"));
    for (const char* l : {"Attempting to reset modem", "Modem reset", "Dialing carrier", "Waiting for connection",
                          "Connected to carrier", "Hanging up modem", "Modem hung up"})
        EXPECT_TRUE(own.contains(l)) << l;
    EXPECT_FALSE(own.contains("Ignoring CD"));
    EXPECT_FALSE(own.contains("Disconnected from server"));
}

// Code 6 with a failover carrier: the row goes there at once, unsent and not
// marked bad.
TEST_P(UcpDialledTest, RecipientRefusalMovesTheRowToTheFailoverCarrier)
{
    startCentre("n06");
    addUcpCarrier("UCP1", "UCP2");
    addUcpCarrier("UCP2");
    const int id = addMessage("UCP1", "Pump 3 pressure low");
    sendPass("UCP1");
    EXPECT_EQ(col(id, "carrier"), "UCP2");
    EXPECT_FALSE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "error"));
    EXPECT_FALSE(colFlag(id, "lock"));
    const QString own = ownLog();
    EXPECT_TRUE(own.contains("Recipient address invalid"));
    EXPECT_TRUE(own.contains("Carrier failover"));
    // A single operation means the refused message was neither repeated to the centre nor sent
    // again for UCP2 within this pass.
    EXPECT_EQ(centreJournal("op").size(), 1);
    EXPECT_EQ(modem.texts("command"), QStringList({"AT", "ATDT5550100", "ATH0", ""}));
}

}  // namespace
