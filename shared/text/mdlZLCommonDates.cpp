#include "shared/text/mdlZLCommonDates.h"
#include "shared/text/VbValue.h"

#include "shared/db/mdlDatabase.h"

#include <QLocale>
#include <QTimeZone>

#include <cstdlib>

namespace {

const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// What the zone is doing now: its offset, and whether it has daylight rules
// in force this year (a zone that never switches gives no name, as the
// original platform reported "unknown" for it).
struct ZoneNow {
    int offsetSeconds = 0;
    bool hasRules = false;
    bool daylight = false;
    QString name;
};

ZoneNow zoneNow()
{
    ZoneNow z;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid())
        return z;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    z.offsetSeconds = zone.offsetFromUtc(now);
    const int year = now.toTimeZone(zone).date().year();
    const QDateTime jan(QDate(year, 1, 1), QTime(12, 0), Qt::UTC);
    const QDateTime jul(QDate(year, 7, 1), QTime(12, 0), Qt::UTC);
    z.hasRules = zone.offsetFromUtc(jan) != zone.offsetFromUtc(jul);
    if (!z.hasRules) {
        // Universal time has a name of its own even without daylight rules
        // (its capitals give "CUT" in the notices' "%TimeZone%").
        const QByteArray id = zone.id();
        if (z.offsetSeconds == 0 && (id == "UTC" || id == "Etc/UTC" || id == "Universal" || id == "Etc/Universal" ||
                                     id == "Zulu" || id == "Etc/Zulu" || id == "UCT" || id == "Etc/UCT"))
            z.name = QStringLiteral("Coordinated Universal Time");
        return z;
    }
    z.daylight = zone.isDaylightTime(now);
    const QString full = zone.displayName(z.daylight ? QTimeZone::DaylightTime : QTimeZone::StandardTime,
                                          QTimeZone::LongName, QLocale(QLocale::English, QLocale::UnitedStates));
    // At most 32 units, and only those of one byte.
    for (QChar c : full.left(32))
        if (c.unicode() <= 255)
            z.name.append(c);
    return z;
}

}  // namespace

namespace mdlZLCommon {

QString GeneralDateText(const QDateTime& dt)
{
    if (!dt.isValid())
        return QString();
    const QTime t = dt.time();
    // The zero date (30 December 1899) stands for "no date": the time alone,
    // also at midnight.
    if (dt.date() == QDate(1899, 12, 30))
        return dt.toString(QStringLiteral("HH:mm:ss"));
    const QDate d = dt.date();
    const bool midnight = t.hour() == 0 && t.minute() == 0 && t.second() == 0;
    if (d.year() < 1 || d.year() > 9999)
        return dt.toString(midnight ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Written digit by digit: the lists and reports write two or three dates
    // a row, and the format parser of toString costs more than the row.
    QString out(midnight ? 10 : 19, QLatin1Char('0'));
    QChar* c = out.data();
    const auto put = [&c](int value, int digits) {
        for (int i = digits - 1; i >= 0; --i) {
            c[i] = QLatin1Char(char('0' + value % 10));
            value /= 10;
        }
        c += digits;
    };
    put(d.year(), 4);
    *c++ = QLatin1Char('-');
    put(d.month(), 2);
    *c++ = QLatin1Char('-');
    put(d.day(), 2);
    if (!midnight) {
        *c++ = QLatin1Char(' ');
        put(t.hour(), 2);
        *c++ = QLatin1Char(':');
        put(t.minute(), 2);
        *c++ = QLatin1Char(':');
        put(t.second(), 2);
    }
    return out;
}

QString DayNumberText(const QDateTime& dt)
{
    // Whole seconds: fifteen digits keep a second apart without the noise
    // of the binary fraction.
    const double serial = VbValue::dateToSerial(dt);
    return QString::number(serial, 'g', 15);
}

QString Rfc822Date(const QDateTime& dt, const QString& offsetText)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 %8")
        .arg(QLatin1String(kDays[d.dayOfWeek() - 1]), two(d.day()), QLatin1String(kMonths[d.month() - 1]))
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(two(t.hour()), two(t.minute()), two(t.second()), offsetText);
}

QString IsoDateTime(const QDateTime& utc)
{
    return QStringLiteral("%1-%2-%3T%4:%5:%6")
        .arg(utc.date().year(), 4, 10, QLatin1Char('0'))
        .arg(two(utc.date().month()), two(utc.date().day()), two(utc.time().hour()),
             two(utc.time().minute()), two(utc.time().second()));
}

QString AmzDateTime(const QDateTime& utc)
{
    return DateStamp(utc) + QStringLiteral("T%1%2%3Z")
        .arg(two(utc.time().hour()), two(utc.time().minute()), two(utc.time().second()));
}

QString DateStamp(const QDateTime& utc)
{
    return QStringLiteral("%1%2%3")
        .arg(utc.date().year(), 4, 10, QLatin1Char('0'))
        .arg(two(utc.date().month()), two(utc.date().day()));
}

QString Rfc822DateUtc()
{
    return Rfc822Date(QDateTime::currentDateTimeUtc(), QStringLiteral("+0000"));
}

QString Rfc822DateLocal()
{
    // One reading of the corrected clock: the date and the time of one moment.
    return Rfc822Date(mdlDatabase::NowCorrected(), TimeZoneOffsetText());
}

QString IsoDateTimeUtc() { return IsoDateTime(QDateTime::currentDateTimeUtc()); }
QString AmzDateTimeUtc() { return AmzDateTime(QDateTime::currentDateTimeUtc()); }
QString UtcDateStamp() { return DateStamp(QDateTime::currentDateTimeUtc()); }

QString FormatHhNn(const QDateTime& dt)
{
    return two(dt.time().hour()) + two(dt.time().minute());
}

QString TimeZoneName() { return zoneNow().name; }

QString TimeZoneAbbrev()
{
    QString out;
    for (QChar c : TimeZoneName())
        if (c >= u'A' && c <= u'Z')
            out.append(c);
    return out;
}

QString TimeZoneInitial() { return TimeZoneName().left(1); }

float TimeZoneOffsetHours() { return float(zoneNow().offsetSeconds / 3600.0); }

QString TimeZoneOffsetText() { return OffsetText(zoneNow().offsetSeconds); }

QString OffsetText(int offsetSeconds)
{
    // Real minutes: Nepal is +0545, Newfoundland -0330.
    const int minutes = (std::abs(offsetSeconds) + 30) / 60;
    return QStringLiteral("%1%2%3")
        .arg(offsetSeconds >= 0 ? QLatin1Char('+') : QLatin1Char('-'))
        .arg(two(minutes / 60), two(minutes % 60));
}

static QString firstSeparator(const QString& format, const QString& fallback)
{
    for (QChar c : format)
        if (!c.isLetter() && c != u' ')
            return QString(c);
    return fallback;
}

QString GetDateSeparator()
{
    return firstSeparator(QLocale::system().dateFormat(QLocale::ShortFormat), QStringLiteral("/"));
}

QString GetTimeSeparator()
{
    return firstSeparator(QLocale::system().timeFormat(QLocale::ShortFormat), QStringLiteral(":"));
}

}  // namespace mdlZLCommon
