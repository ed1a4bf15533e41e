// Text helpers of the monitor's board: trimming of blanks only (NUL and the
// other controls are text) and the leading whole number of a counter box or
// a pending report. Nothing fails: a text without a number reads as 0.
#pragma once

#include <QString>

namespace zlmonitor {

QString TrimBlanks(const QString& s);
// "12 rows" -> 12, "-3" -> -3, "word" -> 0 (found false); at most 18 digits.
qint64 LeadingWholeNumber(const QString& text, bool* found = nullptr);

}  // namespace zlmonitor
