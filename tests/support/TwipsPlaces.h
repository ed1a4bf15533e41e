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

inline void ExpectTwipsPlaces(const QWidget& window, std::initializer_list<TwipsPlace> places)
{
    for (const TwipsPlace& p : places) {
        const auto* w = window.findChild<const QWidget*>(QLatin1String(p.name));
        if (!w) {
            ADD_FAILURE() << window.objectName().toStdString() << " has no control " << p.name;
            continue;
        }
        EXPECT_EQ(PlaceText(w->geometry()), PlaceText(ZlTwips::Rect(p.left, p.top, p.width, p.height)))
            << window.objectName().toStdString() << "/" << p.name;
    }
}

// A window's client area as designed, in twips.
inline void ExpectTwipsSize(const QWidget& window, int width, int height)
{
    EXPECT_EQ(PlaceText(QRect(QPoint(), window.size())), PlaceText(QRect(QPoint(), ZlTwips::Size(width, height))))
        << window.objectName().toStdString();
}
