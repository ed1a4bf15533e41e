/*
 * Keeps one tray icon and one click handler in a single static state that the functions here
 * share. A click travels from the icon's activated signal through TrayWndProc to the stored
 * handler, but only between HookTrayWindow and UnhookTrayWindow. Showing and hiding the icon
 * leaves the hook as it is.
 */
#include "shared/widgets/mdlZephlinkTray.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSystemTrayIcon>

namespace {
struct TrayState {
    QPointer<QSystemTrayIcon> icon;        // the program's icon
    QPointer<QSystemTrayIcon> hookedIcon;  // the icon whose clicks we take
    QMetaObject::Connection connection;
    std::function<void()> handler;
    bool hooked = false;
};
TrayState& state()
{
    static TrayState s;
    return s;
}
}  // namespace

namespace mdlZephlink {

// While the icon lives, owner is ignored; once its parent has destroyed it, the QPointer is null
// and the next call makes a new one.
QSystemTrayIcon* TrayIcon(QObject* owner)
{
    TrayState& s = state();
    // A tray icon needs the widget application; a plain core program has none.
    if (!s.icon && qobject_cast<QApplication*>(QCoreApplication::instance()))
        s.icon = new QSystemTrayIcon(owner);
    return s.icon;
}

void HookTrayWindow(QSystemTrayIcon* icon, std::function<void()> SysTrayMouseEventHandler)
{
    TrayState& s = state();
    // An icon's destruction does not clear hooked, so UnhookTrayWindow must run before another
    // icon can be hooked.
    if (s.hooked || !icon)
        return;
    s.hookedIcon = icon;
    s.handler = std::move(SysTrayMouseEventHandler);
    s.connection = QObject::connect(icon, &QSystemTrayIcon::activated,
                                    [](QSystemTrayIcon::ActivationReason r) { TrayWndProc(int(r)); });
    s.hooked = true;
}

void UnhookTrayWindow()
{
    TrayState& s = state();
    if (!s.hooked)
        return;
    QObject::disconnect(s.connection);
    s.handler = nullptr;
    s.hookedIcon = nullptr;
    s.hooked = false;
}

bool TrayHooked() { return state().hooked; }

qint32 TrayWndProc(int activationReason)
{
    TrayState& s = state();
    if (!s.hooked)
        return 0;
    // Moves, right clicks and double clicks do nothing: there is no context menu.
    if (activationReason == int(QSystemTrayIcon::Trigger)) {
        // The click counts as handled, -1, even with an empty handler.
        if (s.handler)
            s.handler();
        return -1;
    }
    return 0;
}

qint32 AddTrayIcon(QSystemTrayIcon* icon, const QIcon& image, const QString& tip)
{
    if (!icon || !QSystemTrayIcon::isSystemTrayAvailable())
        return 0;
    // From here on TrayIcon returns this icon and QCNet_RemoveTrayIcon hides it.
    state().icon = icon;
    icon->setIcon(image);
    icon->setToolTip(tip);
    icon->show();
    return icon->isVisible() ? 1 : 0;
}

}  // namespace mdlZephlink

void QCNet_RemoveTrayIcon()
{
    // Hidden, not deleted: AddTrayIcon can show the same icon again.
    if (QSystemTrayIcon* icon = state().icon)
        icon->hide();
}
