// The service control of a main window (the NTService control's stand-in):
// in the run modes where the program is a systemd unit it asks systemd to
// stop it; SIGTERM, systemd's stop, arrives in the event loop as the signal
// stopRequested. A stop request that cannot be made is ignored: the caller
// ends the process in any case.
#pragma once

#include <QObject>
#include <QString>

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
    // nothing. Waits at most 10 seconds for systemctl.
    void StopService();

    // The systemctl program; tests point it at a fake.
    static void SetSystemctlProgram(const QString& path);
    static QString SystemctlProgram();

signals:
    // SIGTERM reached the process.
    void stopRequested();
};
