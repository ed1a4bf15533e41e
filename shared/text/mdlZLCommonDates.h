// Date and time texts of the common module: the general date text of log
// lines and datagrams, the wire dates (RFC 822, ISO, compact UTC stamps),
// the four-digit time and the current time zone's name, abbreviation,
// initial and UTC offset. Wire texts never depend on the locale. Nothing here
// fails: a zone that cannot be read counts as UTC with no name.
#pragma once

#include <QDateTime>
#include <QString>

namespace mdlZLCommon {

// "yyyy-MM-dd HH:mm:ss", or "yyyy-MM-dd" alone at midnight, or "HH:mm:ss"
// alone on the zero date (1899-12-30, "00:00:00" for the zero date itself);
// the one general date format of the system (services have no regional
// settings).
QString GeneralDateText(const QDateTime& dt);
// The moment as days since 1899-12-30, the time of day as the fraction, in
// plain number form with "." (noon of 8 May 2024 is "45420.5").
QString DayNumberText(const QDateTime& dt);

QString Rfc822DateUtc();    // "Tue, 05 Mar 2024 14:07:09 +0000"
QString Rfc822DateLocal();  // corrected local clock and the zone's offset text
QString IsoDateTimeUtc();   // "2024-03-05T14:07:09"
QString AmzDateTimeUtc();   // "20240305T140709Z"
QString UtcDateStamp();     // "20240305"
// The same texts for a given moment (the ones above read the clock once).
QString Rfc822Date(const QDateTime& dt, const QString& offsetText);
QString IsoDateTime(const QDateTime& utc);
QString AmzDateTime(const QDateTime& utc);
QString DateStamp(const QDateTime& utc);

QString FormatHhNn(const QDateTime& dt);  // "0905"

// The system zone (QTimeZone::systemTimeZone(), which honours TZ) at the
// current moment. A zone without daylight rules this year has no name.
QString TimeZoneName();     // "Eastern Standard Time", "Eastern Daylight Time"
QString TimeZoneAbbrev();   // "EST"
QString TimeZoneInitial();  // "E"
float TimeZoneOffsetHours();  // -5, -4, 5.5, 5.75
QString TimeZoneOffsetText(); // "-0500", "+0545", "-0330"
// The offset text for an offset in seconds east of UTC.
QString OffsetText(int offsetSeconds);

QString GetDateSeparator();
QString GetTimeSeparator();

}  // namespace mdlZLCommon
