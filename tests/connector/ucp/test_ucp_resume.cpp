// The UCP run's reconnections, on both engines, on the in-process modem port
// with a centre written into the test from the UCP definition (it answers
// each operation 01 frame with the frame's own reference): the message limit
// cuts a message and the new call resumes it with the next reference; a
// resumed packet that is refused does not charge the carrier; a reconnection
// that keeps failing gives the message back after three calls; an
// authentication refusal on the new call still ends the claiming.
#include "connector/DialFormDb.h"
#include "connector/TapFakes.h"

#include "connector/ucp/UcpDelivery.h"
#include "shared/serial/modCOMM.h"

namespace {

// One answer block: STX TRN/LEN/R/01/... checksum ETX, the checksum the sum
// of the bytes from TRN through the last "/" modulo 256 in two hex digits.
QByteArray centreAnswer(const QByteArray& trn, const QByteArray& tail)
{
    const QByteArray rest = "/R/01/" + tail + "/";
    const QByteArray len = QByteArray::number(2 + 1 + 5 + rest.size() + 2).rightJustified(5, '0');
    const QByteArray body = trn + "/" + len + rest;
    int sum = 0;
    for (char c : body)
        sum += uchar(c);
    return "\x02" + body + QByteArray::number(sum % 256, 16).toUpper().rightJustified(2, '0') + "\x03";
}

class UcpResumeTest : public DialFormDb {
protected:
    FakeModem modem;
    QStringList frameScript, dialScript;  // the last entry repeats
    int frames = 0, dials = 0;
    QList<QByteArray> trns;

    void SetUp() override
    {
        DialFormDb::SetUp();
        if (HasFatalFailure())
            return;
        UcpDelivery::RegisterProtocols();
        modCOMM::SetBackendFactory([this] { return std::make_unique<FakeModemBackend>(&modem); });
        modem.answer = [this](const QByteArray& d) { return answer(d); };
        db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"port\" = 5, \"direct\" = FALSE, \"init_string\" = '', "
                                   "\"dial_prefix\" = '' WHERE \"num\" = 3"));
        form->Form_Load();
        db->Execute(QStringLiteral("UPDATE \"users\" SET \"id\" = '0612345678' WHERE \"user\" = 'bob'"));
    }
    void TearDown() override
    {
        modCOMM::CloseAll();
        modCOMM::SetBackendFactory(nullptr);
        DialFormDb::TearDown();
    }
    static QString pick(const QStringList& l, int i) { return l.at(std::min<qsizetype>(i, l.size() - 1)); }
    QByteArray answer(const QByteArray& d)
    {
        if (d.startsWith("ATD"))
            return pick(dialScript, dials++) == "connect" ? QByteArray("\r\nCONNECT 9600\r\n")
                                                           : QByteArray("\r\nNO CARRIER\r\n");
        if (d.startsWith("AT"))
            return "\r\nOK\r\n";
        if (!d.startsWith('\x02'))
            return QByteArray();
        const QByteArray trn = d.mid(1, 2);
        trns << trn;
        const QString script = pick(frameScript, frames++);
        if (script == "ack")
            return centreAnswer(trn, "A/0612345678:191226120000");
        return centreAnswer(trn, "N/" + script.mid(1).toLatin1() + "/");
    }
    void addCarrier(int limit)
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"password\", \"failover\", \"retries\", \"message_limit\", "
                                   "\"max_pin_length\", \"maxchars\", \"init_string\") VALUES ('UCP1', 'ucp', "
                                   "'9600,n,8,1', '5550100', '', '', 0, ?, 0, 20, '')"),
                    -1, {limit});
    }
};
ZL_DB_ENGINES(UcpResumeTest);

TEST_P(UcpResumeTest, ReconnectionsInsideAMessage)
{
    const struct {
        const char* name;
        QStringList frames, dials;
        bool sent;
        int messageRetries, carrierRetries, calls;
        QList<QByteArray> trns;
        bool withSecond, secondClaimed;
    } rows[] = {
        {"resumed and accepted", {"ack"}, {"connect"}, true, 0, 0, 2, {"01", "02", "03"}, true, true},
        // Nothing else in the run: only the resumed packet could charge it.
        {"resumed packet refused", {"ack", "ack", "n02"}, {"connect"}, false, 1, 0, 2, {"01", "02", "03"}, false,
         false},
        {"reconnection keeps failing", {"ack"}, {"connect", "nocarrier"}, false, 1, 1, 4, {"01", "02"}, true, false},
        {"authentication refused on the new call", {"ack", "ack", "n07"}, {"connect"}, false, 1, 0, 2,
         {"01", "02", "03"}, true, false},
    };
    for (const auto& r : rows) {
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        db->Execute(QStringLiteral("DELETE FROM \"carriers\""));
        addCarrier(2);
        frameScript = r.frames;
        dialScript = r.dials;
        frames = dials = 0;
        trns.clear();
        const int id = addMessage("UCP1", "The quick brown fox jumps over");
        const int next = r.withSecond ? addMessage("UCP1", "second") : -1;
        sendPass("UCP1");
        EXPECT_EQ(colFlag(id, "sent"), r.sent) << r.name;
        EXPECT_FALSE(colFlag(id, "lock")) << r.name;
        EXPECT_EQ(col(id, "retries").toInt(), r.messageRetries) << r.name;
        EXPECT_EQ(value(QStringLiteral("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'UCP1'")).toInt(),
                  r.carrierRetries)
            << r.name;
        EXPECT_EQ(trns.mid(0, 3), r.trns) << r.name;
        EXPECT_EQ(dials, r.calls) << r.name;
        if (r.withSecond) {
            EXPECT_EQ(colFlag(next, "sent") || col(next, "retries").toInt() > 0, r.secondClaimed) << r.name;
            EXPECT_FALSE(colFlag(next, "lock")) << r.name;
        }
        modCOMM::CloseAll();
        form->PortOpen = false;
    }
}

// An answer to an earlier frame still on the line is not the next frame's:
// frame 2's refusal counts, though an acknowledgement of 01 comes first.
TEST_P(UcpResumeTest, AStaleAnswerIsNotTakenForTheNextFrame)
{
    addCarrier(0);
    frameScript = {"ack"};
    dialScript = {"connect"};
    modem.answer = [this](const QByteArray& d) {
        if (d.startsWith('\x02') && d.mid(1, 2) == "02")
            return centreAnswer("01", "A/0612345678:191226120000") + centreAnswer("02", "N/02/");
        return answer(d);
    };
    const int id = addMessage("UCP1", "The quick brown fox jumps over");
    sendPass("UCP1");
    EXPECT_FALSE(colFlag(id, "sent"));
    EXPECT_EQ(col(id, "retries"), "1");
    EXPECT_TRUE(ownLog().contains("Syntax Error"));
    EXPECT_EQ(ownLog().count("Packet sent successfully"), 1);
}

}  // namespace
