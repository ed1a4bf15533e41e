// The TAP dialogue tables on the modem line in virtual time: init-string
// detection and its settings parsing, the login's prompt cycles and attempts,
// and the block transmission's answers, message limit and reconnect.
#include "connector/TapFakes.h"

#include "connector/line/ModemInit.h"
#include "connector/tap/TapLogin.h"
#include "connector/tap/TapTransmit.h"

using namespace TapBlocks;

namespace {

// Takes pointer and length, so control characters go in as they are and no terminator is looked
// for.
QByteArray bytes(std::initializer_list<char> list) { return QByteArray(list.begin(), qsizetype(list.size())); }

// The terminal's complete yes in one chunk: the ACK line, then the go-ahead ESC [ p. TapLogin
// needs both parts; an ACK alone counts as a failed attempt in LoginAttempts.
const QByteArray kAckGo = bytes({ACK, CR, ESC, '[', 'p', CR});

TEST(ModemInitTest, SettingsParsingAndLists)
{
    struct Row {
        const char* settings;
        qint32 baud;
        const char* first;
    };
    // A rate is read only from settings with a number before a comma: "9600" alone and
    // "fast,n,8,1" both give 0. Rate 0 still yields a candidate list, and it opens with the same
    // &N2 string as 1200 and 19200.
    const QList<Row> rows = {
        {"1200,e,7,1", 1200, "AT&F0Q0V1X4&D2&B1&K0&M0&N2"},
        {"300,n,8,1", 300, "AT&F0Q0V1X4&D2&B1&K0&M0&N1"},
        {"2400,n,8,1", 2400, "AT&F0Q0V1X4&D2&B1&K0&M0&N3"},
        {"9600,n,8,1", 9600, "AT&F0Q0V1X4&D2&B1&K0&M0&N6"},
        {"19200,n,8,1", 19200, "AT&F0Q0V1X4&D2&B1&K0&M0&N2"},
        {"9600", 0, "AT&F0Q0V1X4&D2&B1&K0&M0&N2"},
        {"fast,n,8,1", 0, "AT&F0Q0V1X4&D2&B1&K0&M0&N2"},
        {"", 0, "AT&F0Q0V1X4&D2&B1&K0&M0&N2"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ModemInit::BaudOfSettings(r.settings), r.baud) << r.settings;
        EXPECT_EQ(ModemInit::InitStringCandidates(ModemInit::BaudOfSettings(r.settings)).first(), r.first);
    }
    // List lengths matter to Detection below: a modem that refuses everything costs one command
    // per candidate, so 300 baud can take 17 commands where 2400 and 9600 end after 16.
    EXPECT_EQ(ModemInit::InitStringCandidates(300).size(), 17);
    EXPECT_EQ(ModemInit::InitStringCandidates(300).last(), "AT&F");
    EXPECT_EQ(ModemInit::InitStringCandidates(9600).at(11), "AT&FQ0V1X4&D2N0S37=9");
    EXPECT_EQ(ModemInit::InitStringCandidates(1200).at(9), "AT&FQ0V1X4&D2N0S37=5\\N0%C0");
    EXPECT_EQ(ModemInit::InitStringCandidates(2400).at(1), "AT&FQ0V1X4&D2N0+MS=V22B,0");
    EXPECT_EQ(ModemInit::InitStringCandidates(1200).size(), 16);
    EXPECT_EQ(ModemInit::PortDefinition("1200,e,7,1"), "baud=1200 parity=e data=7 stop=1");
    // Only the first three commas separate fields; whatever follows the third stays in the stop
    // part, extra comma included.
    EXPECT_EQ(ModemInit::PortDefinition("1200,e,7,1,x"), "baud=1200 parity=e data=7 stop=1,x");
}

using InitDetectTest = TapLineTest;

TEST_F(InitDetectTest, Detection)
{
    struct Row {
        const char* name;
        const char* settings;
        // An empty function stands for a modem that never answers.
        std::function<QByteArray(const QByteArray&)> modem;
        QString result;
        int commands;
        qint64 minMs, maxMs;
    };
    // The whole command must match, closing CR included. The inner lambda keeps its own copy of
    // the string, because it is called long after this parameter is gone.
    const auto accepts = [](const QByteArray& only) {
        return [only](const QByteArray& cmd) { return cmd == only + "\r" ? QByteArray("\r\nOK\r\n") : QByteArray("\r\nERROR\r\n"); };
    };
    // A refusal moves on to the next candidate at once, within 400 ms, while silence costs about 5
    // s each: 16 candidates on a dead line take at least 80 s of virtual time. When ERROR and OK
    // arrive together, the OK decides.
    const QList<Row> rows = {
        {"first taken", "1200,e,7,1", accepts("AT&F0Q0V1X4&D2&B1&K0&M0&N2"), "AT&F0Q0V1X4&D2&B1&K0&M0&N2", 1, 0, 400},
        {"300 baud, only the last", "300,n,8,1", accepts("AT&F"), "AT&F", 17, 0, 17 * 400},
        {"ERROR to all", "2400,n,8,1", accepts("none"), "", 16, 0, 16 * 400},
        {"both answers: OK wins", "1200,e,7,1", [](const QByteArray&) { return QByteArray("ERROR\r\nOK\r\n"); },
         "AT&F0Q0V1X4&D2&B1&K0&M0&N2", 1, 0, 400},
        {"silent modem", "9600,n,8,1", nullptr, "", 16, 16 * 5000, 16 * 5300},
    };
    for (const Row& r : rows) {
        modem.writes.clear();
        modem.answer = r.modem;
        // The virtual clock runs on from row to row, so only the difference to this start says
        // anything.
        const qint64 start = modem.nowMs;
        EXPECT_EQ(GetValidInitString(*line, r.settings), r.result) << r.name;
        EXPECT_EQ(modem.writes.size(), r.commands) << r.name;
        EXPECT_GE(modem.nowMs - start, r.minMs) << r.name;
        EXPECT_LE(modem.nowMs - start, r.maxMs) << r.name;
    }
}

// A terminal behind the fake port: prompts on CR (or not), answers logins
// from a list, blocks from another; empty answers are silence.
class TapDialogueTest : public TapLineTest {
protected:
    bool promptOnCr = true;
    // Answers are used in order and the last one repeats, so a single entry answers every attempt
    // alike.
    QList<QByteArray> loginAnswers{kAckGo};
    QList<QByteArray> blockAnswers{bytes({ACK, CR})};
    // The first two are counters and also positions in the answer lists; a test that sets one back
    // to 0 restarts its list.
    int logins = 0, blocks = 0, crs = 0;
    QList<QByteArray> blockSeen;

    void SetUp() override
    {
        TapLineTest::SetUp();
        installTerminal();
    }
    void installTerminal()
    {
        // The lambda reads the fixture's fields at each call, so tests can change promptOnCr or
        // the answer lists without installing the terminal again.
        modem.answer = [this](const QByteArray& d) -> QByteArray {
            // What was written is told apart by its form: a bare CR is a prod for the prompt, a
            // leading ESC a login, a leading STX a block.
            if (d == "\r") {
                ++crs;
                return promptOnCr ? QByteArray("ID=") : QByteArray();
            }
            if (d.startsWith(ESC)) {
                // The position is held at the last entry: {nak, nak, kAckGo} is read at 0, 1, 2,
                // while {ack} is read at 0 three times.
                const QByteArray a = loginAnswers.value(std::min<qsizetype>(logins, loginAnswers.size() - 1));
                ++logins;
                return a;
            }
            if (d.startsWith(STX)) {
                blockSeen << d;
                const QByteArray a = blockAnswers.value(std::min<qsizetype>(blocks, blockAnswers.size() - 1));
                ++blocks;
                return a;
            }
            // Anything else, such as the EOT that ends a connection, gets no answer.
            return QByteArray();
        };
    }
};

TEST_F(TapDialogueTest, PromptCycles)
{
    struct Row {
        const char* name;
        bool direct;
        bool prompts;
        QByteArray early;  // what stood in the buffer after the connection
        bool accepted;
        int crs;
        qint64 minMs, maxMs;
    };
    // A dialled line is listened to for 2 s before the first CR, a direct one is prodded at once.
    // Both give up after about 14 s, by then with three CRs sent on the dialled line and four on
    // the direct one. A prompt is recognised in either case of its letters.
    const QList<Row> rows = {
        {"prompt on its own, dialled", false, false, "ID=", true, 0, 0, 600},
        {"prompt in lower case", false, false, "\r\nid=", true, 0, 0, 600},
        {"needs prodding, dialled", false, true, "", true, 1, 2000, 2800},
        {"needs prodding, direct", true, true, "", true, 1, 0, 800},
        {"silent, dialled", false, false, "", false, 3, 14000, 14800},
        {"silent, direct", true, false, "", false, 4, 14000, 14800},
    };
    for (const Row& r : rows) {
        crs = 0;
        logins = 0;
        promptOnCr = r.prompts;
        // The prompt may have arrived before TapLogin is called, so the login has to look at what
        // is already buffered; with "ID=" there it sends no CR at all.
        line->ReceiveBuffer = r.early;
        const qint64 start = modem.nowMs;
        TapLoginSettings s;
        s.Direct = r.direct;
        EXPECT_EQ(TapLogin(*line, s), r.accepted) << r.name;
        EXPECT_EQ(crs, r.crs) << r.name;
        // Without a prompt no login line goes out, so the password is not sent to a silent line.
        EXPECT_EQ(logins, r.accepted ? 1 : 0) << r.name;
        EXPECT_GE(modem.nowMs - start, r.minMs) << r.name;
        EXPECT_LE(modem.nowMs - start, r.maxMs) << r.name;
    }
}

TEST_F(TapDialogueTest, LoginAttempts)
{
    const QByteArray ack = bytes({ACK, CR});
    const QByteArray nak = bytes({NAK, CR});
    const QByteArray eot = bytes({EOT, CR});
    const QByteArray go = bytes({ESC, '[', 'p', CR});
    struct Row {
        const char* name;
        QList<QByteArray> answers;
        QList<QByteArray> lateGoAhead;  // arrives 1 s after an ACK
        bool accepted;
        int logins;
    };
    // Three attempts are the limit, whatever mix of NAK, EOT, silence or missing go-ahead uses
    // them up.
    const QList<Row> rows = {
        {"ACK and go-ahead in one read", {kAckGo}, {}, true, 1},
        {"go-ahead a second after the ACK", {ack}, {go}, true, 1},
        {"NAK twice, then accepted", {nak, nak, kAckGo}, {}, true, 3},
        {"EOT is a refusal, not a disconnect", {eot, kAckGo}, {}, true, 2},
        {"ACK without go-ahead three times", {ack}, {}, false, 3},
        {"silence", {QByteArray()}, {}, false, 3},
        {"NAK three times", {nak}, {}, false, 3},
    };
    for (const Row& r : rows) {
        logins = 0;
        loginAnswers = r.answers;
        // Bytes still scheduled or waiting from the previous row would otherwise be read as
        // answers to this one.
        modem.timed.clear();
        modem.toPort.clear();
        if (!r.lateGoAhead.isEmpty()) {
            // This answers in place of the terminal, so it must count logins itself. The go-ahead
            // is scheduled only when the login is seen, which makes it arrive in a separate read
            // after the ACK.
            modem.answer = [&, r](const QByteArray& d) -> QByteArray {
                if (d.startsWith(ESC)) {
                    ++logins;
                    modem.arriveAfter(1, r.lateGoAhead.first());
                    return r.answers.first();
                }
                return QByteArray();
            };
        }
        // With the prompt already present, the rows exercise the login attempts alone.
        line->ReceiveBuffer = "ID=";
        TapLoginSettings s;
        s.Password = "  secret ";
        EXPECT_EQ(TapLogin(*line, s), r.accepted) << r.name;
        EXPECT_EQ(logins, r.logins) << r.name;
        // The blanks around the password are cut off. As the last write is a login even in the
        // refused rows, nothing more is sent after the third failure.
        EXPECT_EQ(modem.writes.last(), QByteArray("\x1bPG1secret\r")) << r.name;
        installTerminal();  // a fresh terminal for the next row
        modem.writes.clear();
    }
}

TEST_F(TapDialogueTest, LoginLogAndInterCommandDelay)
{
    promptOnCr = true;
    TapLoginSettings s;
    s.InterCommandDelay = 500;
    const qint64 start = modem.nowMs;
    ASSERT_TRUE(TapLogin(*line, s));
    // 2 s of listening, then half a second before the CR and before the login.
    EXPECT_GE(modem.nowMs - start, 3000);
    const QStringList lines = logLines();
    // Only these two lines are pinned to their places; the later ones may stand anywhere in the
    // log.
    EXPECT_EQ(lines.mid(0, 2), QStringList({"Connected to carrier", "Waiting for protocol initialization"}));
    EXPECT_TRUE(lines.contains("Sent:<CR>"));
    EXPECT_TRUE(lines.contains("Sent: (CENSORED)"));
    EXPECT_TRUE(lines.contains("TAP protocol detected"));
    EXPECT_TRUE(lines.contains("Automatic TAP mode accepted"));
    EXPECT_FALSE(lines.join('\n').contains("secret"));
}

TEST_F(TapDialogueTest, LoginAtLevelTwoLogsNoTraffic)
{
    // Level 2 drops the lines about sent and received data but leaves the login itself unchanged.
    ctx().log_level = 2;
    line->ReceiveBuffer = "ID=";
    ASSERT_TRUE(TapLogin(*line, TapLoginSettings{}));
    for (const QString& l : logLines())
        EXPECT_FALSE(l.startsWith("Sent") || l.startsWith("Received")) << l.toStdString();
    EXPECT_EQ(modem.writes.last(), QByteArray("\x1bPG1\r"));  // empty password
}

TEST_F(TapDialogueTest, BlockAnswers)
{
    struct Row {
        const char* name;
        QByteArray answer;
        bool done, permanent, disconnecting;
        qint32 failed;
        const char* logLine;
    };
    // FailedAttempts tells the outcomes apart: a NAK adds 1 and sets no flag, so the message stays
    // open for another try, while RS, a requested disconnect and silence bring it to 2 at once. An
    // ACK wins over a NAK in the same read.
    const QList<Row> rows = {
        {"ACK", bytes({ACK, CR}), true, false, false, 0, "Block sent successfully"},
        {"ACK and NAK together", bytes({ACK, CR, NAK, CR}), true, false, false, 0, "Block sent successfully"},
        {"NAK", bytes({NAK, CR}), false, false, false, 1, "Checksum error. Retrying block"},
        {"RS", bytes({RS, CR}), false, true, false, 2, "Bad ID or message content. Message aborted"},
        {"ESC EOT", bytes({ESC, EOT, CR}), false, false, true, 2, "Disconnect requested by carrier. Disconnecting"},
        {"silence", QByteArray(), false, false, true, 2, "No response from carrier. Disconnecting"},
    };
    for (const Row& r : rows) {
        blocks = 0;
        blockSeen.clear();
        blockAnswers = {r.answer};
        // A new object for each row, so that flags and attempts start clear.
        TapTransmission t(*line);
        int rejected = 0;
        t.RejectMessage = [&] { ++rejected; };
        t.StartMessage();
        // Eleven characters fit the size of 240, so there is one packet and no "1of1:" in front of
        // the text.
        const QList<QByteArray> packets = DividePackets("Server down", 240, QByteArray());
        t.SendPackets(packets, "1234567", 7);
        EXPECT_EQ(t.MessageDone, r.done) << r.name;
        EXPECT_EQ(t.PermanentFailure, r.permanent) << r.name;
        EXPECT_EQ(t.Disconnecting, r.disconnecting) << r.name;
        EXPECT_EQ(t.FailedAttempts, r.failed) << r.name;
        EXPECT_EQ(rejected, r.permanent ? 1 : 0) << r.name;
        EXPECT_EQ(blocks, 1) << r.name;  // one transmission a block and connection
        EXPECT_TRUE(logLines().contains(r.logLine)) << r.name;
        // The text is there after a failure too; MessageDone is what tells whether the carrier
        // took it.
        EXPECT_EQ(t.DeliveredText, "Server down");
    }
    // Same bytes as the known vector in BlocksAndChecksums, here as they went over the line.
    EXPECT_EQ(blockSeen.first().toHex(' '),
              QByteArray("02 31 32 33 34 35 36 37 0d 53 65 72 76 65 72 20 64 6f 77 6e 0d 03 35 3d 3a 0d"));
}

TEST_F(TapDialogueTest, MessageLimitReconnectsAndResumesThePendingBlock)
{
    TapTransmission t(*line);
    // The limit counts blocks over the whole connection, not messages: StartMessage between the
    // texts does not reset it.
    t.MessageLimit = 2;
    int reconnects = 0;
    QList<int> blocksAtReconnect;
    t.Reconnect = [&] {
        ++reconnects;
        // Noting the block count shows when the reconnect came: after two blocks, before the
        // third.
        blocksAtReconnect << blocks;
        return true;
    };
    // Three single-block messages: the third goes out on a new connection.
    for (const char* text : {"one", "two", "three"}) {
        t.StartMessage();
        t.SendPackets({QByteArray(text)}, "55", 2);
        EXPECT_TRUE(t.MessageDone) << text;
    }
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(blocksAtReconnect, QList<int>{2});
    EXPECT_EQ(t.ConnectionBlockCount, 1);
    const QByteArray eot = bytes({EOT, CR});
    EXPECT_EQ(modem.writes.count(eot), 1);
    EXPECT_TRUE(logLines().contains("Carrier message limit reached, Reconnecting..."));

    // A message of three blocks: the limit falls between blocks 2 and 3, and
    // block 3 opens the new connection without the pager id.
    blockSeen.clear();
    blocks = 0;
    reconnects = 0;
    // The first part left the count at 1. Without a new start the limit would already fall after
    // this message's first block.
    t.StartConnection();
    t.StartMessage();
    // The last argument is the length of the pager id. Two characters leave 246 bytes of text a
    // block, so these 728 bytes go out as 246, 246 and 236.
    t.SendPackets({QByteArray(246 * 3 - 10, 'm')}, "55", 2);
    EXPECT_TRUE(t.MessageDone);
    EXPECT_EQ(reconnects, 1);
    ASSERT_EQ(blockSeen.size(), 3);
    // The literal is split because a hex escape takes in every hex digit that follows: "\x0255"
    // would not be STX and "55".
    EXPECT_TRUE(blockSeen[0].startsWith(QByteArray("\x02" "55\r")));
    EXPECT_TRUE(blockSeen[2].startsWith(QByteArray("\x02mmm")));
    // US closes the text of a block that others follow; the last block has CR and ETX there.
    EXPECT_TRUE(blockSeen[1].contains(US));
    EXPECT_TRUE(logLines().contains("Working on block 3 of 3"));
}

TEST_F(TapDialogueTest, FailedReconnectStopsTheMessageWhereItStood)
{
    TapTransmission t(*line);
    t.MessageLimit = 1;
    t.Reconnect = [] { return false; };
    t.StartMessage();
    t.SendPackets({QByteArray("one")}, "55", 2);
    t.StartMessage();
    t.SendPackets({QByteArray("two")}, "55", 2);
    EXPECT_TRUE(t.ReconnectFailed);
    EXPECT_FALSE(t.ReconnectPending);
    EXPECT_FALSE(t.MessageDone);
    // A failed reconnect is not charged to the message as an attempt, and "two" never reaches the
    // line: the one block seen is "one".
    EXPECT_EQ(t.FailedAttempts, 0);
    EXPECT_EQ(blocks, 1);
}

TEST_F(TapDialogueTest, PacketsAndTheirPauses)
{
    TapTransmission t(*line);
    t.InterMessageDelay = 500;
    t.StartMessage();
    const QList<QByteArray> packets = DividePackets("aa|bb|cc", 240, "|");
    const qint64 start = modem.nowMs;
    t.SendPackets(packets, "9", 1);
    EXPECT_TRUE(t.MessageDone);
    EXPECT_EQ(t.DeliveredText, "1of3:aa\r\n\r\n2of3:bb\r\n\r\n3of3:cc");
    // Three packets have two gaps of 500 ms between them.
    EXPECT_GE(modem.nowMs - start, 1000);
    const QStringList lines = logLines();
    EXPECT_EQ(lines.count("Packet sent successfully"), 1);
    EXPECT_TRUE(lines.contains("Working on packet 3 of 3"));
    // A packet that fits one block gets no progress line for its block.
    EXPECT_FALSE(lines.contains("Working on block 1 of 1"));
}

}  // namespace
