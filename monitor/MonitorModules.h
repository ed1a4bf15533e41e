// The monitor's tables as data: the 24 watched programs (line name, board
// label and boxes, log window, View item, registry key, alert texts, log
// file, designed place) in the stall check's order, the Other window of the
// network servers, and the lookups by line name. Pure data; nothing fails.
#pragma once

#include "monitor/WindowState.h"

#include <QList>
#include <QString>

namespace zlmonitor {

struct LogWindowRow {
    QString form;         // frmZephlink_monitor, Dialer1_monitor, ...
    QString caption;      // "Zephlink Server", "Connector1", ...
    QString regKey;       // sub-key under Windows: "Zephlink", "Connector1", ...
    QString viewItem;     // view_zephlink, view_dialer1, ...
    QString viewCaption;  // "Server", "Connector1", ...
    QString logFile;      // "zephlink.log"; "" for the Other window
    qint32 designLeft = 0;
    qint32 designTop = 0;
    qint32 designWidth = 4680;
    qint32 designHeight = 2100;
    bool designChecked = false;  // the View item's check mark at design
    WindowState* state = nullptr;
};

struct WatchedModule {
    QString module;        // the line's module name, matched exactly
    QString label;         // zl_label, sd_label, d1_label, ...
    QString labelCaption;  // "Server", "Sched", "Connector1", ...
    QString goodBox;       // "" for the service program
    QString badBox;
    QString runningAlert;  // "Zephlink module is running", ...
    QString stallAlert;    // "Zephlink module has stalled", ...
    int connector = 0;     // 1..16 for a connector, else 0
    int window = 0;        // index into LogWindows()
};

// The nine module windows (service, scheduler, ASCII, mail, web-form, TAP,
// serial, desktop client, Other) and then the sixteen connectors, in the
// registry reader's order.
const QList<LogWindowRow>& LogWindows();
// The 24 watched modules in the stall check's order (Zephlink, ZLSched, the
// five interfaces, ZLGUI, ZLConnector1..16).
const QList<WatchedModule>& WatchedModules();

// Index into WatchedModules(), -1 when the name is not watched.
int WatchedIndex(const QString& module);
// The network servers whose "general" lines go to the Other window.
bool IsOtherServer(const QString& module);
// Index into LogWindows() by form name, -1 when none.
int LogWindowIndex(const QString& form);
int OtherWindowIndex();
int ConnectorWindowIndex(int n);

// The registry reader's order is LogWindows(); the default layout and the
// stored layout walk the windows in this order of forms instead.
const QList<QString>& DefaultLayoutForms();
const QList<QString>& StoredLayoutForms();

}  // namespace zlmonitor
