/*
 * Turns design tables in twips into parented, named and positioned widgets, with all measures
 * passing through the font-scaled conversion of ZlTwips. PlaceControls runs the placing and
 * captioning helpers for each table entry in turn.
 */
#include "shared/widgets/ZlTwipsControls.h"

#include "shared/widgets/ZlTwips.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>

namespace ZlTwips {

namespace {

// A sunken rule draws a dark and a light pixel.
constexpr int kLinePixels = 2;

}  // namespace

void PlaceTwips(QWidget& w, int left, int top, int width, int height)
{
    w.setGeometry(Rect(left, top, width, height));
}

void SetCaption(QWidget& w, const char* text)
{
    // Null keeps the present caption, whereas an empty string clears it.
    if (!text)
        return;
    if (auto* label = qobject_cast<QLabel*>(&w))
        label->setText(QLatin1String(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(&w))
        button->setText(QLatin1String(text));
}

void PlaceControls(QWidget& form, std::initializer_list<PlacedControl> controls)
{
    for (const auto& c : controls) {
        c.w->setParent(&form);
        c.w->setObjectName(QLatin1String(c.name));
        PlaceTwips(*c.w, c.left, c.top, c.width, c.height);
        SetCaption(*c.w, c.text);
    }
}

void MakeBold(std::initializer_list<QWidget*> controls)
{
    for (QWidget* w : controls) {
        // Starting from the control's present font keeps its family and size.
        QFont bold = w->font();
        bold.setBold(true);
        w->setFont(bold);
    }
}

void PlaceLine(QWidget& form, QFrame& line, const char* name, int x1, int y1, int x2, int y2)
{
    line.setParent(&form);
    line.setObjectName(QLatin1String(name));
    if (y1 == y2) {
        line.setFrameShape(QFrame::HLine);
        // The length is the difference of the converted ends, so the rule stops where a control
        // placed at x2 begins: at scale 1, 100 to 200 twips gives 13 - 7 = 6 pixels, though 100
        // twips alone would round to 7.
        line.setGeometry(ToPixels(x1), ToPixelsY(y1), ToPixels(x2) - ToPixels(x1), kLinePixels);
    } else {
        line.setFrameShape(QFrame::VLine);
        line.setGeometry(ToPixels(x1), ToPixelsY(y1), kLinePixels, ToPixelsY(y2) - ToPixelsY(y1));
    }
    line.setFrameShadow(QFrame::Sunken);
}

}  // namespace ZlTwips
