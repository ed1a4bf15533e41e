// Text helpers for what a program writes about a peer: CutForLog keeps a
// log line of a peer's answer to a readable length, so a peer that floods
// (a reply of megabytes, a line with no end) can neither blow up the log
// nor hide the lines around it. Pure; it does not fail.
#pragma once

#include <QString>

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

}  // namespace ZlText
