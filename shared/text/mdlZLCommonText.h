// Text helpers of the common module: folding to plain ASCII, cleaning of
// control characters, splitting at a delimiter, the escape form of stored
// values (outside 32-126, and " / \, as a backslash and three digits),
// trimming, hexadecimal and length-prefixed forms. Codes are Windows-1252
// codes. Only UnescapeText's caller errors and ToPascalString beyond 255
// characters raise (ZlError 5); everything else always gives a result.
#pragma once

#include "shared/text/VbValue.h"
#include "shared/text/mdlZLCommonBase64.h"

#include <QString>
#include <QStringList>

namespace mdlZLCommon {

// "In place" operations come in two forms: the first changes the caller's
// text and returns it, the second leaves a constant or temporary text alone.
// Every character of the code page's upper half (128 to 255) becomes its
// plain look-alike; every other character stays as it is.
QString FoldToAscii(QString& text);
QString FoldToAscii(const QString& text);
QString StripNonPrintable(const QString& text);
QString NormalizeCrLf(QString& text);
QString NormalizeCrLf(const QString& text);
QString BlankChars(const QString& text, const QString& charSet);
QString TextBefore(const QString& text, const QString& delimiter, const QString& defaultText, bool fromEnd = false);
QString TextAfter(const QString& text, const QString& delimiter, const QString& defaultText, bool fromEnd = false);
QString EscapeText(const VbValue& value);
QString UnescapeText(QString& text);
QString UnescapeText(const QString& text);
// Blanks (spaces only) off both ends; tabs, NUL and other white space stay.
QString TrimBlanks(const QString& text);
QString TrimWhitespace(QString& text);
QString TrimWhitespace(const QString& text);
QString CollapseSpaces(QString& text);
QString CollapseSpaces(const QString& text);
// Two upper-case hexadecimal digits per character: "AB" -> "4142", LF -> "0A".
QString TextToHex(const VbValue& value);
QString ToPascalString(const QString& text);  // ZlError 5 beyond 255 characters
QString FromPascalString(const QString& text);
QString Pad2(QString& text);
QString Pad2(const QString& text);
QString RTrimNonPrintable(QString& text);
QString RTrimNonPrintable(const QString& text);
QString LTrimNonPrintable(QString& text);
QString LTrimNonPrintable(const QString& text);
QString TrimNonPrintable(QString& text);
QString TrimNonPrintable(const QString& text);
QString StripQuotes(QString& text);
QString StripQuotes(const QString& text);
// A zero-terminated Windows-1252 string (null gives "").
QString StrFromAnsiPtr(const char* text);
// Every apostrophe doubled, for a text inside an SQL literal.
QString DoubleQuotes(const QString& text);
// The common comma-separated input form of the list and rule files: fields
// end at commas and line ends (CR LF, LF or CR); blanks and tabs before a
// field are skipped; a field in double quotes runs to the closing quote (or
// the end), may hold commas, loses its quotes and drops what follows them up
// to the separator; an unquoted field loses its trailing blanks. A blank line
// holds no field; a comma always promises one, if only an empty one.
QStringList SplitInputFields(const QString& text);

}  // namespace mdlZLCommon
