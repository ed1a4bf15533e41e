// Dates in settings exchange files (also read by the people files): a value
// is written as "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd" at midnight, or
// "HH:mm:ss" alone when its date is day zero (1899-12-30), between #
// markers. A reader takes those forms and older installations' US forms
// ("5/8/2024 1:00:22 PM", "1:00:22 PM"); what reads as none is invalid.
#pragma once

#include <QDateTime>
#include <QString>

namespace exchange {

// The text between the # markers; empty for an invalid value.
QString DateText(const QDateTime& dt);
// A date field's text, with or without its # markers; invalid when none of
// the forms reads it.
QDateTime ParseDateText(const QString& text);

}  // namespace exchange
