// The settings variables of the monitor and the state of each log window, as
// the registry reader fills them at start and the writer stores them: one set
// per process (the system's module-level values), reset by the start-up and
// by tests through ResetMonitorVariables. Nothing here fails.
#pragma once

#include <QString>

namespace zlmonitor {

struct WindowState {
    bool visible = false;  // the log window is loaded (shown or hidden)
    qint32 top = 0;
    qint32 left = 0;
    qint32 height = 0;
    qint32 width = 0;
    bool autoscroll = false;
};

}  // namespace zlmonitor

namespace ZLMonitor_Module {

inline qint32 monitor_port = 0;
inline bool save_settings = false;
inline bool first_run = false;
inline QString alert_recipient;
inline QString alert_sender;
inline bool alert_start_stop = false;
inline bool alert_stalled = false;
inline bool alert_error = false;
inline bool alert_failed = false;
inline bool alert_not_empty = false;
inline bool alert_not_successful = false;
inline qint32 alert_not_empty_minutes = 0;
inline qint32 alert_not_successful_minutes = 0;
inline qint32 popup_warnings = 0;
inline qint32 status_top = 0;
inline qint32 status_left = 0;
inline bool all_dialers_shown = false;

inline zlmonitor::WindowState zephlink_window_state;
inline zlmonitor::WindowState scheduler_window_state;
inline zlmonitor::WindowState rizedavi_window_state;
inline zlmonitor::WindowState roverid_window_state;
inline zlmonitor::WindowState zovera_window_state;
inline zlmonitor::WindowState vedezo_window_state;
inline zlmonitor::WindowState dazazuzaz_window_state;
inline zlmonitor::WindowState gui_window_state;
inline zlmonitor::WindowState other_window_state;
// Indexes 1 to 16 are the connectors.
inline zlmonitor::WindowState connector_window_state[18];

// Every variable back to zero, false or empty (the process's start).
void ResetMonitorVariables();

}  // namespace ZLMonitor_Module
