// A text box's limit of characters, counted and cut by the shared cut
// (ZlText::CutChars). Qt's own maxLength counts UTF-16 units and keeps half
// of a pasted emoji, which the box's owner would then store as a broken
// character. LimitChars cuts whatever reaches the box (typing, a paste, a
// text set by the program) to whole characters; a change in the middle of a
// box that is full is refused, as maxLength refuses it. Never fails.
#pragma once

class QLineEdit;

void LimitChars(QLineEdit* box, int n);
