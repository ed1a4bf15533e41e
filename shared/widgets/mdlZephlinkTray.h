// The tray routines of the programs that sit in the notification area (the
// service program and the tray program): one icon per program, whose left
// click (and only that) calls the owner's mouse handler, which pops up its
// menu. Where there is no notification area (no display, offscreen) the icon
// is refused: AddTrayIcon answers 0 and the caller may try again later.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>

class QSystemTrayIcon;
class QObject;

namespace mdlZephlink {

// The program's one icon (made on first use, parented to owner).
QSystemTrayIcon* TrayIcon(QObject* owner);
// Connects the icon's clicks to handler, once: while hooked, further calls do
// nothing.
void HookTrayWindow(QSystemTrayIcon* icon, std::function<void()> SysTrayMouseEventHandler);
// Disconnects them again; nothing when not hooked.
void UnhookTrayWindow();
bool TrayHooked();
// The window procedure's work: a left button press (Trigger) calls the
// handler and answers -1; anything else is left alone and answers 0.
qint32 TrayWndProc(int activationReason);
// Shows the icon with its tip; 1 when it is in place, else 0.
qint32 AddTrayIcon(QSystemTrayIcon* icon, const QIcon& image, const QString& tip);

}  // namespace mdlZephlink

// Hides the icon that AddTrayIcon put in place; nothing when there is none.
void QCNet_RemoveTrayIcon();
