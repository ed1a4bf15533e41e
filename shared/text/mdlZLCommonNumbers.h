// The number texts of the reports: a number in decimal with "." as the
// decimal point, at most 15 significant digits, no 0 before the point
// (".5"), an exponent from 1E+15 up and below 1E-04 ("1E+15", "1E-05"); the
// number text leads with a blank when the number is not negative, the
// trimmed one without it. The two-decimal text rounds half away from zero.
// Nothing here fails; a value that is no number (NaN) gives "0".
#pragma once

#include <QString>

namespace mdlZLCommon {

QString NumberText(double value);         // " 5", "-2.5", " .25", " 1E+15"
QString TrimmedNumberText(double value);  // "5", "-2.5", ".25"
QString TwoDecimalText(double value);     // "5.00", "-2.50", "0.13"

}  // namespace mdlZLCommon
