// The service control of a main window (the NTService control's stand-in):
// in the run modes where the program is a systemd unit it asks systemd to
// stop it; SIGTERM (systemd's stop) and SIGINT arrive in the event loop as
// the signal stopRequested. Install writes the program's unit file, Uninstall
// removes it (both throw ZlError on a file failure, a refused account or a
// systemctl the program rule refused); a stop request that cannot be made is
// ignored: the caller ends in any case.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class ServiceHost : public QObject {
    Q_OBJECT
public:
    explicit ServiceHost(QObject* parent = nullptr);

    // True when this program runs as a systemd unit: every program in the run
    // mode "NTService", the service program "Zephlink" in "ZLService".
    static bool RunsAsUnit();
    // The unit name: the executable's own name (argv[0], so that a connector
    // link keeps its number) and ".service".
    static QString UnitName();

    // `systemctl stop --no-block <unit>` when the program runs as a unit, else
    // nothing. Waits at most 10 seconds for systemctl. False when the program
    // rule refused systemctl (its line logged): no stop is coming.
    bool StopService();
    // A refused systemctl's line, in this program's log.
    static void LogSystemctlRefusal(const QString& refusal);

    // The systemctl program; tests point it at a fake.
    static void SetSystemctlProgram(const QString& path);
    static QString SystemctlProgram();

    // ---- Install, uninstall, start ---------------------------------------
    // The service's name ("ZLConnector3") and display name ("Zephlink
    // Connector3"); the unit file is the lower-case name + ".service".
    QString ServiceName;
    QString DisplayName;
    // The account the unit runs under; empty: the system account. The
    // password has no effect on Linux and is never kept; the interactive
    // flag likewise.
    QString Account;
    bool Interactive = false;
    // Further lines of the unit's [Service] section (the service program's
    // stop time-out), and whether Install enables the unit (and Uninstall
    // disables it first) where systemctl works.
    QStringList ExtraServiceLines;
    bool EnableOnInstall = false;
    void SetPassword(const QString&) {}
    // The folder of unit files: $ZEPHLINK_UNIT_DIR, else /etc/systemd/system/.
    static QString UnitDir();
    static QString UnitFileName(const QString& serviceName);
    // The user name of an account: without ".\" or a domain; throws 5
    // ("Invalid procedure call or argument") for anything but letters,
    // digits, "_", "-" and "." (a text that would reach a unit line).
    static QString AccountUser(const QString& account);
    // The unit's Type= ("simple"; "notify" for a program that reports its
    // start itself with NotifyReady).
    QString ServiceType = QStringLiteral("simple");
    // The unit text: Description, Type=, ExecStart= the quoted program path,
    // User= when an account is set, Restart=no, KillMode=process.
    static QString UnitFileText(const QString& displayName, const QString& execPath, const QString& account,
                                const QString& serviceType = QStringLiteral("simple"));
    // Tells systemd the service is up: "READY=1" as one datagram to
    // $NOTIFY_SOCKET (a path, or "@" for the abstract namespace). False when
    // no socket is set or the datagram cannot be sent.
    static bool NotifyReady();
    // The path the program was started under, links kept (argv[0] made absolute).
    static QString InvokedProgramPath();
    // The unit text of a module the service supervises (every one but the
    // service itself): part of the service's unit (PartOf=), stopped before
    // the scheduler's (After=zlsched.service) and given the service's stop
    // time-out;
    // any other unit's text unchanged.
    static QString ModuleUnitText(const QString& serviceName, QString text);
    // Writes the unit (via a temporary name and rename), then daemon-reload
    // where systemctl works; a module's with ModuleUnitText.
    void Install();
    void Uninstall();
    // True when systemd started this process (INVOCATION_ID is set).
    static bool StartedBySystemd();
    // The start request of service mode: when systemd started this process
    // the Start event comes at the next turn of the event loop; otherwise
    // none comes and the entry's wait runs out.
    void StartService();
    bool ServiceStarted = false;

    // True once SIGTERM or SIGINT has reached the process: set by the signal
    // handler itself, so threads and waits that run outside the event loop
    // (a server's bounded sleeps) see the stop at once.
    static bool StopSignalled();
    // For tests that run several programs in one process: the next one
    // starts without the stop the one before was given.
    static void ForgetStopSignal();
    // Waits ms, or less when SIGTERM or SIGINT arrives meanwhile (it wakes on
    // the signal, not on a poll); true when the stop was signalled.
    static bool WaitUnlessStopSignalled(int ms);

signals:
    // SIGTERM or SIGINT reached the process (not raised while a halt holds
    // it back: ProcessContext::StopEventHeld).
    void stopRequested();
    // The service's Start event.
    void startRequested();
};
