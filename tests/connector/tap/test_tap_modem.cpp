// The modem side of a TAP connection in virtual time: the port set-up, the
// reset loop and its wake-up command, init strings sent and detected, the
// dial and its answers, the direct line, and the hang-up with its retries.
#include "connector/TapFakes.h"

#include "connector/line/ModemConnect.h"

namespace {

// A Hayes modem behind the fake port: OK to AT and the init strings it takes,
// a dial answered after a while, OK to the hang-up.
class TapModemTest : public TapLineTest {
protected:
    // False leaves the wake-up unanswered; the rows of ResetAnswers switch it between calls of
    // SetUp.
    bool answersReset = true;
    QByteArray resetAnswer = "\r\nOK\r\n";
    // The closing \r is part of the value because the fake modem compares a whole write. Settings
    // and stored strings carry no \r, so the tests chop it off or leave it out.
    QByteArray acceptedInit = "AT&F0Q0V1X4&D2&B1&K0&M0&N2\r";
    // An empty value means the dial is never answered, which makes SetUp run into its full wait.
    QByteArray dialAnswer = "\r\nCONNECT 1200\r\n";
    QByteArray hangupAnswer = "\r\nOK\r\n";
    // SetUp of the connection also writes to this: a detected init string replaces "(auto)" in it,
    // so a second call with the same settings no longer detects.
    ModemSetUpSettings s;
    QStringList storedConnector, storedCarrier;
    std::unique_ptr<ModemConnection> connection;

    void SetUp() override
    {
        TapLineTest::SetUp();
        line->PortSettings = "1200,e,7,1";
        s.ConnectorPort = 7;
        s.ModemSettings = "1200,e,7,1";
        s.PhoneNumber = "5551234";
        // The blanks and the comma are deliberate: " 9, " must come out as "9," directly in front
        // of the number, giving ATDT9,5551234.
        s.DialPrefix = " 9, ";
        // The lambda reads the members at the time of each write, so a test can change an answer
        // between two calls without installing a new handler.
        modem.answer = [this](const QByteArray& d) -> QByteArray {
            // The dial and hang-up checks have to come before the general "AT" check below, which
            // would answer both with ERROR.
            if (d.startsWith("ATD")) {
                // The dial itself gets no immediate reply; its answer is scheduled, so the code
                // under test really has to wait for it.
                if (!dialAnswer.isEmpty())
                    modem.arriveAfter(5, dialAnswer);
                return QByteArray();
            }
            if (d.startsWith("ATH"))
                return hangupAnswer;
            // Whole writes are compared here: "ATZ\rAT\r" sent in one piece would miss this case
            // and get ERROR from the next one.
            if (d == "AT\r" || d == "ATZ\r")
                return answersReset ? resetAnswer : QByteArray();
            if (d.startsWith("AT"))
                return d == acceptedInit ? QByteArray("\r\nOK\r\n") : QByteArray("\r\nERROR\r\n");
            return QByteArray();
        };
        connection = std::make_unique<ModemConnection>(*line);
        // Both callbacks append instead of overwriting, so a string stored twice, or stored when
        // it shouldn't be, shows up in the list comparison.
        connection->StoreConnectorInitString = [this](const QString& v) { storedConnector << v; };
        connection->StoreCarrierInitString = [this](const QString& v) { storedCarrier << v; };
    }
};

TEST_F(TapModemTest, ResetDetectDialAndHangUp)
{
    s.ConnectorInitString = "(auto)";
    s.CarrierInitString = "(auto)";
    ASSERT_TRUE(connection->SetUp(s));
    // The accepted string is sent twice, once for the connector and once for the carrier. No other
    // init string comes before it, so it is the first candidate that detection tries.
    EXPECT_EQ(modem.writes, QList<QByteArray>({"AT\r", acceptedInit, acceptedInit, "ATDT9,5551234\r"}));
    EXPECT_EQ(storedConnector, QStringList{"AT&F0Q0V1X4&D2&B1&K0&M0&N2"});
    EXPECT_EQ(storedCarrier, QStringList{"AT&F0Q0V1X4&D2&B1&K0&M0&N2"});
    EXPECT_EQ(s.ConnectorInitString, "AT&F0Q0V1X4&D2&B1&K0&M0&N2");
    EXPECT_TRUE(line->ReceiveBuffer.contains("CONNECT 1200"));
    connection->HangUp(s);
    EXPECT_EQ(modem.writes.last(), QByteArray("ATH0\r\r"));
    // A modem that confirms the hang-up leaves the port open; HangUpAnswers covers the case where
    // the port is closed.
    EXPECT_TRUE(portOpen);
    const QStringList lines = logLines();
    for (const char* l : {"Setting communication parameters (1200,e,7,1)", "Attempting to reset modem", "Modem reset",
                          "Auto detecting connector init string", "Auto detecting carrier init string",
                          "Dialing carrier", "Waiting for connection", "Not Ignoring CD", "Hanging up modem",
                          "Modem hung up"})
        EXPECT_TRUE(lines.contains(l)) << l;
}

TEST_F(TapModemTest, InitStringsSentAndRefused)
{
    // The \r is removed here and SetUp puts it back, so the write equals acceptedInit again.
    s.ConnectorInitString = QString::fromLatin1(acceptedInit.chopped(1));
    s.CarrierInitString = "ATX9";
    // The carrier string gets ERROR, yet SetUp still succeeds: a refused init string is logged and
    // the dial goes ahead.
    ASSERT_TRUE(connection->SetUp(s));
    EXPECT_EQ(modem.writes.mid(1, 2), QList<QByteArray>({acceptedInit, "ATX9\r"}));
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains("connector init string sent"));
    EXPECT_TRUE(lines.contains("Unable to send carrier init string"));
    // Only a detected string is stored; one given in the settings is sent without a store call.
    EXPECT_TRUE(storedConnector.isEmpty());
}

TEST_F(TapModemTest, ResetAnswers)
{
    // resetLines counts the attempts: a modem that stays silent is tried five times, then SetUp
    // gives up without dialling. With an empty wake-up command there is nothing to answer, so a
    // single attempt passes even though the modem is mute.
    struct Row {
        const char* name;
        bool answers;
        QByteArray answer;
        QString wakeup;
        bool dialled;
        int resetLines;
    };
    const QList<Row> rows = {
        {"numeric answer 0", true, "0\r", "AT\r", true, 1},
        {"no answer five times", false, "", "AT\r", false, 5},
        {"empty wake-up counts as answered", false, "", "", true, 1},
    };
    for (const Row& r : rows) {
        answersReset = r.answers;
        resetAnswer = r.answer;
        s.ModemWakeupCommand = r.wakeup;
        modem.writes.clear();
        // The log keeps growing over the rows, so each row counts only the lines added after this
        // mark.
        const qsizetype before = logLines().size();
        EXPECT_EQ(connection->SetUp(s), r.dialled) << r.name;
        const QStringList lines = logLines().mid(before);
        EXPECT_EQ(lines.count("Attempting to reset modem"), r.resetLines) << r.name;
        EXPECT_EQ(lines.count("Unable to reset modem"), r.dialled ? 0 : 1) << r.name;
        EXPECT_EQ(!modem.writes.isEmpty() && modem.writes.last().startsWith("ATDT"), r.dialled) << r.name;
        // Text left over from this row's CONNECT must not be there to be taken for an answer in
        // the next row.
        line->ReceiveBuffer.clear();
    }
}

TEST_F(TapModemTest, WakeupInPieces)
{
    // Each \r ends one write. The fake modem knows "ATZ\r" and "AT\r" only as separate writes, so
    // the split is what makes the reset succeed.
    s.ModemWakeupCommand = "ATZ\rAT\r";
    ASSERT_TRUE(connection->SetUp(s));
    EXPECT_EQ(modem.writes.mid(0, 2), QList<QByteArray>({"ATZ\r", "AT\r"}));
}

TEST_F(TapModemTest, DialAnswers)
{
    // The bounds are in virtual milliseconds. BUSY shares the window of a tone CONNECT because
    // either answer ends the wait, pulse dialling moves the window up by 10 s, and silence uses up
    // the whole wait, close to 70 s.
    struct Row {
        const char* name;
        QByteArray answer;
        bool pulse;
        bool connected;
        const char* command;
        qint64 minMs, maxMs;  // the whole set-up: reset, pauses after the dial, the wait
    };
    const QList<Row> rows = {
        {"tone, connect", "\r\nCONNECT 1200\r\n", false, true, "ATDT9,5551234\r", 8000, 14000},
        {"pulse, connect", "\r\nCONNECT 1200\r\n", true, true, "ATDP9,5551234\r", 18000, 24000},
        {"busy", "\r\nBUSY\r\n", false, false, "ATDT9,5551234\r", 8000, 14000},
        {"no answer", "", false, false, "ATDT9,5551234\r", 69000, 70500},
    };
    for (const Row& r : rows) {
        dialAnswer = r.answer;
        s.Pulse = r.pulse;
        modem.writes.clear();
        modem.timed.clear();
        line->ReceiveBuffer.clear();
        const qint64 start = modem.nowMs;
        EXPECT_EQ(connection->SetUp(s), r.connected) << r.name;
        EXPECT_GE(modem.nowMs - start, r.minMs) << r.name;
        EXPECT_LE(modem.nowMs - start, r.maxMs) << r.name;
        ASSERT_FALSE(modem.writes.isEmpty());
        EXPECT_EQ(modem.writes.count(r.command), 1) << r.name;  // never redialled
    }
}

TEST_F(TapModemTest, PortChangesAndTheDirectLine)
{
    s.Direct = true;
    s.ConnectorPort = 8;
    // Taken before SetUp so that only the reopening for port 8 is counted; the old port must be
    // closed exactly once.
    const int opens = modem.opens;
    ASSERT_TRUE(connection->SetUp(s));
    EXPECT_EQ(openPort, 8);
    EXPECT_EQ(modem.opens, opens + 1);
    EXPECT_EQ(modem.closes, 1);
    EXPECT_TRUE(modem.writes.isEmpty());  // no reset, no dial

    // The port number stays at 8 from here on, so the new settings alone cause the change: one
    // apply for 9600 baud, then none when the same settings come again.
    const int applies = modem.applies;
    s.ModemSettings = "9600,n,8,1";
    ASSERT_TRUE(connection->SetUp(s));
    EXPECT_EQ(modem.applies, applies + 1);
    EXPECT_EQ(modem.applied.baud, 9600);
    EXPECT_EQ(line->PortSettings, "9600,n,8,1");
    ASSERT_TRUE(connection->SetUp(s));
    EXPECT_EQ(modem.applies, applies + 1);  // same settings: nothing to change

    // On a direct line there is no modem to command, so HangUp writes nothing and logs nothing
    // about it.
    connection->HangUp(s);
    EXPECT_TRUE(modem.writes.isEmpty());
    EXPECT_FALSE(logLines().contains("Hanging up modem"));
}

TEST_F(TapModemTest, HangUpAnswers)
{
    // The commands column is the number of ATH0 writes. Any answer ends the loop after one;
    // silence takes three and then closes the port. The stuck carrier raises the minimum from 3 *
    // 4000 = 12000 ms to 3 * 7000 = 21000 ms.
    struct Row {
        const char* name;
        QByteArray answer;
        quint32 status;
        bool hungUp;
        int commands;
        qint64 minMs;
    };
    const QList<Row> rows = {
        {"ERROR is command mode too", "\r\nERROR\r\n", 0, true, 1, 1500},
        {"silent modem closes the port", "", 0, false, 3, 3 * 4000},
        {"carrier stuck on costs 3 s an attempt", "", 0x80, false, 3, 3 * 7000},
    };
    for (const Row& r : rows) {
        hangupAnswer = r.answer;
        modem.status = r.status;
        modem.writes.clear();
        portOpen = true;
        const qint64 start = modem.nowMs;
        const qsizetype before = logLines().size();
        connection->HangUp(s);
        EXPECT_EQ(portOpen, r.hungUp) << r.name;
        EXPECT_EQ(modem.writes.size(), r.commands) << r.name;
        EXPECT_GE(modem.nowMs - start, r.minMs) << r.name;
        EXPECT_EQ(logLines().mid(before).contains("Modem hung up"), r.hungUp) << r.name;
        // The rows that fail leave the port closed, so it is opened again, with 0 as the result
        // for success, before the next row sends its commands.
        if (!portOpen) {
            ASSERT_EQ(modCOMM::CommOpen(7, QStringLiteral("/dev/fake"), QStringLiteral("1200,e,7,1")), 0);
        }
    }
}

}  // namespace
