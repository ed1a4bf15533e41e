// The touch-tone page's pieces: the digit and destination filters, the wait
// string, the dial command, and the call's verdict in virtual time on the
// in-process modem port (the 3 s discard that swallows the echo, the 60 s
// answer wait and its edges, the answers and their order, letter case).
#include "connector/TapFakes.h"

#include "connector/ucp/ToneDial.h"

namespace {

TEST(ToneDialTest, DigitFilterKeepsWhatAModemDialsOrPassesOver)
{
    const struct {
        const char* text;
        const char* kept;
        bool removed;
    } rows[] = {{"4711-0815 ", "4711-0815 ", false},
                {"*#,().", "*#,().", false},
                {"123\rATDT19", "12319", true},         // a CR would end the command
                {"5;W@!R", "5", true},                 // a ";" ends the digits, W @ ! R change the call
                {"call me", " ", true},
                {"", "", false}};
    for (const auto& r : rows) {
        const ToneDial::Digits d = ToneDial::FilterDigits(QString::fromLatin1(r.text));
        EXPECT_EQ(d.text, QString::fromLatin1(r.kept)) << r.text;
        EXPECT_EQ(d.removed, r.removed) << r.text;
    }
}

TEST(ToneDialTest, DestinationFilter)
{
    const struct {
        QString number;
        std::optional<QString> dialled;
    } rows[] = {{"555-1234", "5551234"},
                {"(555) 123.4", "5551234"},
                {"+49 30 1234", "+49301234"},
                {"9,,555*1#", "9,,555*1#"},
                {QString(40, '7'), QString(40, '7')},
                {QString(41, '7'), std::nullopt},
                {"555\r\nATDT1900", std::nullopt},
                {"5551234\n", std::nullopt},
                {"12;", std::nullopt},
                {"", std::nullopt},
                {" - ", std::nullopt}};
    for (const auto& r : rows)
        EXPECT_EQ(ToneDial::CleanDestination(r.number), r.dialled) << r.number.toStdString();
}

TEST(ToneDialTest, WaitStringAndCommand)
{
    EXPECT_EQ(ToneDial::WaitString("ton"), "");
    EXPECT_EQ(ToneDial::WaitString("tone-"), "");
    EXPECT_EQ(ToneDial::WaitString("tone-,,"), ",,");
    EXPECT_EQ(ToneDial::Command(false, " 9, ", "5551234", ",,", "4711-0815 "), "ATDT9,5551234,,4711-0815 ;\r");
    EXPECT_EQ(ToneDial::Command(true, "", "5551234", "", "42"), "ATDP555123442;\r");
}

class ToneCallTest : public TapLineTest {};

// The modem's answer arrives at the given time after the command; the 3 s
// discard starts with the command, so "59 s after it" is 62 s from the start.
TEST_F(ToneCallTest, VerdictsInVirtualTime)
{
    const struct {
        const char* name;
        double at;
        QByteArray answer;
        ToneDial::Verdict verdict;
        const char* line;  // "" for none
    } rows[] = {
        {"ok", 5, "\r\nOK\r\n", ToneDial::Verdict::Delivered, ""},
        {"ok 59 s after the discard", 62, "\r\nOK\r\n", ToneDial::Verdict::Delivered, ""},
        {"ok 61 s after the discard", 64, "\r\nOK\r\n", ToneDial::Verdict::TimedOut, "Timed out"},
        {"echo and ok in the discard", 1, "ATDT5551234,,42;\r\r\nOK\r\n", ToneDial::Verdict::TimedOut, "Timed out"},
        {"no dialtone", 5, "\r\nNO DIALTONE\r\n", ToneDial::Verdict::NoDialtone, "No dialtone"},
        {"busy", 5, "\r\nBUSY\r\n", ToneDial::Verdict::Busy, "Line is busy"},
        {"busy and ok together", 5, "\r\nBUSY\r\n\r\nOK\r\n", ToneDial::Verdict::Delivered, ""},
        {"lower case", 5, "\r\nbusy\r\n", ToneDial::Verdict::Busy, "Line is busy"},
    };
    for (const auto& r : rows) {
        modem.answer = [&](const QByteArray& d) {
            if (d.startsWith("ATD"))
                modem.arriveAfter(r.at, r.answer);
            return QByteArray();
        };
        const qsizetype before = logLines().size();
        const qint64 start = modem.nowMs;
        EXPECT_EQ(ToneDial::Call(*line, "ATDT5551234,,42;\r", false), r.verdict) << r.name;
        const QStringList lines = logLines().mid(before);
        for (const char* l : {"Timed out", "No dialtone", "Line is busy"})
            EXPECT_EQ(lines.contains(l), QLatin1String(l) == QLatin1String(r.line)) << r.name << " " << l;
        EXPECT_GE(modem.nowMs - start, 3000) << r.name;  // the discard never ends early
        modem.timed.clear();
        modem.toPort.clear();
    }
}

}  // namespace
