// Text helpers every program shares for where a text is cut. CutForLog keeps
// a log line of a peer's answer to a readable length, so a peer that floods
// (a reply of megabytes, a line with no end) can neither blow up the log nor
// hide the lines around it. CutChars is the one cut of a text by characters
// (the inputs' 16,000, a recipient's maxchars, the packets, a column's
// width), so that no road stores, sends or shows half of what a reader sees
// as one character; CutOutsideChars is the same cut of bytes from outside
// before they are read, CutCharsFromEnd its counterpart at a text's end.
// Pure; none of them fails.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace ZlText {

// The text as it may stand in a log line: unchanged when it holds at most
// max characters, else its first max characters followed by the marker
// " ...(cut, N characters in all)". A character pair (a surrogate pair) is
// never split. A max below 0 counts as 0.
QString CutForLog(const QString& text, int max = 400);

// What a debug dialogue trace keeps of a peer's sending: more than an
// outcome line, for debugging a session, but never a flood of a read bound's
// length.
constexpr int TraceCut = 4000;

// The number of characters of a text as a reader counts them: a character
// outside the Basic Multilingual Plane (an emoji, a surrogate pair in
// UTF-16) is one character; a surrogate without its partner counts alone.
// Combining marks count as the characters they are.
qsizetype CharCount(QStringView text);

// The UTF-16 length of the longest start of text that holds at most n
// characters as CharCount counts them and ends where a character a reader
// sees ends (a grapheme cluster: a letter with its combining marks, a flag's
// two regional indicators, an emoji joined by zero-width joiners stay
// whole): the whole text when it has n or fewer; 0 for an n of 0 or less.
// Only when the text's first reader's character alone holds more than n
// characters is it cut through, after n characters, so that a cut never
// drops a whole text.
qsizetype CharsLength(QStringView text, qsizetype n);

// The UTF-16 position where the reader's character that ends at position
// end begins (the start of a surrogate pair, a letter with its marks, a flag;
// 0 at 0).
qsizetype CharStart(QStringView text, qsizetype end);

// The start of text that CharsLength keeps: at most n characters, and never
// half of one a reader sees. An n of 0 or less gives the empty text.
QString CutChars(const QString& text, qsizetype n);

// The end of text that holds at most n characters and begins where a
// reader's character begins: the whole text when it has n or fewer; the
// empty text for an n of 0 or less.
QString CutCharsFromEnd(const QString& text, qsizetype n);

// Bytes from outside (a command-line argument, a form field) cut as their
// reader will read them (Cp1252::decodeOutside): valid UTF-8 is cut as
// CutChars cuts its text and stays UTF-8; anything else is read a byte a
// character and keeps its first n bytes. An n of 0 or less gives no bytes.
QByteArray CutOutsideChars(const QByteArray& bytes, qsizetype n);

}  // namespace ZlText
