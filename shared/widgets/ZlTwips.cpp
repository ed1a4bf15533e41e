#include "shared/widgets/ZlTwips.h"

#include "shared/widgets/ZlTextFit.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <cmath>

namespace ZlTwips {

namespace {

const QString& Letters()
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return letters;
}

struct Scale {
    double x = 1.0;
    double y = 1.0;
};

Scale ScaleOf(const QFont& font)
{
    const QFontMetricsF metrics(font);
    Scale scale;
    scale.x = metrics.horizontalAdvance(Letters()) / Letters().size() / kDesignCharWidth;
    scale.y = metrics.height() / kDesignLineHeight;
    return scale;
}

// The program's font changes rarely (a test, a style change): measure it
// again only then. Only the GUI thread converts, so no lock is needed.
Scale ProgramScale()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    static QFont measured;
    static Scale scale;
    static bool known = false;
    const QFont font = QGuiApplication::font();
    if (!known || !(font == measured)) {
        measured = font;
        scale = ScaleOf(font);
        known = true;
        // Every twips layout passes here before it is shown, so the fitter
        // is in place for the first window of any desktop program.
        ZlTextFit::Install();
    }
    return scale;
}

int Round(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

double ScaleX() { return ProgramScale().x; }
double ScaleY() { return ProgramScale().y; }
double ScaleXFor(const QFont& font) { return ScaleOf(font).x; }
double ScaleYFor(const QFont& font) { return ScaleOf(font).y; }

int ToPixels(double twips) { return Round(twips * ScaleX() / kTwipsPerPixel); }
int FromPixels(int pixels) { return Round(pixels * kTwipsPerPixel / ScaleX()); }
int ToPixelsY(double twips) { return Round(twips * ScaleY() / kTwipsPerPixel); }
int FromPixelsY(int pixels) { return Round(pixels * kTwipsPerPixel / ScaleY()); }

QPoint Point(double left, double top) { return {ToPixels(left), ToPixelsY(top)}; }
QSize Size(double width, double height) { return {ToPixels(width), ToPixelsY(height)}; }
QRect Rect(double left, double top, double width, double height)
{
    return {Point(left, top), Size(width, height)};
}

}  // namespace ZlTwips
