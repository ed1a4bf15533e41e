// The fields of a settings exchange file: the kinds a column is written as,
// how a row's values become the bytes of one line (texts quoted, numbers in
// the C locale as the shortest text that reads back the same, yes/no and
// null as markers), and how a field read back is decoded by its column's
// treatment. Writing never fails; decoding gives a value for every input
// (an unreadable number reads as 0, a marker of another kind as null) but a
// number its column cannot hold, which throws ZlError 6 "Overflow".
#pragma once

#include "shared/log/ZlError.h"
#include "shared/text/VbValue.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace exchange {

// How a column is written.
enum class FieldKind {
    EscapedText,  // "..." after the escape rule (the caller escapes nothing)
    RawText,      // "..." as stored
    Number,       // 160, -2.5, #NULL#
    YesNo,        // #TRUE#, #FALSE#, #NULL#
    Date,         // #2024-05-08 13:00:22#, #2024-05-08#, #13:00:22#, #NULL#
    Constant,     // a number bare (the version, a template type)
};

// How a field read back becomes a value.
enum class Treatment {
    Unescape,      // text, escapes undone
    UnescapeTrim,  // text, escapes undone, blanks off both ends
    Number,        // the leading number (0 when none); #NULL# reads as null;
                   // outside a whole-number column's range a field error
    YesNo,         // #TRUE#/#FALSE# or a number not 0; anything else false
    Date,          // a date marker or an older installation's date text; #NULL# null
    Raw,           // the field as read
    Ignored,       // read, not used
};

struct Field {
    FieldKind kind = FieldKind::EscapedText;
    VbValue value;
};

// The text of one field as it stands in the file. An escaped text field is
// escaped here, so callers pass stored values.
QString FieldText(FieldKind kind, const VbValue& value);
// One line: the fields joined by commas, CR LF after it, in the file's bytes
// (Windows-1252; a character that code page lacks as its UTF-8 bytes).
QByteArray LineBytes(const QList<Field>& fields);
QByteArray LineBytes(const QStringList& fieldTexts);

// A field read back, decoded by treatment.
VbValue DecodeField(const QString& field, Treatment treatment);
// #TRUE# is true, #FALSE# false, a number true when not 0; else false.
bool DecodeYesNo(const QString& field);
// The leading number of a field (VB's Val): 0 when it begins with none.
double LeadingNumber(const QString& field);
// Whether a number fits the whole-number columns the files' numbers go to
// (32 bits; a fraction as the engines round it). Tested before any
// conversion: an integer cast of a number outside is undefined.
bool FitsWholeColumn(double number);
// ZlError 6 "Overflow" of a field whose number its column cannot hold.
ZlError OverflowError(const QString& field);
// The leading number of a field, its fraction cut off; OverflowError when a
// whole-number column cannot hold it.
qint32 WholeField(const QString& field);

}  // namespace exchange
