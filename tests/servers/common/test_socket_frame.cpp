// The socket servers' frame: the settings reader and its value rules, the
// escape decoding, the PIN list, the instance rule, and the tick's day
// bookkeeping on a fake clock (the Sunday restart, once, Friday to Monday).
#include "servers/common/ProfileIni.h"
#include "servers/common/SocketListener.h"
#include "servers/common/SocketServerModule.h"
#include "servers/common/TPinInfo.h"

#include "support/ZlTest.h"

#include <gtest/gtest.h>

namespace {

// Feeds small files and tables to the pieces the socket servers share. Settings and PIN lists are
// written to the test's folder and read back through their readers, while the escape decoder and
// the instance rule are called directly. The tick runs in a module that merely counts listener
// stops and starts, on a clock the test moves by hand.
class SocketFrameTest : public ZlTest {};

TEST_F(SocketFrameTest, ProfileIniReadsKeysCaseBlindWithTheValueRules)
{
    writeFile(path("s.ini"), "[Other]\nPort=1\n[Server]\nport = 0x1389\nDetailedLog=True\nArchiveLog=1\n"
                             "Quoted= \"  a b \"\nEmpty=\nNeg=-$10\nOutputFolder=/x\nLogfolder=\n");
    const ProfileIni ini(path("s.ini"));
    EXPECT_TRUE(ini.Exists());
    // Port=1 under [Other] is ignored, and 0x1389 is read as hexadecimal: 4096 + 768 + 128 + 9 =
    // 5001.
    EXPECT_EQ(ini.ReadNumber(QStringLiteral("Port"), 444), 5001);
    EXPECT_TRUE(ini.ReadFlag(QStringLiteral("DetailedLog"), true));   // a word keeps the default
    EXPECT_FALSE(ini.ReadFlag(QStringLiteral("DetailedLog"), false));
    EXPECT_TRUE(ini.ReadFlag(QStringLiteral("ArchiveLog"), false));
    EXPECT_EQ(ini.ReadString(QStringLiteral("QUOTED")), QStringLiteral("  a b "));
    EXPECT_TRUE(ini.Has(QStringLiteral("Empty")));
    // A key that is present but empty gives the empty string; the default is only for an absent
    // key.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Empty"), QStringLiteral("d")), QString());
    EXPECT_EQ(ini.ReadString(QStringLiteral("Absent"), QStringLiteral("d")), QStringLiteral("d"));
    // A dollar sign also marks hexadecimal, and the minus stands before it: -$10 is -16.
    EXPECT_EQ(ini.ReadNumber(QStringLiteral("Neg"), 0), -16);
    EXPECT_EQ(ini.ReadFolder(QStringLiteral("OutputFolder"), QString()), QStringLiteral("/x/"));
    // The closing slash is added even to an empty value, so the result is "/" and not the default.
    EXPECT_EQ(ini.ReadFolder(QStringLiteral("Logfolder"), QStringLiteral("/p/")), QStringLiteral("/"));
    EXPECT_FALSE(ProfileIni(path("none.ini")).Exists());
}

TEST_F(SocketFrameTest, DecodeCharCodesStopsAtTheFirstBackslashWithoutThreeDigits)
{
    // Codes are three decimal digits: \013 is a carriage return, \065 is A. At a backslash without
    // three digits decoding ends and the rest stays as it is, which is why the \013 in the fifth
    // case survives.
    const struct {
        const char* in;
        QString out;
    } cases[] = {
        {"\\013\\010", QStringLiteral("\r\n")},
        {"\\065\\066", QStringLiteral("AB")},
        {"\\06", QStringLiteral("\\06")},
        {"x\\y", QStringLiteral("x\\y")},
        {"a\\b\\013", QStringLiteral("a\\b\\013")},
        {"\\300\\065", QStringLiteral("\\300A")},  // above 255: kept, decoding goes on
        {"\\128", QString(QChar(0x20AC))},         // Windows-1252
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeCharCodes(QString::fromLatin1(c.in)), c.out) << c.in;
}

TEST_F(SocketFrameTest, PinInfoSkipsBadLinesAndLooksUpByNumberOrText)
{
    writeFile(path("pininfo.TXT"), "1,2,\n# c,d,e\n;x,y,z\n 1,2,3\n100,199\n100,199,sales\n"
                                   "q,q,\"two words\"\nr,r,two words\n"
                                   "a,m,first\nn,z,second\n\"jsmith\",\"jsmith\",\"ZL_Recipient\"\n*,*,catch\n");
    TPinInfo pins;
    ASSERT_TRUE(pins.GetPinInfo(home() + QStringLiteral("/")));
    // 1500 sorts between 100 and 199 as text but is compared as a number, so it falls to the *
    // line. bb goes there too, although it sorts between a and m. q fits both q,q and n,z, and the
    // earlier line wins.
    const struct {
        const char* id;
        const char* recipient;
    } cases[] = {
        {"150", "sales"}, {"1500", "catch"}, {"99", "catch"}, {"099", "catch"}, {"B", "first"},
        {"p", "second"},  {"bb", "catch"},   {"JSMITH", "ZL_Recipient"},        {"q", "two words"},
        {"r", "two"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pins.GetRecipient(QString::fromLatin1(c.id)), QString::fromLatin1(c.recipient)) << c.id;
    // A blank separates fields just as a comma does, which is why r gets only "two" above. A
    // doubled quote inside quotes stands for one, and a trailing comma adds an empty field.
    EXPECT_EQ(TPinInfo::SplitCommaText(QStringLiteral("a, \"b,\"\"c\" d,")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b,\"c"), QStringLiteral("d"), QString()}));
}

// A missing file fails under both rules. An empty one satisfies OpenedAndRead but not AnyLine,
// which needs a line.
TEST_F(SocketFrameTest, PinInfoResultRulesOfTheTwoServers)
{
    const QString folder = home() + QStringLiteral("/");
    TPinInfo snpp(TPinInfo::ResultRule::OpenedAndRead);
    TPinInfo tap(TPinInfo::ResultRule::AnyLine);
    EXPECT_FALSE(snpp.GetPinInfo(folder));
    EXPECT_FALSE(tap.GetPinInfo(folder));
    writeFile(path("PinInfo.txt"), "");
    EXPECT_TRUE(snpp.GetPinInfo(folder));
    EXPECT_FALSE(tap.GetPinInfo(folder));
    EXPECT_EQ(snpp.GetRecipient(QStringLiteral("1")), QString());
}

// The standard name has 12 characters. One or two more are taken as the tag; the same length, or
// three more, gives "1".
TEST_F(SocketFrameTest, InstanceTagByTheLengthOfTheServiceName)
{
    const QString std = QStringLiteral("ZLSNPPServer");
    const struct {
        const char* name;
        const char* tag;
    } cases[] = {{"ZLSNPPServer", "1"}, {"ZLSNPPServer2", "2"}, {"ZLSNPPServer12", "12"}, {"ZLSNPPServer123", "1"}};
    for (const auto& c : cases)
        EXPECT_EQ(TSocketServerModule::InstanceTagFor(std, QString::fromLatin1(c.name)), QString::fromLatin1(c.tag));
}

// Takes both restart rules from the constructor and turns the listener calls into counters, so
// TimerTick can be run with no real listener behind it.
class CountingModule : public TSocketServerModule {
public:
    CountingModule(bool weekly, bool dayRestart)
        : TSocketServerModule(ServerIdentity{QStringLiteral("ZlTcpServer"), QStringLiteral("T"), QStringLiteral("t.ini"),
                                             QStringLiteral("t"), QStringLiteral("T"), {}, {}, {}, 1, false}),
          weekly_(weekly), dayRestart_(dayRestart)
    {
    }
    int activations = 0;
    int deactivations = 0;

protected:
    void ReadServerSettings(const ProfileIni&, const CommonServerSettings&, QStringList&) override {}
    void ActivateListener(quint16) override { ++activations; }
    void DeactivateListener() override { ++deactivations; }
    void SetTerminating(bool) override {}
    bool WeeklyRestart() const override { return weekly_; }
    bool RestartAtDayChange() const override { return dayRestart_; }

private:
    bool weekly_;
    bool dayRestart_;
};

TEST_F(SocketFrameTest, TicksFromFridayToMondayRestartOnceOnSunday)
{
    const struct {
        bool weekly, dayRestart;
        int restarts;
    } cases[] = {{true, false, 1}, {false, false, 0}, {false, true, 4}};
    for (const auto& c : cases) {
        CountingModule m(c.weekly, c.dayRestart);
        QDateTime now(QDate(2026, 12, 18), QTime(10, 0));  // a Friday
        // The lambda holds now by reference, so advancing now below moves the module's clock.
        m.Clock = [&now] { return now; };
        m.CurrentDOW = ServerDayOfWeek(now.date());
        // Fourteen ticks, six hours apart, run from Friday 10:00 to Monday 16:00. Four of them
        // fall on Sunday, yet the weekly rule may restart only once. The day rule restarts once
        // for each of the four dates, Friday included, as CurrentDate is not set beforehand.
        for (int hour = 0; hour < 84; hour += 6) {
            m.TimerTick();
            now = now.addSecs(6 * 3600);
        }
        EXPECT_EQ(m.deactivations, c.restarts) << c.weekly << c.dayRestart;
        // Each restart pairs one stop with one start; the module was never started here, so no
        // extra activation is counted.
        EXPECT_EQ(m.activations, c.restarts);
        // The date must keep up with the clock even in the case that never restarts.
        EXPECT_EQ(m.CurrentDate, QDate(2026, 12, 21));
    }
}

}  // namespace
