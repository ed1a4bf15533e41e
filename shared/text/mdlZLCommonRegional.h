// The date and time forms the system's texts call "short date" and "medium
// time", and the reader of a date typed in a template. Services run without
// regional settings, so the forms are fixed: the short date is the date part
// of the general date text, the medium time the 12-hour clock with AM/PM.
// Nothing here fails; an unreadable date gives an invalid QDateTime.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace mdlZLCommon {

QString ShortDateText(const QDate& date);   // "2024-03-05"
QString MediumTimeText(const QTime& time);  // "2:07 PM", "12:00 AM"

// A local date and time written as a person would: "2024-01-01 00:00:00",
// "2024-01-01T00:00", "2024-01-01", "1/1/2024 12:00:00 AM", "1/1/2024 00:00",
// "1/1/2024"; a time alone ("13:05:00", "1:05 PM") on day zero, 1899-12-30.
// Invalid when none of the forms reads it.
QDateTime ParseLocalDateTime(const QString& text);

}  // namespace mdlZLCommon
