// The packet loop through the engine with a fake line: the division at a
// break text and by size (numbered, cut at a natural break, counted in
// characters), the sent text joined by CR LF CR LF, the stop at the first
// refused packet (the message fails), and the per-packet limit that
// reconnects and resumes at the same packet.
#include "connector/DialFormDb.h"
#include "connector/core/PacketLoop.h"

namespace {

// A run whose wire is a list: every packet is recorded, those whose number
// is in refuse are not accepted; limit packets per connection.
struct FakeLine {
    QStringList sent;
    QList<int> refuse;
    int limit = 0;
    int connects = 0;
};
FakeLine* line = nullptr;

class PacketRun : public DeliveryRun {
public:
    explicit PacketRun(frmDial& f) : DeliveryRun(f, "SendFake"), loop(*this) { variance.limitByMessage = false; }
    bool connect() override
    {
        ++line->connects;
        perConnection = 0;
        return true;
    }
    void disconnect() override {}
    Transmit transmit(const QString&, const QString& body) override
    {
        if (!loop.InMessage() || !resuming)
            loop.Start(PacketLoop::Divide(body, f.CarrierRs->Fields("maxchars").toCLng().value_or(0),
                                          Merged.MessageBreakChar));
        resuming = false;
        const Transmit t = loop.Run(
            [](const QString& packet, int index, int) {
                line->sent << packet;
                return !line->refuse.contains(index);
            },
            [this] {
                if (line->limit == 0 || perConnection < line->limit) {
                    ++perConnection;
                    return false;
                }
                resuming = true;
                return true;
            });
        Transcript = loop.Sent();
        return t;
    }
    bool runCountsAsFailed() const override { return !RunDelivered && RunFailing && !ReconnectPending; }
    PacketLoop loop;
    int perConnection = 0;
    bool resuming = false;
};

class PacketLoopTest : public DialFormDb {
protected:
    void SetUp() override
    {
        DialFormDb::SetUp();
        if (HasFatalFailure())
            return;
        line = &fake;
        DialDispatch::Register("pkt", [](frmDial& f) {
            PacketRun run(f);
            run.Run();
        });
        addCarrier("P", "pkt", "");
        db->Execute("UPDATE \"users\" SET \"maxchars\" = 0");
    }
    void TearDown() override
    {
        line = nullptr;
        DialFormDb::TearDown();
    }
    FakeLine fake;
};
ZL_DB_ENGINES(PacketLoopTest);

TEST_P(PacketLoopTest, DivisionTable)
{
    const struct {
        const char* text;
        int maxchars;
        const char* breakText;  // nullptr: not set
        QStringList packets;
    } cases[] = {
        {"a||b", 0, "|", {"1of3:a", "2of3:", "3of3:b"}},
        {"abc", 3, nullptr, {"abc"}},
        {"one two three four five six", 20, nullptr, {"1of3:one two ", "2of3:three four ", "3of3:five six"}},
        {"abcdefghijklmnopqrstuvwxyz", 20, nullptr, {"1of2:abcdefghijklm", "2of2:nopqrstuvwxyz"}},
        {"no break text here", 0, "#", {"no break text here"}},
        {"", 10, nullptr, {""}},
        // Sizes and the look-back count characters: an emoji is one, never split.
        {"🔥🔥🔥", 3, nullptr, {"🔥🔥🔥"}},
        {"🔥🔥🔥🔥 🔥🔥🔥🔥🔥🔥", 10, nullptr, {"1of4:🔥🔥🔥", "2of4:🔥 ", "3of4:🔥🔥🔥", "4of4:🔥🔥🔥"}},
    };
    for (const auto& c : cases) {
        TemplateText breakText{c.breakText != nullptr, QString(c.breakText ? c.breakText : "")};
        EXPECT_EQ(PacketLoop::Divide(c.text, c.maxchars, breakText), c.packets) << c.text;
    }
}

TEST_P(PacketLoopTest, EveryPacketMustBeAccepted)
{
    db->Execute("UPDATE \"carriers\" SET \"maxchars\" = 20");
    const int ok = addMessage("P", "one two three four five six");
    sendPass("P");
    EXPECT_EQ(fake.sent.size(), 3);
    EXPECT_TRUE(colFlag(ok, "sent"));
    EXPECT_TRUE(ownLog().contains("Message broken into 3 packets\r\n"));
    EXPECT_TRUE(ownLog().contains("Working on packet 2 of 3\r\n"));
    EXPECT_TRUE(messageLog().contains("Sent Msg:1of3:one two <13><10><13><10>2of3:three four <13><10><13><10>3of3:five six"))
        << messageLog().toStdString();

    // The second packet refused: the third never goes, the message fails.
    fake.sent.clear();
    fake.refuse = {2};
    const int refused = addMessage("P", "one two three four five six");
    sendPass("P");
    EXPECT_EQ(fake.sent, (QStringList{"1of3:one two ", "2of3:three four "}));
    EXPECT_FALSE(colFlag(refused, "sent"));
    EXPECT_EQ(col(refused, "retries"), "1");
}

TEST_P(PacketLoopTest, LimitReconnectsAtTheSamePacket)
{
    db->Execute("UPDATE \"carriers\" SET \"maxchars\" = 20");
    fake.limit = 2;
    const int id = addMessage("P", "one two three four five six");
    sendPass("P");
    EXPECT_EQ(fake.sent, (QStringList{"1of3:one two ", "2of3:three four ", "3of3:five six"}));
    EXPECT_EQ(fake.connects, 2);
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_TRUE(messageLog().contains("Sent Msg:1of3:one two <13><10><13><10>2of3:three four <13><10><13><10>3of3:five six"));
}

}  // namespace
