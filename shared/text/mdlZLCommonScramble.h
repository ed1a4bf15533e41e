// The password scramble of the common module: a fixed, keyless, reversible
// form of a password made only of decimal digits, three per character
// (the bit-reversed Windows-1252 code, last character first), and the bit
// helpers it is built from. Characters outside Windows-1252 scramble as "?".
// Malformed scrambled text is not detected; errors go to the caller.
#pragma once

#include <QString>

class VbValue;

namespace mdlZLCommon {

QString Scramble(const QString& text);
QString Unscramble(const QString& scrambled);
QString Unscramble(const VbValue& scrambled);  // null or empty: ""

QString ReverseText(const QString& text);
// The low width bits of value (rounded to 32 bits), most significant first.
QString tobinary(double value, qint32 width);
// A text of binary digits read as a number.
double todecimal(const QString& digits);

}  // namespace mdlZLCommon
