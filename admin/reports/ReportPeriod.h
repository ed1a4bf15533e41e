// The period of a report as its dialog holds it: date boxes in the short
// date form, time boxes in the medium time form, each read back in the
// forms a person types (other separators, a two-digit year or none, which
// is the current year, a 24-hour time). A bound is the schema's date text, worked out without any time
// zone, so a daylight change moves no bound. Unreadable text gives an
// invalid date or time and an empty bound; nothing throws.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>

namespace zladmin::reports {

QDate ReadReportDate(const QString& text);
QTime ReadReportTime(const QString& text);
// "yyyy-MM-dd HH:mm:ss" of the two boxes, or "" when either reads as none.
QString BoundText(const QString& dateText, const QString& timeText);
// The box texts rewritten in their forms; text that reads as none stays.
QString NormalDateText(const QString& text);
QString NormalTimeText(const QString& text);

}  // namespace zladmin::reports
