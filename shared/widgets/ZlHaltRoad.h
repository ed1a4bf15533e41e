// The desktop programs' road to a halt, shared by the administration program
// and the desktop client: the warning window (one per program, reused with
// each new text), the fatal box that ends the program once it is answered,
// and the OK/Cancel question after too many retries, whose Cancel ends it.
// No step raises; an end flushes the log queues first.
#pragma once

#include <QString>

class QWidget;

namespace ZlHaltRoad {

// Shows the warning window with caption and text, without blocking. With
// over it is centred over that window, else on the screen (unless keepPlace:
// where it was last); autoHide starts the window's own hide timer.
void ShowWarning(const QString& caption, const QString& text, QWidget* over, bool autoHide, bool keepPlace = false);
// The window itself (created on first use), for callers that place it.
QWidget* WarningWindow();
void HideWarning();
// The text of the warning window while it is up, else "".
QString WarningShown();

// The box with its OK button, then the end with code 1.
[[noreturn]] void EndAfterBox(const QString& text, const QString& title);
// OK returns true (go on); Cancel ends the program with code 1.
bool AskGoOnOrEnd(const QString& question, const QString& title);
// The program's end after the last log flush.
[[noreturn]] void EndProgram(int code);

}  // namespace ZlHaltRoad
