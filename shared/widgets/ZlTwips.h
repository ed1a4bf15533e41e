// Window measures of the desktop programs are twips, as their layouts were drawn: 15 to the pixel
// of the 8-point sans serif face at 96 dpi. The conversion follows the font really used, as dialog
// units do: horizontal measures scale by its average character width against that face's,
// vertical ones by line height, so a layout keeps its proportions and its texts fit. Without a GUI
// application the conversion is 15 twips to the pixel.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QFont;

namespace ZlTwips {

inline constexpr int kTwipsPerPixel = 15;
// The face the layouts were drawn for, measured as the scale measures the
// program's font: the mean advance of the 52 Latin letters, the line height.
inline constexpr double kDesignCharWidth = 5.5;
inline constexpr double kDesignLineHeight = 13.0;

// Pixels per design pixel for a font (the program's font when none is given).
double ScaleX();
double ScaleY();
double ScaleXFor(const QFont& font);
double ScaleYFor(const QFont& font);

// Horizontal measures: a left or a width.
int ToPixels(double twips);
int FromPixels(int pixels);
// Vertical measures: a top or a height.
int ToPixelsY(double twips);
int FromPixelsY(int pixels);

QPoint Point(double left, double top);
QSize Size(double width, double height);
QRect Rect(double left, double top, double width, double height);

}  // namespace ZlTwips
