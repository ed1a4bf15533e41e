// Text helpers every input interface shares for what it reads from outside:
// bytes to text (valid UTF-8 as UTF-8, anything else as Windows-1252), the
// recipient-list separators, the split of a list into words under a word
// limit, and a trim of blanks only. None of them can fail.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace InputText {

// Input bytes as text: valid UTF-8 as UTF-8, anything else as Windows-1252.
// mayBeCut: the bytes are a piece cut out of longer data, so an incomplete
// last UTF-8 sequence is left for the next piece. usedBytes: the bytes the
// text covers.
QString DecodeInput(const QByteArray& bytes, int* usedBytes = nullptr, bool* isUtf8 = nullptr, bool mayBeCut = false);
// The byte length of the first `chars` characters of DecodeInput's text, as
// the pattern rules count characters (mdlZLCommon::PatternCharsLength).
int BytesOfChars(const QString& text, int chars, bool isUtf8);

// The separator pass (";", ",", tab -> blank; runs collapsed; ends trimmed).
QString SeparatorsToBlanks(const QString& text);
// At most wordLimit words cut at the first blank, then what is left (when
// not empty) as one more word; each word cut to `cut` characters.
QStringList SplitWords(const QString& text, int cut, int wordLimit);
// Blanks (spaces only) off both ends; tabs and other white space stay.
QString TrimBlanks(const QString& text);

}  // namespace InputText
