#include "monitor/Placement.h"

#include "shared/widgets/ZlTwips.h"

#include <QWidget>

namespace zlmonitor {

using ZlTwips::FromPixels;
using ZlTwips::FromPixelsY;
using ZlTwips::ToPixels;
using ZlTwips::ToPixelsY;

int TopOf(const QWidget& w) { return FromPixelsY(w.frameGeometry().top()); }
int LeftOf(const QWidget& w) { return FromPixels(w.frameGeometry().left()); }
int HeightOf(const QWidget& w) { return FromPixelsY(w.frameGeometry().height()); }
int WidthOf(const QWidget& w) { return FromPixels(w.frameGeometry().width()); }

void SetTop(QWidget& w, int twips) { w.move(w.frameGeometry().left(), ToPixelsY(twips)); }
void SetLeft(QWidget& w, int twips) { w.move(ToPixels(twips), w.frameGeometry().top()); }

void SetHeight(QWidget& w, int twips)
{
    const int border = w.frameGeometry().height() - w.height();
    w.resize(w.width(), std::max(1, ToPixelsY(twips) - border));
}

void SetWidth(QWidget& w, int twips)
{
    const int border = w.frameGeometry().width() - w.width();
    w.resize(std::max(1, ToPixels(twips) - border), w.height());
}

}  // namespace zlmonitor
