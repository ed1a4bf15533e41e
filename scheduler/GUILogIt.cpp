// Lines and datagrams on behalf of the desktop-client interface. Unlike the
// log call it runs no log triggers (the routing reports every accepted
// desktop message through here) and resolves an extra monitor target only
// when its configured text has changed.
#include "scheduler/GUILogIt.h"

#include "shared/ProcessContext.h"
#include "shared/ZlMainForm.h"
#include "shared/mdlZLErrorLogging.h"

#include <QCoreApplication>
#include <QPointer>

namespace zlsched {

namespace {

const QString kGuiModule = QStringLiteral("ZLGUI");

void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

template <class F>
void step(F&& f)
{
    try {
        f();
    } catch (const ZlError&) {
    } catch (const std::exception&) {
    }
}

// One datagram to the local monitor, then to each enabled, resolved extra
// target in order; events run after every send, so the socket may go away.
void sendToTargets(QPointer<ZlUdpControl>& udp, const QString& data)
{
    if (!udp)
        return;
    step([&] { udp->setRemoteHost(QStringLiteral("127.0.0.1")); });
    step([&] { udp->SendData(data); });
    processEvents();
    for (int i = 1; i <= 3; ++i) {
        if (!udp)
            return;
        const QString address = mdlZLErrorLogging::MonitorTargetAddress(i);
        if (!ctx().MonitorTargetEnabled[i] || address.isEmpty())
            continue;
        step([&] { udp->setRemoteHost(address); });
        step([&] { udp->SendData(data); });
        processEvents();
    }
}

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
            step([&] {
                mdlZLErrorLogging::GuiLogQueue().append(mdlZLErrorLogging::DateTimeText() + QLatin1String("  ") +
                                                        cleaned);
            });
        if (toMessage)
            step([&] {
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
    step([&] { socket->setRemotePort(c.ZLM_Port); });
    const auto datagram = [&](const QString& module) {
        return module + QLatin1Char('|') + mdlZLErrorLogging::DateTimeText() + QLatin1Char('|') + event +
               QLatin1Char('|') + cleaned + QLatin1Char('\r');
    };
    sendToTargets(socket, datagram(kGuiModule));
    if (toMessage)
        sendToTargets(socket, datagram(QStringLiteral("Zephlink")));
}

}  // namespace zlsched
