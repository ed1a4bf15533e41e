/*
 * Checks how dates are written for display and for wire formats, how the local zone's offset and
 * names are reported, how the clock is corrected to the server's, and how typed dates are read.
 * Tests that depend on the zone set it through ZoneScope and take the expected half of the year
 * from the zone's rules. Fixed moments are used where the current time doesn't matter.
 */
#include "shared/process/ProcessContext.h"
#include "shared/db/mdlDatabase.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/text/mdlZLCommonRegional.h"

#include "support/ZlTest.h"
#include "support/ZoneScope.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace mdlZLCommon;

namespace {

// Whether the zone's rules make now its daylight time (tests know both
// halves of the year only through the zone itself).
bool daylightNow(const char* zone)
{
    // The moment is passed as UTC, so the answer does not depend on the zone the process is set
    // to.
    return QTimeZone(zone).isDaylightTime(QDateTime::currentDateTimeUtc());
}

}  // namespace

class Dates : public ZlTest {};

TEST_F(Dates, GeneralDateText)
{
    struct Case { QDateTime dt; const char* text; };
    // Midnight drops the time, but one second past it shows the time in full. Milliseconds are
    // cut, not rounded: 23:59:59.999 stays on the same day. An invalid date gives an empty text.
    const Case cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), "2024-03-05 14:07:09"},
        {QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0)), "2024-03-05"},
        {QDateTime(QDate(2024, 3, 5), QTime(0, 0, 1)), "2024-03-05 00:00:01"},
        // The zero date stands for no date: the time alone.
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0)), "00:00:00"},
        {QDateTime(QDate(1899, 12, 30), QTime(10, 30, 5)), "10:30:05"},
        {QDateTime(QDate(1899, 12, 31), QTime(0, 0, 0)), "1899-12-31"},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)), "2024-12-31 23:59:59"},
        {QDateTime(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GeneralDateText(c.dt), QString(c.text));
}

TEST_F(Dates, WireTextsOfOneMoment)
{
    const QDateTime utc(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    EXPECT_EQ(Rfc822Date(utc, "+0000"), "Tue, 05 Mar 2024 14:07:09 +0000");
    EXPECT_EQ(IsoDateTime(utc), "2024-03-05T14:07:09");
    EXPECT_EQ(AmzDateTime(utc), "20240305T140709Z");
    EXPECT_EQ(DateStamp(utc), "20240305");
    // The offset is only appended and the time is not shifted by it: the caller passes 9:07:09
    // itself, which with "-0500" names the same moment as 14:07:09 UTC.
    EXPECT_EQ(Rfc822Date(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 9)), "-0500"),
              "Tue, 05 Mar 2024 09:07:09 -0500");

    struct Case { QTime t; const char* hhnn; };
    for (const Case& c : {Case{QTime(9, 5), "0905"}, Case{QTime(21, 30), "2130"},
                          Case{QTime(0, 0), "0000"}, Case{QTime(23, 59), "2359"}})
        EXPECT_EQ(FormatHhNn(QDateTime(QDate(2024, 1, 1), c.t)), QString(c.hhnn));
}

TEST_F(Dates, WireTextsIgnoreTheLocale)
{
    // With German day and month names the pattern below would not match. The default locale
    // belongs to the whole process, so it is put back right after the call.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString now = Rfc822DateUtc();
    QLocale::setDefault(QLocale::c());
    EXPECT_TRUE(QRegularExpression("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d "
                                   "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                   "\\d{4} \\d\\d:\\d\\d:\\d\\d \\+0000$").match(now).hasMatch()) << now.toStdString();
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$").match(IsoDateTimeUtc()).hasMatch());
    EXPECT_TRUE(QRegularExpression("^\\d{8}T\\d{6}Z$").match(AmzDateTimeUtc()).hasMatch());
    EXPECT_TRUE(QRegularExpression("^\\d{8}$").match(UtcDateStamp()).hasMatch());
}

TEST_F(Dates, OffsetTextHasRealMinutes)
{
    struct Case { int seconds; const char* text; };
    // The last two digits are minutes, not a fraction of an hour: 20700 seconds are 5.75 hours and
    // give "+0545". The sign applies to hours and minutes together, so -12600 is "-0330" and not
    // "-0430".
    const Case cases[] = {
        {0, "+0000"}, {-5 * 3600, "-0500"}, {19800, "+0530"}, {36000, "+1000"},
        {-12600, "-0330"}, {20700, "+0545"}, {-9000, "-0230"}, {46800, "+1300"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OffsetText(c.seconds), QString(c.text)) << c.seconds;
}

TEST_F(Dates, ZoneWithoutDaylightRules)
{
    ZoneScope tz("Asia/Kathmandu");
    EXPECT_EQ(TimeZoneOffsetText(), "+0545");
    EXPECT_FLOAT_EQ(TimeZoneOffsetHours(), 5.75f);
    // No daylight rules: the platform reported no name.
    EXPECT_EQ(TimeZoneName(), "");
    EXPECT_EQ(TimeZoneAbbrev(), "");
    EXPECT_EQ(TimeZoneInitial(), "");
    EXPECT_TRUE(Rfc822DateLocal().endsWith(" +0545"));
}

TEST_F(Dates, NewfoundlandHalfHours)
{
    ZoneScope tz("America/St_Johns");
    // Expected values follow today's half of the year, so the test holds in winter and in summer.
    const bool summer = daylightNow("America/St_Johns");
    EXPECT_EQ(TimeZoneOffsetText(), summer ? "-0230" : "-0330");
    EXPECT_FLOAT_EQ(TimeZoneOffsetHours(), summer ? -2.5f : -3.5f);
    EXPECT_EQ(TimeZoneName(), summer ? "Newfoundland Daylight Time" : "Newfoundland Standard Time");
    EXPECT_EQ(TimeZoneAbbrev(), summer ? "NDT" : "NST");
}

TEST_F(Dates, EasternTimeWinterAndSummer)
{
    ZoneScope tz("America/New_York");
    const bool summer = daylightNow("America/New_York");
    EXPECT_EQ(TimeZoneName(), summer ? "Eastern Daylight Time" : "Eastern Standard Time");
    EXPECT_EQ(TimeZoneAbbrev(), summer ? "EDT" : "EST");
    // The initial is the same in both halves of the year, unlike the abbreviation.
    EXPECT_EQ(TimeZoneInitial(), "E");
    EXPECT_FLOAT_EQ(TimeZoneOffsetHours(), summer ? -4.0f : -5.0f);
    EXPECT_EQ(TimeZoneOffsetText(), summer ? "-0400" : "-0500");
}

// Both halves of the year, whatever today is: POSIX rules that put today in
// daylight time (daylight from 2 January to 31 December) or in standard time
// (daylight on 1 July only), with the same offsets as Eastern time.
TEST_F(Dates, EasternOffsetsInBothHalvesOfTheYear)
{
    const QDate today = QDate::currentDate();
    // The days next to each switch are left out too, since today's date here and in the zone set
    // below may differ by one.
    const bool edgeDay = (today.month() == 1 && today.day() <= 2) || (today.month() == 12 && today.day() == 31) ||
                         (today.month() == 7 && today.day() <= 2) || (today.month() == 6 && today.day() == 30);
    if (edgeDay)
        GTEST_SKIP() << "the rules switch today";
    {
        // In a POSIX rule the number is hours west of Greenwich, so EST5 is UTC-5, and daylight
        // time is one hour ahead of it by default. J counts days from 1 to 365 without ever
        // counting 29 February, so J365 is 31 December in leap years too.
        ZoneScope tz("EST5EDT,J2/0,J365/0");
        EXPECT_EQ(TimeZoneOffsetText(), "-0400");
        EXPECT_FLOAT_EQ(TimeZoneOffsetHours(), -4.0f);
        EXPECT_FALSE(TimeZoneName().isEmpty());
    }
    {
        // The months to June have 181 such days, which makes J182 1 July and J183 2 July.
        ZoneScope tz("EST5EDT,J182/0,J183/0");
        EXPECT_EQ(TimeZoneOffsetText(), "-0500");
        EXPECT_FLOAT_EQ(TimeZoneOffsetHours(), -5.0f);
        EXPECT_FALSE(TimeZoneName().isEmpty());
    }
    // The named zone's own rules on fixed winter and summer days.
    const QTimeZone ny("America/New_York");
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // This offset is -18000 seconds. Fixed moments in 2024 check both halves of the year on every
    // run, even on a day when the blocks above are skipped.
    EXPECT_EQ(OffsetText(ny.offsetFromUtc(QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC))), "-0500");
    EXPECT_EQ(OffsetText(ny.offsetFromUtc(QDateTime(QDate(2024, 7, 15), QTime(12, 0), Qt::UTC))), "-0400");
    EXPECT_EQ(ny.displayName(QTimeZone::DaylightTime, QTimeZone::LongName, en), "Eastern Daylight Time");
}

TEST_F(Dates, CorrectedClockIsWholeSecondsAndShifted)
{
    ctx().ServerTimeOffset = 0;
    // The corrected clock drops its milliseconds and may lie just behind a clock read earlier:
    // 10:00:00.700 becomes 10:00:00. One second of slack allows for that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QDateTime now = mdlDatabase::NowCorrected();
    EXPECT_EQ(now.time().msec(), 0);
    EXPECT_GE(now, before);
    EXPECT_LE(now, QDateTime::currentDateTime());

    // The offset is a fraction of a day, so 1/24 is one hour.
    ctx().ServerTimeOffset = 1.0 / 24.0;  // the server is an hour ahead
    const qint64 ahead = QDateTime::currentDateTime().secsTo(mdlDatabase::NowCorrected());
    // Dropping the fraction shortens the hour: at 10:00:00.700 the corrected clock shows 11:00:00,
    // which is 3599 whole seconds ahead.
    EXPECT_GE(ahead, 3598);
    EXPECT_LE(ahead, 3600);
}

TEST_F(Dates, Separators)
{
    // Only the length is checked, since the character itself depends on the regional settings.
    EXPECT_EQ(GetDateSeparator().size(), 1);
    EXPECT_EQ(GetTimeSeparator().size(), 1);
}

// Every form a stored or typed date may take, and texts that are none: a
// form is tried only when the text can hold it, which must not change what
// reads.
TEST_F(Dates, LocalDateTimeTextsInEveryForm)
{
    const QDate day0(1899, 12, 30);
    // Blanks around the text are ignored, and with slashes the month comes first: "1/2/2026" is 2
    // January. A time alone falls on the zero date, matching what GeneralDateText shows without a
    // date. "8 AM" has no minutes and is not read; a text that fits no form gives an invalid date.
    const struct {
        const char* text;
        QDateTime read;
    } cases[] = {
        {"2026-12-19 10:05:07", QDateTime(QDate(2026, 12, 19), QTime(10, 5, 7))},
        {" 2026-12-19 10:05 ", QDateTime(QDate(2026, 12, 19), QTime(10, 5))},
        {"2026-12-19T10:05:07", QDateTime(QDate(2026, 12, 19), QTime(10, 5, 7))},
        {"2026-12-19", QDateTime(QDate(2026, 12, 19), QTime(0, 0))},
        {"12/19/2026 3:04:05 PM", QDateTime(QDate(2026, 12, 19), QTime(15, 4, 5))},
        {"1/2/2026 3:04 am", QDateTime(QDate(2026, 1, 2), QTime(3, 4))},
        {"1/2/2026 15:04", QDateTime(QDate(2026, 1, 2), QTime(15, 4))},
        {"1/2/2026", QDateTime(QDate(2026, 1, 2), QTime(0, 0))},
        {"8:00 AM", QDateTime(day0, QTime(8, 0))},
        {"12:30:15 pm", QDateTime(day0, QTime(12, 30, 15))},
        {"23:59:59", QDateTime(day0, QTime(23, 59, 59))},
        {"7:15", QDateTime(day0, QTime(7, 15))},
        {"", QDateTime()},
        {"   ", QDateTime()},
        {"2026/12/19", QDateTime()},
        {"19.12.2026", QDateTime()},
        {"8 AM", QDateTime()},
        {"soon", QDateTime()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseLocalDateTime(QString::fromLatin1(c.text)), c.read) << c.text;
}
