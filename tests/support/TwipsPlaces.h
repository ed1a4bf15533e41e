// A window's controls against its designed places: each named control (found
// by its object name anywhere under the window) stands where the design's
// twips put it through the kit's conversion (ZlTwips::Rect), relative to its
// own parent. One failure per control that stands elsewhere or is missing.
#pragma once

#include "shared/widgets/ZlTwips.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <initializer_list>
#include <string>

inline std::string PlaceText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

struct TwipsPlace {
    const char* name;
    int left, top, width, height;
};

// The control of that name anywhere under the window; nullptr, with a
// failure, when there is none.
inline const QWidget* NamedControl(const QWidget& window, const char* name)
{
    const auto* w = window.findChild<const QWidget*>(QLatin1String(name));
    if (!w)
        ADD_FAILURE() << window.objectName().toStdString() << " has no control " << name;
    return w;
}

inline void ExpectTwipsPlaces(const QWidget& window, std::initializer_list<TwipsPlace> places)
{
    for (const TwipsPlace& p : places) {
        const QWidget* w = NamedControl(window, p.name);
        if (!w)
            continue;
        EXPECT_EQ(PlaceText(w->geometry()), PlaceText(ZlTwips::Rect(p.left, p.top, p.width, p.height)))
            << window.objectName().toStdString() << "/" << p.name;
    }
}

// The same for places alone: each named control's left and top, relative
// to its own parent, where the design's twips put them (the kit may widen a
// control for its caption, so its size is not looked at).
struct TwipsPoint {
    const char* name;
    int left, top;
};

inline void ExpectTwipsPoints(const QWidget& window, std::initializer_list<TwipsPoint> points)
{
    for (const TwipsPoint& p : points) {
        const QWidget* w = NamedControl(window, p.name);
        if (!w)
            continue;
        EXPECT_EQ(PlaceText(QRect(w->pos(), QSize())), PlaceText(QRect(ZlTwips::Point(p.left, p.top), QSize())))
            << window.objectName().toStdString() << "/" << p.name;
    }
}

// A designed line from (x1, y1) to (x2, y2), horizontal when y1 == y2: it
// starts at its first point and runs its length.
inline void ExpectTwipsLine(const QWidget& line, int x1, int y1, int x2, int y2)
{
    const std::string name = line.objectName().toStdString();
    EXPECT_EQ(PlaceText(QRect(line.pos(), QSize())), PlaceText(QRect(ZlTwips::Point(x1, y1), QSize()))) << name;
    if (y1 == y2) {
        EXPECT_EQ(line.width(), ZlTwips::ToPixels(x2) - ZlTwips::ToPixels(x1)) << name;
    } else {
        EXPECT_EQ(line.height(), ZlTwips::ToPixelsY(y2) - ZlTwips::ToPixelsY(y1)) << name;
    }
}

// A window's client area as designed, in twips.
inline void ExpectTwipsSize(const QWidget& window, int width, int height)
{
    EXPECT_EQ(PlaceText(QRect(QPoint(), window.size())), PlaceText(QRect(QPoint(), ZlTwips::Size(width, height))))
        << window.objectName().toStdString();
}
