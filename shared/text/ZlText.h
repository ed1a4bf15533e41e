// Text helpers every program shares for where a text is cut. CutForLog keeps
// a log line of a peer's answer to a readable length, so a peer that floods
// (a reply of megabytes, a line with no end) can neither blow up the log nor
// hide the lines around it. CutChars is the one cut of a message text by
// characters (the inputs' 16,000, a recipient's maxchars, the packets), so
// that no road stores or sends half a character. Pure; none of them fails.
#pragma once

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

// The UTF-16 length of the first n characters of text as CharCount counts
// them: the whole text when it has n or fewer; 0 for an n of 0 or less.
qsizetype CharsLength(QStringView text, qsizetype n);

// The UTF-16 position where the character that ends at position end begins
// (end - 2 for a surrogate pair, else end - 1; 0 at 0).
qsizetype CharStart(QStringView text, qsizetype end);

// The first n characters of text: a surrogate pair is one character and is
// never split. An n of 0 or less gives the empty text.
QString CutChars(const QString& text, qsizetype n);

}  // namespace ZlText
