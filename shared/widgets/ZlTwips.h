// Window measures of the desktop programs are twips (1440 to the inch), also
// where they are stored; the screen is taken at 96 dots per inch, so 15 twips
// are one pixel. The one conversion between the two, rounding to the nearest.
#pragma once

#include <cmath>

namespace ZlTwips {

inline constexpr int kTwipsPerPixel = 15;

inline int ToPixels(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }
inline int FromPixels(int pixels) { return pixels * kTwipsPerPixel; }

}  // namespace ZlTwips
