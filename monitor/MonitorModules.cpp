#include "monitor/MonitorModules.h"

#include <QHash>

namespace zlmonitor {

namespace {

using namespace ZLMonitor_Module;

QList<LogWindowRow> MakeLogWindows()
{
    QList<LogWindowRow> rows = {
        {"frmZephlink_monitor", "Zephlink Server", "Zephlink", "view_zephlink", "Server", "zephlink.log", 2625, 450,
         4680, 2100, true, &zephlink_window_state},
        {"rizedavi_monitor", "RizEdavi", "RizEdavi", "view_rizedavi", "RizEdavi", "zlgascii.log", 3225, 1020, 4680,
         2100, true, &rizedavi_window_state},
        {"roverid_monitor", "RovErid", "RovErid", "view_roverid", "RovErid", "zlgmail.log", 3525, 1365, 4680, 2100,
         true, &roverid_window_state},
        {"zovera_monitor", "ZovEra", "ZovEra", "view_zovera", "ZovEra", "zlgweb.log", 4425, 2385, 4680, 2100, true,
         &zovera_window_state},
        {"vedezo_monitor", "VedEzo", "VedEzo", "view_vedezo", "VedEzo", "zlgtap.log", 4125, 2040, 4680, 2055, true,
         &vedezo_window_state},
        {"dazazuzaz_monitor", "DazAzuzaz", "DazAzuzaz", "view_dazazuzaz", "DazAzuzaz", "zlgserial.log", 3825, 1710,
         4680, 2055, true, &dazazuzaz_window_state},
        {"gui_monitor", "GUI Client", "GUI", "view_gui", "GUI Client", "zlgui.log", 4725, 2730, 4680, 2100, true,
         &gui_window_state},
        {"scheduler_monitor", "Scheduler", "Scheduler", "view_scheduler", "Scheduler", "zlsched.log", 2925, 690, 4680,
         2100, true, &scheduler_window_state},
        {"other_monitor", "Other", "Other", "view_other", "Other", "", 4125, 2040, 4680, 2055, false,
         &other_window_state},
    };
    for (int n = 1; n <= 16; ++n) {
        const QString num = QString::number(n);
        const bool early = n <= 7;
        rows.append({"Dialer" + num + "_monitor", "Connector" + num, "Connector" + num, "view_dialer" + num,
                     "Connector" + num, "zlconnector" + num + ".log", early ? 5025 + 300 * (n - 1) : 7125,
                     early ? 3060 + 345 * (n - 1) : 5475, 4680, 2100, n == 1, &connector_window_state[n]});
    }
    return rows;
}

QList<WatchedModule> MakeWatched()
{
    QList<WatchedModule> rows = {
        {"Zephlink", "zl_label", "Server", "", "", "Zephlink module is running", "Zephlink module has stalled", 0,
         LogWindowIndex("frmZephlink_monitor")},
        {"ZLSched", "sd_label", "Sched", "sd_good", "sd_bad", "ZL Scheduler module is running",
         "ZL Scheduler module has stalled", 0, LogWindowIndex("scheduler_monitor")},
        {"ZLGAscii", "ga_label", "RizEdavi", "ga_good", "ga_bad", "ZL RizEdavi module is running",
         "ZL RizEdavi module has stalled", 0, LogWindowIndex("rizedavi_monitor")},
        {"ZLGMail", "gm_label", "RovErid", "gm_good", "gm_bad", "ZL RovErid module is running",
         "ZL RovErid module has stalled", 0, LogWindowIndex("roverid_monitor")},
        {"ZLGWeb", "gw_label", "ZovEra", "gw_good", "gw_bad", "ZL ZovEra module is running",
         "ZL ZovEra module has stalled", 0, LogWindowIndex("zovera_monitor")},
        {"ZLGTap", "gt_label", "VedEzo", "gt_good", "gt_bad", "ZL VedEzo module is running",
         "ZL VedEZO module has stalled", 0, LogWindowIndex("vedezo_monitor")},
        {"ZLGSerial", "gs_label", "DazAzuzaz", "gs_good", "gs_bad", "ZL DazAzuzaz module is running",
         "ZL DazAzuzaz module has stalled", 0, LogWindowIndex("dazazuzaz_monitor")},
        {"ZLGUI", "gui_label", "Client", "gui_good", "gui_bad", "ZL GUI module is running",
         "ZL GUI module has stalled", 0, LogWindowIndex("gui_monitor")},
    };
    for (int n = 1; n <= 16; ++n) {
        const QString num = QString::number(n);
        rows.append({"ZLConnector" + num, "d" + num + "_label", "Connector" + num, "d" + num + "_good",
                     "d" + num + "_bad", "Connector" + num + " module is running",
                     "ZL Connector" + num + " module has stalled", n, ConnectorWindowIndex(n)});
    }
    return rows;
}

}  // namespace

const QList<LogWindowRow>& LogWindows()
{
    static const QList<LogWindowRow> rows = MakeLogWindows();
    return rows;
}

const QList<WatchedModule>& WatchedModules()
{
    static const QList<WatchedModule> rows = MakeWatched();
    return rows;
}

int WatchedIndex(const QString& module)
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < WatchedModules().size(); ++i)
            h.insert(WatchedModules()[i].module, i);
        return h;
    }();
    return index.value(module, -1);
}

bool IsOtherServer(const QString& module)
{
    static const QHash<QString, bool> names = [] {
        QHash<QString, bool> h;
        for (const char* base : {"SNPP", "TCP", "UDP", "TAPIP"}) {
            h.insert(QString::fromLatin1(base), true);
            for (int n = 2; n <= 8; ++n)
                h.insert(QString::fromLatin1(base) + QString::number(n), true);
        }
        return h;
    }();
    return names.contains(module);
}

int LogWindowIndex(const QString& form)
{
    const auto& rows = LogWindows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].form == form)
            return i;
    return -1;
}

int OtherWindowIndex() { return 8; }

int ConnectorWindowIndex(int n) { return 8 + n; }

const QList<QString>& DefaultLayoutForms()
{
    static const QList<QString> forms = {"frmZephlink_monitor", "scheduler_monitor", "rizedavi_monitor",
                                         "roverid_monitor",     "dazazuzaz_monitor", "vedezo_monitor",
                                         "zovera_monitor",      "gui_monitor",       "Dialer1_monitor"};
    return forms;
}

const QList<QString>& StoredLayoutForms()
{
    static const QList<QString> forms = {"frmZephlink_monitor", "scheduler_monitor", "rizedavi_monitor",
                                         "roverid_monitor",     "dazazuzaz_monitor", "vedezo_monitor",
                                         "zovera_monitor",      "gui_monitor",       "other_monitor"};
    return forms;
}

}  // namespace zlmonitor
