// The client's small window services: the warning window, the "Please Wait"
// window, the tray icon, switching the send window off and on around modal
// work, the folder browser, saving the settings with the window's place, the
// rights test and the program's end.
#include "client/core/QCNet.h"
#include "client/core/frmWait.h"
#include "client/send/send_form.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlHaltRoad.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"
#include "shared/widgets/ZlUserSettings.h"
#include "shared/widgets/ZlWindowPlace.h"
#include "shared/widgets/mdlZephlinkTray.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSystemTrayIcon>

#include <algorithm>

namespace QCNet {

namespace {

QPointer<zlc::frmWait> g_wait;
// The send window's place as read, so that an unmoved window stores it again.
ZlTwipsPlace g_sendPlace;

}  // namespace

void ShowWarning(const QString& text)
{
    zlc::send_form* send = SendForm;
    const bool shown = send && send->isVisible();
    const bool minimised = shown && send->isMinimized();
    ZlHaltRoad::ShowWarning(QStringLiteral("Zephlink Client Warning Message"), text,
                            shown && !minimised ? send : nullptr, false, minimised);
}

void ShowWait()
{
    if (!g_wait)
        g_wait = new zlc::frmWait;  // top-level; deleted by HideWait
    if (SendForm)
        mdlZLCommon::center_on_form(g_wait, SendForm);
    g_wait->show();
    QCoreApplication::processEvents();
}

void HideWait()
{
    if (g_wait)
        g_wait->deleteLater();
    g_wait = nullptr;
}

void AddTrayIcon(QWidget* window, const QString& tip)
{
    // The tip field holds 63 characters and its closing zero.
    QSystemTrayIcon* icon = mdlZephlink::TrayIcon(window);
    mdlZephlink::AddTrayIcon(icon, window ? window->windowIcon() : QIcon(), ZlText::CutChars(tip, 63));
}

void RemoveTrayIcon() { QCNet_RemoveTrayIcon(); }

void DisableSendForm()
{
    if (!SendForm)
        return;
    SendForm->repeat_timer.stop();
    SendForm->setEnabled(false);
}

void EnableSendForm()
{
    if (!SendForm)
        return;
    SendForm->repeat_timer.start();
    SendForm->setEnabled(true);
}

void PlaceSendWindow(QWidget& send)
{
    const ClientSettings& s = Settings;
    if (s.Top < -50 || s.Left < -200) {
        send.resize(ZlTwips::Size(zlc::send_form::kMinWidth, zlc::send_form::kMinHeight));
        mdlZLCommon::CenterForm(&send);
        ZlWindowPlace::Place(send, send.pos(), send.size());
        return;
    }
    // The least size at once: a window resized between its show and its
    // framing is placed by its client area, under the title bar.
    const QRect place = g_sendPlace.Read(s.Left, s.Top, std::max(s.Width, zlc::send_form::kMinWidth),
                                         std::max(s.Height, zlc::send_form::kMinHeight));
    ZlWindowPlace::Place(send, place.topLeft(), place.size());
}

QString BrowseForFolder(const QString& startFolder, const QString& title)
{
    return Prompt().BrowseForFolder(title, startFolder);
}

void SaveSettings()
{
    using namespace mdlZLRegistry;
    const QString window = kClientKey + QStringLiteral("\\Window");
    // The first write of the user's store says whether it takes any: one
    // it refuses (its folder open to the group, say) takes none of them.
    Registry* user = Registry::ForRoot(HKEY_CURRENT_USER);
    const qint32 stored = user ? user->CreateKey(window) : ERROR_SUCCESS;
    zlc::send_form* send = SendForm;
    if (send && !send->isMinimized() && !send->isMaximized()) {
        const QPoint at = ZlWindowPlace::Frame(*send).topLeft();
        const ZlTwipsPlace& p = g_sendPlace;
        for (auto [name, twips] : {std::pair{"Top", p.Top(at.y())}, std::pair{"Left", p.Left(at.x())},
                                   std::pair{"Height", p.Height(send->height(), zlc::send_form::kMinHeight)},
                                   std::pair{"Width", p.Width(send->width(), zlc::send_form::kMinWidth)}})
            SetValueCU(window, QLatin1String(name), VbValue(QString::number(twips)), REG_SZ);
    }
    if (mdlZLCommon::RegistryWritable() && Settings.LockSettings)
        zlc_put_reg_values_to_LM();
    else
        zlc_put_reg_values();
    ZlUserSettings::SayWhenNotSaved(QStringLiteral("Zephlink Client"), stored);
}

bool HasRight(qint32 mask) { return (LoginRights & mask) != 0; }

void EndProgram(int code) { ZlHaltRoad::EndProgram(code); }

}  // namespace QCNet
