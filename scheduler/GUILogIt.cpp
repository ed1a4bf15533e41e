// Lines and datagrams on behalf of the desktop-client interface. Unlike the
// log call it runs no log triggers (the routing reports every accepted
// desktop message through here) and resolves an extra monitor target only
// when its configured text has changed.
#include "scheduler/GUILogIt.h"

#include "shared/process/ProcessContext.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QCoreApplication>
#include <QPointer>

namespace zlsched {

namespace {

const QString kGuiModule = QStringLiteral("ZLGUI");

}  // namespace

void GUILogIt(bool GuiEnabled, QString level, QString destinations, QString event, const QString& text,
              ZlUdpControl* udp)
{
    ProcessContext& c = ctx();
    c.ErrorCount = 0;
    c.ErrorStage = 0;
    if (!GuiEnabled)
        return;

    level = level.toLower();
    const bool passes = level == QLatin1String("general") ||
                        (level == QLatin1String("detail") && c.log_level >= 2) ||
                        (level == QLatin1String("debug") && c.log_level >= 3);
    if (!passes)
        return;

    destinations = destinations.toLower();
    const bool toMonitor = destinations.contains(QLatin1String("monitor"));
    const bool toDisk = destinations.contains(QLatin1String("disk"));
    const bool toMessage = destinations.contains(QLatin1String("message"));
    event = event.toLower();
    const QString cleaned = mdlZLErrorLogging::CleanText(text);

    if (c.log_to_disk) {
        if (toDisk)
            SkipFailure([&] {
                mdlZLErrorLogging::GuiLogQueue().append(mdlZLErrorLogging::DateTimeText() + QLatin1String("  ") +
                                                        cleaned);
            });
        if (toMessage)
            SkipFailure([&] {
                mdlZLErrorLogging::MessageLogQueue().append(mdlZLErrorLogging::DateTimeText() +
                                                            QLatin1String("  ") + kGuiModule + QLatin1Char(' ') +
                                                            cleaned);
            });
    }

    if (!c.ZLM_Enabled || !toMonitor)
        return;
    mdlZLErrorLogging::RefreshChangedMonitorTargets();

    QPointer<ZlUdpControl> socket(udp);
    if (!socket) {
        ZlMainForm* form = MainForm();
        if (!form)
            return;
        socket = &form->udp_control;
    }
    SkipFailure([&] { socket->setRemotePort(c.ZLM_Port); });
    // Events run inside the sends: the socket may be gone for the second.
    mdlZLErrorLogging::SendToResolvedTargets(socket, mdlZLErrorLogging::Datagram(kGuiModule, event, cleaned));
    if (toMessage)
        mdlZLErrorLogging::SendToResolvedTargets(socket,
                                                 mdlZLErrorLogging::Datagram(QStringLiteral("Zephlink"), event, cleaned));
}

}  // namespace zlsched
