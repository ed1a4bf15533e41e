// A form's controls placed from its designed table in twips, the way the desktop programs'
// forms were drawn: each control parented, named, placed through the font-scaled conversion
// of ZlTwips and, for a label or button, captioned; a designed line (a horizontal or vertical
// rule between two points) becomes a thin frame standing over that stretch. Nothing fails.
#pragma once

#include <initializer_list>

class QFrame;
class QWidget;

namespace ZlTwips {

// One control of a form's table; text, when given, is a label's or a
// button's caption.
struct PlacedControl {
    QWidget* w;
    const char* name;
    const char* text;
    int left, top, width, height;
};

void PlaceTwips(QWidget& w, int left, int top, int width, int height);
// A label's or a button's caption; another control, or no text, is left alone.
void SetCaption(QWidget& w, const char* text);
void PlaceControls(QWidget& form, std::initializer_list<PlacedControl> controls);
// The design's bold captions and headings: each control's own font, bold.
void MakeBold(std::initializer_list<QWidget*> controls);

// A designed line of form, named, from (x1, y1) to (x2, y2): horizontal
// when y1 == y2, otherwise vertical at x1. The frame is two pixels thick,
// its first pixel on the line's place.
void PlaceLine(QWidget& form, QFrame& line, const char* name, int x1, int y1, int x2, int y2);

}  // namespace ZlTwips
