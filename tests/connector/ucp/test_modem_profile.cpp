// The modem connection's profiles in virtual time on the in-process fake
// port: the reset texts of each dialogue (TAP, UCP, raw serial, touch tones)
// and the missing "Unable to reset" line of tones, the "Ignoring CD" line of
// TAP alone, the hang-up's attempts and pauses, carrier detect against
// IgnoreCD, the settings of a toneless carrier, a port that does not open, a
// write that fails, and a dial string that holds a line end.
#include "connector/TapFakes.h"

#include "connector/line/ModemConnect.h"

namespace {

// The fake port with what the profile table needs besides answers: DTR
// changes (carrier detect follows DTR), opens and writes that fail.
class ProfilePortBackend : public FakeModemBackend {
public:
    ProfilePortBackend(FakeModem* m, bool* failOpen, bool* failWrite, QList<bool>* dtr, bool* cdFollowsDtr)
        : FakeModemBackend(m), m_(m), failOpen_(failOpen), failWrite_(failWrite), dtr_(dtr), cdFollowsDtr_(cdFollowsDtr)
    {
    }
    int open(const QString& device) override { return *failOpen_ ? EBUSY : FakeModemBackend::open(device); }
    int write(const QByteArray& d, int ms, qint64& written) override
    {
        if (*failWrite_)
            return EIO;
        return FakeModemBackend::write(d, ms, written);
    }
    int setLine(int line, bool on) override
    {
        if (line == 2) {
            *dtr_ << on;
            if (*cdFollowsDtr_)
                m_->status = on ? 128 : 0;
        }
        return 0;
    }

private:
    FakeModem* m_;
    bool* failOpen_;
    bool* failWrite_;
    QList<bool>* dtr_;
    bool* cdFollowsDtr_;
};

class ModemProfileTest : public TapLineTest {
protected:
    bool failOpen = false, failWrite = false, cdFollowsDtr = true, answerHangup = true, answerReset = true;
    QList<bool> dtr;
    ModemSetUpSettings s;

    void SetUp() override
    {
        TapLineTest::SetUp();
        modCOMM::CloseAll();
        portOpen = false;
        modCOMM::SetBackendFactory([this] {
            return std::make_unique<ProfilePortBackend>(&modem, &failOpen, &failWrite, &dtr, &cdFollowsDtr);
        });
        s.ConnectorPort = 7;
        s.ModemSettings = "9600,n,8,1";
        s.PhoneNumber = "5550100";
        modem.answer = [this](const QByteArray& d) -> QByteArray {
            if (d.startsWith("ATD")) {
                modem.arriveAfter(3, "\r\nCONNECT 9600\r\n");
                return QByteArray();
            }
            if (d.startsWith("ATH"))
                return answerHangup ? QByteArray("\r\nOK\r\n") : QByteArray();
            return answerReset ? QByteArray("\r\nOK\r\n") : QByteArray();
        };
    }
    QStringList since(qsizetype before) { return logLines().mid(before); }
};

TEST_F(ModemProfileTest, ResetTextsOfEachDialogue)
{
    answerReset = false;
    const struct {
        const char* name;
        ModemProfile profile;
        const char* attempt;
        const char* unable;  // "" for none
    } rows[] = {{"tap", ModemProfile::Tap(), "Attempting to reset modem", "Unable to reset modem"},
                {"ucp", ModemProfile::Ucp(), "Attempting to reset modem", "Unable to reset modem"},
                {"serial", ModemProfile::Serial(), "Attempting to reset connection", "Unable to reset connection"},
                {"tone", ModemProfile::Tone(), "Attempting to reset modem", ""}};
    for (const auto& r : rows) {
        ModemConnection connection(*line, r.profile);
        const qsizetype before = logLines().size();
        modem.writes.clear();
        EXPECT_FALSE(connection.SetUp(s)) << r.name;
        const QStringList lines = since(before);
        EXPECT_EQ(lines.count(r.attempt), 5) << r.name;
        EXPECT_EQ(lines.contains("Unable to reset modem") || lines.contains("Unable to reset connection"), *r.unable != 0)
            << r.name;
        if (*r.unable) {
            EXPECT_TRUE(lines.contains(r.unable)) << r.name;
        }
        EXPECT_EQ(modem.writes.size(), 5) << r.name;  // five wake-ups, no dial
    }
    answerReset = true;
    ModemConnection serial(*line, ModemProfile::Serial());
    const qsizetype before = logLines().size();
    ASSERT_TRUE(serial.SetUp(s));
    const QStringList lines = since(before);
    EXPECT_TRUE(lines.contains("Connection reset"));
    EXPECT_FALSE(lines.contains("Modem reset"));
}

// Only TAP says whether it ignores carrier detect; every profile connects on
// carrier detect alone unless IgnoreCD, and on "CONNECT" with it.
TEST_F(ModemProfileTest, CarrierDetectAndTheIgnoreCdLine)
{
    const struct {
        const char* name;
        ModemProfile profile;
        bool ignoreCd;
        bool cdLine;
        qint64 maxMs;  // virtual time of the set-up
    } rows[] = {{"tap, CD", ModemProfile::Tap(), false, true, 11000},
                {"ucp, CD", ModemProfile::Ucp(), false, false, 11000},
                {"ucp, ignoring CD", ModemProfile::Ucp(), true, false, 14000}};
    for (const auto& r : rows) {
        ModemConnection connection(*line, r.profile);
        s.IgnoreCD = r.ignoreCd;
        modem.status = 128;  // carrier detect on from the start
        cdFollowsDtr = false;
        const qsizetype before = logLines().size();
        const qint64 start = modem.nowMs;
        EXPECT_TRUE(connection.SetUp(s)) << r.name;
        EXPECT_LE(modem.nowMs - start, r.maxMs) << r.name;
        // Tone dialling waits 2 + 6 s before looking; the CONNECT comes at 3 s.
        EXPECT_GE(modem.nowMs - start, 9000) << r.name;
        const QStringList lines = since(before);
        EXPECT_EQ(lines.contains("Not Ignoring CD") || lines.contains("Ignoring CD"), r.cdLine) << r.name;
        EXPECT_TRUE(lines.contains("Waiting for connection")) << r.name;
    }
    // No text and carrier detect on: connected unless IgnoreCD.
    modem.answer = [](const QByteArray& d) { return d.startsWith("ATD") ? QByteArray() : QByteArray("\r\nOK\r\n"); };
    for (const bool ignore : {false, true}) {
        ModemConnection connection(*line, ModemProfile::Ucp());
        s.IgnoreCD = ignore;
        EXPECT_EQ(connection.SetUp(s), !ignore) << ignore;
    }
}

TEST_F(ModemProfileTest, HangUpAttemptsAndPauses)
{
    const struct {
        const char* name;
        ModemProfile profile;
        bool answered;
        int commands;
        qint64 ms;  // virtual time from the call to the end
    } rows[] = {
        // 0.5 s before, DTR off, carrier detect gone at the first look, 0.5 s,
        // DTR on, 0.5 s, the answer at once or the 3 s wait for it.
        {"ucp answered", ModemProfile::Ucp(), true, 1, 1500},
        {"tone answered", ModemProfile::Tone(), true, 1, 0},
        {"ucp silent", ModemProfile::Ucp(), false, 3, 500 + 3 * (1000 + 3000)},
        {"tone silent", ModemProfile::Tone(), false, 2, 2 * 3000},
    };
    for (const auto& r : rows) {
        ASSERT_EQ(modCOMM::CommOpen(7, QStringLiteral("/dev/fake"), QStringLiteral("9600,n,8,1")), 0);
        portOpen = true;
        answerHangup = r.answered;
        modem.status = 128;
        dtr.clear();
        modem.writes.clear();
        ModemConnection connection(*line, r.profile);
        const qsizetype before = logLines().size();
        const qint64 start = modem.nowMs;
        connection.HangUp(s);
        EXPECT_EQ(modem.writes.size(), r.commands) << r.name;
        EXPECT_EQ(dtr.size(), 2 * r.commands) << r.name;  // off, then on, each attempt
        EXPECT_NEAR(double(modem.nowMs - start), double(r.ms), 150.0) << r.name;
        EXPECT_EQ(portOpen, r.answered) << r.name;  // a modem that never confirms gets a fresh open
        EXPECT_EQ(since(before).contains("Modem hung up"), r.answered) << r.name;
        modCOMM::CloseAll();
    }
}

// A port that does not open: TAP keeps spending its resets on it; the others
// say so and are not connected, on a direct line too.
TEST_F(ModemProfileTest, PortThatDoesNotOpen)
{
    failOpen = true;
    const struct {
        const char* name;
        ModemProfile profile;
        bool direct;
        bool connected;
        bool openLine;
    } rows[] = {{"tap", ModemProfile::Tap(), false, false, false},
                {"tap direct", ModemProfile::Tap(), true, true, false},
                {"ucp", ModemProfile::Ucp(), false, false, true},
                {"ucp direct", ModemProfile::Ucp(), true, false, true},
                {"serial direct", ModemProfile::Serial(), true, false, true}};
    for (const auto& r : rows) {
        ModemConnection connection(*line, r.profile);
        s.Direct = r.direct;
        const qsizetype before = logLines().size();
        EXPECT_EQ(connection.SetUp(s), r.connected) << r.name;
        EXPECT_TRUE(line->OpenFailed) << r.name;
        const QStringList lines = since(before);
        EXPECT_EQ(lines.contains("Unable to open COM7 - port in use or doesn't exist"), r.openLine) << r.name;
        EXPECT_EQ(lines.contains("Attempting to reset modem"), !r.openLine && !r.direct) << r.name;
    }
    failOpen = false;
    ModemConnection connection(*line, ModemProfile::Ucp());
    s.Direct = true;
    EXPECT_TRUE(connection.SetUp(s));
    EXPECT_FALSE(line->OpenFailed);
}

TEST_F(ModemProfileTest, FailedWriteIsKeptUntilTheNextWrite)
{
    ModemConnection connection(*line, ModemProfile::Serial());
    s.Direct = true;
    ASSERT_TRUE(connection.SetUp(s));
    line->SendToModem("record", true, false);
    EXPECT_FALSE(line->WriteFailed);
    failWrite = true;
    line->SendToModem("record", true, false);
    EXPECT_TRUE(line->WriteFailed);
    failWrite = false;
    line->SendToModem("record", true, false);
    EXPECT_FALSE(line->WriteFailed);
    modCOMM::CloseAll();
    portOpen = false;
    line->SendToModem("record", true, false);
    EXPECT_TRUE(line->WriteFailed);  // a closed port takes nothing
}

// A line end in the prefix or the number would end the dial command and run
// the rest as modem commands: no dial at all.
TEST_F(ModemProfileTest, DialStringWithALineEndIsRefused)
{
    const struct {
        const char* prefix;
        const char* number;
        bool dialled;
    } rows[] = {{" 9, ", "5550100", true},
                {"9", "555\rATDT19005550000", false},
                {"9\n", "5550100", false},
                {"", "", true}};
    for (const auto& r : rows) {
        ModemConnection connection(*line, ModemProfile::Ucp());
        s.DialPrefix = r.prefix;
        s.PhoneNumber = r.number;
        modem.writes.clear();
        const qsizetype before = logLines().size();
        EXPECT_EQ(connection.SetUp(s), r.dialled) << r.number;
        bool anyDial = false;
        for (const QByteArray& w : modem.writes)
            anyDial = anyDial || w.startsWith("ATD");
        EXPECT_EQ(anyDial, r.dialled) << r.number;
        EXPECT_EQ(since(before).contains("Invalid dial string"), !r.dialled) << r.number;
    }
}

TEST_F(ModemProfileTest, ToneTakesDefaultSettingsForAnEmptyCarrierField)
{
    ModemConnection connection(*line, ModemProfile::Tone());
    s.ModemSettings.clear();
    const qsizetype before = logLines().size();
    connection.PreparePort(s);
    EXPECT_TRUE(portOpen);
    EXPECT_TRUE(since(before).contains("Setting communication parameters (1200,n,8,1)"));
    EXPECT_EQ(modem.applied.baud, 1200);
    EXPECT_EQ(line->PortSettings, "1200,n,8,1");
}

}  // namespace
