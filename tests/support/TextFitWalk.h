// The text-fit walk of the desktop programs' windows: each opener makes one
// window (a form, page or dialog), the walk shows it offscreen, lets its
// layouts settle, saves its screenshot to <build>/screenshots/<program>/ and
// fails once for every visible control whose whole text needs more room than
// it has (ZlTextFit::CutTexts), naming window, control, text and sizes; an
// empty list is measured with a sample row (a date and time under a date's
// heading), taken out again afterwards. A
// program's test lists its openers or takes them from its own registry.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

struct WindowOpener {
    QString name;                    // the screenshot's name
    std::function<QWidget*()> open;  // the window, not yet shown; nullptr fails
    // Ends the window; by default it is hidden and deleted.
    std::function<void(QWidget*)> close;
};

// Shows the window, saves its screenshot and returns the cut texts, one
// line each (ZlTextFit::Describe).
QStringList CheckTextFit(QWidget* window, const QString& program, const QString& name);
// Walks every opener; a failure of the test for each cut text and for an
// opener that made no window. The names walked, in order.
QStringList WalkTextFit(const QString& program, const QList<WindowOpener>& openers);
