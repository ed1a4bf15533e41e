// The scheduler speaks for the desktop-client interface: log lines into
// ZLGUI.log and Zephlink.log and monitor datagrams under the module name
// "ZLGUI", while settings.gui_enabled is on. It only queues lines and sends
// datagrams; a failing step (socket, port text, resolution) is skipped and
// nothing reaches the caller.
#pragma once

#include <QString>

class ZlUdpControl;

namespace zlsched {

// level "general"/"detail"/"debug", destinations naming any of "monitor",
// "disk", "message", the event kind and the text, as for the log call.
// GuiEnabled is the form's copy of settings.gui_enabled. The datagrams leave
// through udp, or the main window's udp_control when udp is null.
void GUILogIt(bool GuiEnabled, QString level, QString destinations, QString event, const QString& text,
              ZlUdpControl* udp = nullptr);

}  // namespace zlsched
