// The wait triggers and the modem line: matching by list order and without
// regard to case over the whole buffer, the printable traffic form, the waits
// on a fake port in virtual time (stale text, any data, a wait of 0, the
// unread input a send throws away, parity), the traffic log by level, the
// connection wait with carrier detect, and the stop that ends every wait.
#include "connector/TapFakes.h"

#include "shared/serial/WaitTriggers.h"
#include "shared/log/ZlError.h"

namespace {

TEST(WaitTriggersTest, MatchesInListOrderWithoutRegardToCase)
{
    struct Row {
        QList<QByteArray> triggers;
        QByteArray buffer;
        qint32 expected;
    };
    const QList<Row> rows = {
        {{"OK"}, "\r\nok\r\n", 1},
        {{"CONNECT", "NO CARRIER"}, "NO CARRIER\r\nCONNECT 1200", 1},  // list order, not line order
        {{"OK", "0"}, "ATZ\r\n0\r\n", 2},
        {{"OK", "0"}, "10 OK", 1},
        {{"OK", "0"}, "nothing", 0},
        {{"NO DIAL"}, "NO DIALTONE", 1},
        {{""}, "x", 1},      // an empty trigger takes any text
        {{""}, "", 0},       // but not an empty buffer
        {{"ID="}, "junk id=", 1},
        {{"\x1b[p"}, "\x06\r\x1b[p\r", 1},
        {{"\xc4X"}, "\xe4x", 1},  // Windows-1252 letters fold too
        {{}, "OK", 0},
    };
    for (const Row& r : rows) {
        WaitTriggerList list;
        for (const QByteArray& t : r.triggers)
            list.SetWaitTrigger(t);
        EXPECT_EQ(list.Match(r.buffer), r.expected) << r.buffer.toStdString();
    }
}

TEST(WaitTriggersTest, ClearedListAndTheTwelfthTrigger)
{
    WaitTriggerList list;
    list.SetWaitTrigger("OK");
    list.ClearWaitTriggers();
    EXPECT_EQ(list.Match("OK"), 0);  // texts beyond the count are ignored
    for (int i = 0; i < 11; ++i)
        list.SetWaitTrigger(QByteArray::number(i + 100));
    EXPECT_EQ(list.Match("110"), 11);
    try {
        list.SetWaitTrigger("X");
        FAIL() << "a twelfth trigger was taken";
    } catch (const ZlError& e) {
        EXPECT_EQ(e.number, 9);
        EXPECT_EQ(e.description, QStringLiteral("Subscript out of range"));
    }
    EXPECT_EQ(list.WaitTriggerCount, 11);
}

TEST(WaitTriggersTest, PrintableForm)
{
    EXPECT_EQ(PrintableLineText(QByteArray("\x02" "12\r" "A\x03" "\x1f\x06\x15\x04\x17\x1a\x1b\x1e\n", 15)),
              QStringLiteral("<STX>12<CR>A<ETX><US><ACK><NAK><EOT><ETB><SUB><ESC><RS><LF>"));
    EXPECT_EQ(PrintableLineText(QByteArray("\x00\x01\x07\x1f ~\x7f", 7)), QStringLiteral("<0><1><7><US> ~\x7f"));
    EXPECT_EQ(PrintableLineText("\xe9"), QStringLiteral("\u00e9"));
}

using ModemLineTest = TapLineTest;

TEST_F(ModemLineTest, StaleBufferAnyDataAndOneLookForAWaitOfZero)
{
    line->ReceiveBuffer = "OK\r\n";
    line->ClearWaitTriggers();
    line->SetWaitTrigger("ok");
    EXPECT_EQ(line->WaitForData(5, false, false), 1);
    EXPECT_EQ(modem.nowMs, 0);  // found at the first look, without a wait

    EXPECT_EQ(line->WaitForData(5, true, true), 1);  // old text counts as data
    EXPECT_EQ(modem.nowMs, 0);  // and its line has ended: nothing to wait for

    line->ReceiveBuffer.clear();
    line->ClearWaitTriggers();
    const int polls = modem.polls;
    EXPECT_EQ(line->WaitForData(0, false, false), 0);
    EXPECT_EQ(modem.polls - polls, 1);

    // No triggers: the whole wait collects.
    modem.arriveAfter(1, "a");
    modem.arriveAfter(2, "b");
    const qint64 start = modem.nowMs;
    EXPECT_EQ(line->WaitForData(3, true, false), 0);
    EXPECT_GE(modem.nowMs - start, 3000);
    EXPECT_LE(modem.nowMs - start, 3200);
    EXPECT_EQ(line->ReceiveBuffer, "ab");
}

TEST_F(ModemLineTest, ReadAfterMatchTakesTheRestOfTheLineAndParityIsStripped)
{
    line->ClearWaitTriggers();
    line->SetWaitTrigger("CONNECT");
    modem.arriveAfter(0.5, QByteArray("CONNECT", 7));
    modem.arriveAfter(0.55, QByteArray("\xb1\xb2\xb0\xb0\x8d", 5));  // " 1200 CR" with parity bits
    EXPECT_EQ(line->WaitForData(10, true, false), 1);
    EXPECT_EQ(line->ReceiveBuffer, QByteArray("CONNECT1200\r"));

    QByteArray bytes("\xc1\r", 2);
    EXPECT_EQ(ModemLine::StripParity(bytes), QByteArray("A\r"));
}

TEST_F(ModemLineTest, SendThrowsAwayUnreadInputAndClearsOnlyWhenAsked)
{
    line->ReceiveBuffer = "old";
    modem.toPort = "unread";
    line->SendToModem("AT\r", false, false);
    EXPECT_EQ(line->ReceiveBuffer, "old");
    EXPECT_TRUE(modem.toPort.isEmpty());
    EXPECT_EQ(modem.written, "AT\r");
    line->SendToModem("AT\r", true, false);
    EXPECT_TRUE(line->ReceiveBuffer.isEmpty());
}

TEST_F(ModemLineTest, TrafficLinesByLogLevel)
{
    modem.answer = [](const QByteArray&) { return QByteArray("\x06\r", 2); };
    line->ClearWaitTriggers();
    line->SetWaitTrigger("\x06");
    line->SendToModem("\x1bPG1secret\r", true, true);
    line->WaitForData(1, false, false);
    line->SendToModem("", true, false);
    line->SendToModem("", true, true);
    line->SendToModem("\r", true, false);
    EXPECT_EQ(logLines(), QStringList({"Sent: (CENSORED)", "Received:<ACK><CR>", "Sent: (CENSORED)", "Sent:<CR>"}));

    ctx().log_level = 2;
    line->SendToModem("AT\r", true, false);
    line->WaitForData(1, false, false);
    EXPECT_EQ(logLines().size(), 4);
}

TEST_F(ModemLineTest, WaitForConnect)
{
    struct Row {
        const char* name;
        quint32 status;
        bool ignoreCD;
        QByteArray answer;
        double answerAt;
        bool connected;
        qint64 maxMs;
    };
    const QList<Row> rows = {
        {"carrier detect on", 0x80, false, "", 0, true, 400},
        {"carrier detect ignored, CONNECT", 0x80, true, "CONNECT 1200\r\n", 3, true, 3600},
        {"BUSY ends the wait", 0, false, "BUSY\r\n", 2, false, 2500},
        {"NO CARRIER, carrier ignored", 0x80, true, "NO CARRIER\r\n", 1, false, 1500},
        {"NO DIALTONE", 0, false, "NO DIALTONE\r\n", 1, false, 1500},
        {"silence", 0, false, "", 0, false, 11000},
    };
    for (const Row& r : rows) {
        modem.status = r.status;
        modem.toPort.clear();
        modem.timed.clear();
        line->ReceiveBuffer.clear();
        if (!r.answer.isEmpty())
            modem.arriveAfter(r.answerAt, r.answer);
        const qint64 start = modem.nowMs;
        EXPECT_EQ(line->WaitForConnect(10, r.ignoreCD), r.connected) << r.name;
        EXPECT_LE(modem.nowMs - start, r.maxMs) << r.name;
    }
}

TEST_F(ModemLineTest, ClosedPortAndStopAreNotTouched)
{
    portOpen = false;
    line->SendToModem("AT\r", true, false);
    EXPECT_TRUE(modem.written.isEmpty());
    EXPECT_EQ(line->WaitForData(1, false, true), 0);

    portOpen = true;
    bool stop = false;
    line->Stopping = [&] { return stop; };
    line->ClearWaitTriggers();
    line->SetWaitTrigger("OK");
    // The stop begins in the middle of a wait (a handler run by the pause).
    modem.answer = nullptr;
    auto pause = line->Clock.pause;
    line->Clock.pause = [&, pause](double s) {
        pause(s);
        if (modem.nowMs >= 1000)
            stop = true;
    };
    const int polls = modem.polls;
    const qint64 start = modem.nowMs;
    EXPECT_EQ(line->WaitForData(20, true, false), 0);
    EXPECT_LE(modem.nowMs - start, 1100);
    EXPECT_LE(modem.polls - polls, 10);
    const int pollsAtStop = modem.polls;
    EXPECT_FALSE(line->WaitForConnect(60, false));
    line->SendToModem("AT\r", true, false);
    EXPECT_EQ(modem.polls, pollsAtStop);
    EXPECT_TRUE(modem.written.isEmpty());
}

}  // namespace
