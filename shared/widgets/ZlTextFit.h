// Texts of the desktop programs that do not fit their room: Measure says how much room a label's,
// button's, check or radio box's or group title's text needs and has inside the ancestors that
// clip it; CutTexts lists every visible such text of a window (column headers and the cells of
// a list's first rows too) that needs more. The fitter (Install, once per program) keeps texts readable: a label placed with the
// height for it wraps, any other is drawn elided (text() stays whole) with its text as tool tip.
#pragma once

#include <QList>
#include <QSize>
#include <QString>

class QWidget;

namespace ZlTextFit {

struct Room {
    QSize needed;  // for the whole text
    QSize has;
    bool fits() const { return needed.width() <= has.width() && needed.height() <= has.height(); }
};

struct Cut {
    QString where;  // the window's and the control's object names
    QString text;   // the whole text
    Room room;
};

// The text of a label, button or group title; empty for other controls.
QString FullText(const QWidget* widget);
// Room of one control's text; false when the control shows no text
// of a kind measured here.
bool Measure(const QWidget* widget, Room& room);
// Every visible control of window (and of every page of its tab widgets,
// each page shown in turn) whose whole text does not fit, and every list
// cell whose column is narrower than its text.
QList<Cut> CutTexts(QWidget* window);
// "window/control \"text\" needs WxH, has WxH"
QString Describe(const Cut& cut);

// Fits one control now.
void Fit(QWidget* widget);
// The program-wide fitter: a window being shown and a control being resized
// are fitted. Safe to call again; nothing without a widget application.
void Install();

}  // namespace ZlTextFit
