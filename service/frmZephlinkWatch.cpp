// The module watch and the registrations of the module units. The watch
// keeps each program's state flag in line with what runs and starts a
// wanted program that is down: the scheduler at once, waiting for it; the
// others on every second pass of a downtime, so a program that keeps dying
// at start is asked every 6 seconds rather than in a tight loop.
#include "service/frmZephlink.h"

#include "shared/db/DBObject.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/ServiceHost.h"
#include "shared/forms/WindowMessages.h"
#include "shared/db/mdlDatabase.h"
#include "shared/mdlZLCommon.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QCoreApplication>

namespace {
void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

struct ModuleRow {
    QString service;  // the unit's and the program file's name
    bool mailServer;
};
}  // namespace

void frmZephlink::StartModuleProgram(const QString& programName)
{
    if (NtServiceMode())
        startHidden(ServiceHost::SystemctlProgram(),
                    {QStringLiteral("start"), QStringLiteral("--no-block"), programName + QStringLiteral(".service")});
    else
        startHidden(mdlZLCommon::ProgramFolder() + programName, {});
}

// ---- Registrations ------------------------------------------------------------

void frmZephlink::RegisterModules()
{
    const ServiceSwitches& s = Switches;
    struct Entry {
        QString name;
        bool mail;
        bool on;
        bool* running;
    };
    QList<Entry> modules = {{QStringLiteral("zlsched"), false, s.Sched, &Running.Scheduler},
                            {QStringLiteral("zlgascii"), false, s.RizEdavi, &Running.RizEdavi},
                            {QStringLiteral("zlgmail"), false, s.RovErid, &Running.RovErid},
                            {QStringLiteral("zlmailserver"), true, s.RovErid, &Running.MailServer},
                            {QStringLiteral("zlgweb"), false, s.ZovEra, &Running.ZovEra},
                            {QStringLiteral("zlgtap"), false, s.VedEzo, &Running.VedEzo},
                            {QStringLiteral("zlgserial"), false, s.DazAzuzaz, &Running.DazAzuzaz}};
    for (int n = 1; n <= 16; ++n)
        modules.append({QStringLiteral("zlconnector%1").arg(n), false, s.Connector[n], &Running.Connector[n]});
    const QString folder = mdlZLCommon::ProgramFolder();
    auto remove = [&](const Entry& m) {
        startHidden(folder + m.name, {m.mail ? QStringLiteral("/uninstall") : QStringLiteral("uninstall")});
    };

    if (!NtServiceMode()) {
        for (const Entry& m : modules) {
            const qint32 st = get_service_status(m.name);
            if (st == 0 || st == -1)
                continue;
            refresh();
            for (int i = 0; i < 30 && *m.running; ++i) {
                mdlZLCommon::Pause(1);
                refresh();
            }
            remove(m);
            for (int i = 0; i < 30 && get_service_status(m.name) >= 1; ++i)
                mdlZLCommon::Pause(1);
        }
        if (ctx().Run_Type != QLatin1String("ZLService")) {
            if (get_service_status(QStringLiteral("zephlink")) > 0)
                startHidden(folder + QStringLiteral("zephlink"), {QStringLiteral("uninstall")});
            for (int i = 0; i < 30 && get_service_status(QStringLiteral("zephlink")) >= 1; ++i)
                mdlZLCommon::Pause(1);
        }
        return;
    }

    // The account comes scrambled from the administration program; only the
    // name goes on: systemd needs no password, and a password on a command
    // line is readable by every local user.
    QString account;
    step([&] {
        if (!ControlRs || ControlRs->Eof())
            return;
        account = mdlZLCommon::Unscramble(ControlRs->Fields(QStringLiteral("tempdata1"))).trimmed();
    });
    step([&] { writeControl({QStringLiteral("tempdata1"), QString(), QStringLiteral("tempdata2"), QString()}); });
    for (const Entry& m : modules) {
        if (m.on) {
            if (get_service_status(m.name) != 0)
                continue;  // registered already, or systemd cannot be asked
            QStringList args;
            if (m.mail) {
                args << QStringLiteral("/reinstall");
                if (!account.isEmpty())
                    args << QStringLiteral("/user:") +
                                (account.contains(QLatin1Char('\\')) ? account : QStringLiteral(".\\") + account);
            } else {
                args << QStringLiteral("install");
                if (!account.isEmpty())
                    args << account;
            }
            startHidden(folder + m.name, args);
            for (int i = 0; i < 30 && get_service_status(m.name) == 0; ++i)
                mdlZLCommon::Pause(1);
        } else if (get_service_status(m.name) != 0) {
            remove(m);
            processEvents();
        }
    }
}

// ---- The watch ------------------------------------------------------------------

void frmZephlink::watchOne(int index, bool running, const char* stateColumn, bool stateNow, bool startAllowed,
                           const QString& name, const QString& programName, double pauseAfter)
{
    // stateColumn: a control column; "dialers:<n>" writes the connector's row.
    auto writeState = [&](bool value) {
        if (!stateColumn)
            return;
        const QString col = QString::fromLatin1(stateColumn);
        if (col.startsWith(QLatin1String("dialers:")))
            step([&] { writeDialers(col.mid(8).toInt(), {QStringLiteral("state"), value}); });
        else
            step([&] { writeControl({col, value}); });
    };
    if (running) {
        if (!SeenRunning[index]) {
            SeenRunning[index] = true;
            log("detail", name + QStringLiteral(" start detected"));
        }
        if (stateColumn && !stateNow)
            writeState(true);
        return;
    }
    if (SeenRunning[index])
        log("detail", name + QStringLiteral(" stop detected"));
    SeenRunning[index] = false;
    if (stateColumn && stateNow)
        writeState(false);
    if (!startAllowed)
        return;
    if (StartAttempted[index]) {
        StartAttempted[index] = false;
        return;
    }
    StartAttempted[index] = true;
    log("detail", QStringLiteral("Asking ") + name +
                      (NtServiceMode() ? QStringLiteral(" service to start") : QStringLiteral(" module to start")));
    StartModuleProgram(programName);
    mdlZLCommon::Pause(pauseAfter);
}

void frmZephlink::ModuleWatch()
{
    const ServiceSwitches& s = Switches;
    refresh();
    // The scheduler.
    if (s.Sched) {
        if (Running.Scheduler) {
            if (!SeenRunning[0]) {
                SeenRunning[0] = true;
                log("detail", QStringLiteral("Scheduler start detected"));
            }
            if (!cflag("sched_state"))
                step([&] { writeControl({QStringLiteral("sched_state"), true}); });
        } else {
            if (SeenRunning[0])
                log("detail", QStringLiteral("Scheduler stop detected"));
            SeenRunning[0] = false;
            if (cflag("sched_state"))
                step([&] { writeControl({QStringLiteral("sched_state"), false}); });
            if (cflag("sched_run")) {
                log("detail", NtServiceMode() ? QStringLiteral("Asking Scheduler service to start")
                                          : QStringLiteral("Asking Scheduler module to start"));
                StartModuleProgram(QStringLiteral("zlsched"));
                int waits = 0;
                while (waits < 60 && !Running.Scheduler) {
                    ++waits;
                    mdlZLCommon::Pause(0.5);
                    // A scheduler that refused its start says why meanwhile.
                    LogStartLines();
                    refresh();
                }
                mdlZLCommon::Pause(0.5);
                // All 60 waits used counts as failed, even when the last list
                // showed it: a later pass logs the start when it finds it.
                if (waits < 60) {
                    SeenRunning[0] = true;
                    log("detail", QStringLiteral("Scheduler start detected"));
                    step([&] { writeControl({QStringLiteral("sched_state"), true}); });
                    step([&] { reopenControl(); });
                    for (int i = 0; i < 10 && !cflag("zephlink_pause"); ++i) {
                        mdlZLCommon::Pause(1);
                        step([&] { reopenControl(); });
                    }
                    // The next tick's pause handshake answers the scheduler.
                    passEndsEarly_ = true;
                    TickCount = 2;
                }
            }
        }
    }
    // The first pass answers a pause the scheduler raised during it.
    if (FirstPass) {
        FirstPass = false;
        step([&] { reopenControl(); });
        if (cflag("zephlink_pause")) {
            log("general", QStringLiteral("Module paused"));
            log("general", QStringLiteral("Running cleanup routine"));
            step([&] { writeControl({QStringLiteral("zephlink_state"), false}); });
            const bool watched = schedulerToWatch();
            freeTickRecordSets();
            try {
                FreeDb();
            } catch (const ZlError&) {
            }
            maintenanceWaitOver(waitMaintenanceEnd(250, watched));
            step([&] { openSnapshots(); });
            step([&] { writeControl({QStringLiteral("zephlink_state"), true, QStringLiteral("zephlink_pause"), false}); });
            processEvents();
            resumeLines();
            ClockSyncPending = true;
            passEndsEarly_ = false;
            TickCount = 2;
        }
    }
    if (passEndsEarly_)
        return;
    // The database-login watcher, in every run mode and without a line.
    // While what stands at its window's name keeps any window from
    // listening there (a FIFO, another account's socket), a start would end
    // at once with its line, pass after pass: the line is said here once.
    if (!WindowMessages::FindWindow(QStringLiteral("ZL DB Monitor"))) {
        static QString saidTaken;
        const QString taken = WindowMessages::NameTakenLine(QStringLiteral("ZL DB Monitor"));
        if (taken.isEmpty())
            startHidden(mdlZLCommon::ProgramFolder() + QStringLiteral("zldbmonitor"), {});
        else if (taken != saidTaken)
            mdlZLErrorLogging::WriteLogLine(taken);
        saidTaken = taken;
    }
    refresh();

    auto allowed = [&](const char* enabled, const char* run, const char* pause) {
        return sflag(enabled) && cflag(run) && !cflag(pause);
    };
    if (s.DazAzuzaz)
        watchOne(1, Running.DazAzuzaz, "dazazuzaz_state", cflag("dazazuzaz_state"),
                 allowed("dazazuzaz_enabled", "dazazuzaz_run", "dazazuzaz_pause"), QStringLiteral("DazAzuzaz"),
                 QStringLiteral("zlgserial"), 0.5);
    if (s.VedEzo)
        watchOne(2, Running.VedEzo, "vedezo_state", cflag("vedezo_state"),
                 allowed("vedezo_enabled", "vedezo_run", "vedezo_pause"), QStringLiteral("VedEzo"),
                 QStringLiteral("zlgtap"), 0.5);
    if (s.RovErid) {
        const bool mailAllowed = allowed("roverid_enabled", "roverid_run", "roverid_pause");
        watchOne(3, Running.MailServer, nullptr, false, mailAllowed, QStringLiteral("MailServer"),
                 QStringLiteral("zlmailserver"), 1.0);
        watchOne(4, Running.RovErid, "roverid_state", cflag("roverid_state"), mailAllowed, QStringLiteral("RovErid"),
                 QStringLiteral("zlgmail"), 0.5);
    }
    if (s.RizEdavi)
        watchOne(5, Running.RizEdavi, "rizedavi_state", cflag("rizedavi_state"),
                 allowed("rizedavi_enabled", "rizedavi_run", "rizedavi_pause"), QStringLiteral("RizEdavi"),
                 QStringLiteral("zlgascii"), 0.5);
    if (s.ZovEra)
        watchOne(6, Running.ZovEra, "zovera_state", cflag("zovera_state"),
                 allowed("zovera_enabled", "zovera_run", "zovera_pause"), QStringLiteral("ZovEra"),
                 QStringLiteral("zlgweb"), 0.5);

    // The connectors, by their rows.
    struct Row {
        qint32 num;
        bool state, run, pause;
    };
    QList<Row> rows;
    step([&] {
        rows.clear();
        DialersRs.reset();
        DialersRs = db().OpenRecordset(QStringLiteral("SELECT \"num\", \"state\", \"run\", \"pause\" FROM \"dialers\" ORDER BY \"num\""));
        for (; !DialersRs->Eof(); DialersRs->MoveNext()) {
            auto f = [&](const char* c) { return DialersRs->Fields(QLatin1String(c)).toCBool().value_or(false); };
            rows.append({DialersRs->Fields(QStringLiteral("num")).toCLng().value_or(0), f("state"), f("run"), f("pause")});
        }
    });
    for (const Row& r : rows) {
        if (r.num < 1 || r.num > 16 || !s.Connector[r.num])
            continue;
        const QByteArray column = "dialers:" + QByteArray::number(r.num);
        watchOne(6 + r.num, Running.Connector[r.num], column.constData(), r.state, r.run && !r.pause,
                 QStringLiteral("Connector%1").arg(r.num), QStringLiteral("zlconnector%1").arg(r.num), 0.5);
    }
}
