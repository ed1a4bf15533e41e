// The base of every server program's hidden main window: the UDP socket
// `udp_control` for monitor datagrams, the service control `NTService1`, and
// the one-second log flush `tmrLog`; the `Forms` list that MainFormIndex
// indexes; the one start-up routine and the heartbeat. A socket that cannot
// take a port or a host throws ZlError; the log call skips such a step.
#pragma once

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/process/ServiceHost.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUdpSocket>

#include <functional>

// The Winsock control in UDP mode, as the log call and the error handler use
// it: a remote host, a remote port, and one text sent as one datagram (in
// Windows-1252). The port and host persist between sends.
class ZlUdpControl : public QObject {
    Q_OBJECT
public:
    explicit ZlUdpControl(QObject* parent = nullptr);

    // Throws ZlError 380 ("Invalid property value") for a text that is no
    // port number (1 to 65535); the port last set stays.
    void setRemotePort(const QString& port);
    void setRemotePort(quint16 port);
    quint16 RemotePort() const { return remotePort_; }
    // A dotted address or a host name; a name is resolved at the next send.
    void setRemoteHost(const QString& host);
    QString RemoteHost() const { return remoteHost_; }
    // Throws ZlError when no port is set, the host cannot be resolved or the
    // datagram does not leave.
    void SendData(const QString& text);

private:
    QUdpSocket socket_;
    QString remoteHost_;
    quint16 remotePort_ = 0;
};

class ZlMainForm : public QObject {
    Q_OBJECT
public:
    explicit ZlMainForm(const QString& name = QStringLiteral("frmMain"), QObject* parent = nullptr);
    ~ZlMainForm() override;

    ZlUdpControl udp_control;
    ServiceHost NTService1;
    QTimer tmrLog;

    // The window's two connections: MainDb for the work, RepeatDb for the
    // main timer alone; each opens itself on first use.
    std::unique_ptr<DBObject> MainDb;
    std::unique_ptr<DBObject> RepeatDb;
    // Close and release (nothing when absent); errors go to the caller.
    void FreeDb();
    void FreeRepeatDb();
    void FreeRs(std::unique_ptr<RecordSet>& rs);
    void FreeRepeatRs(std::unique_ptr<RecordSet>& rs);

    // The orderly stop: once a second after a stop was asked for, ends the
    // program when the work acknowledged (StopAcknowledged) or after 21
    // ticks: by UnloadForm, or in service mode by StopService, 30 s, end
    // (by UnloadForm there too once the Stop event's signal has come).
    // Once a halt has begun it does nothing: the halt ends the program.
    QTimer tmrStop;
    qint32 StopTicks = 0;
    // The stop's ticks and their count past which the work in hand is no
    // longer waited for: the bound a stop gives every module's work (the
    // mail server's delivery waiting on a relay's answer too).
    static constexpr int kStopTickMs = 1000;
    static constexpr qint32 kStopTicksWaited = 20;
    static bool StopWaitOver(qint32 ticks) { return ticks > kStopTicksWaited; }
    // That wait in time: the tick that closes is the one after the last
    // waited one, a tick after the stop began.
    static constexpr qint64 kStopBoundMs = qint64(kStopTicksWaited + 2) * kStopTickMs;
    virtual bool StopAcknowledged() const { return true; }
    // Runs the window's closing sequence, which ends the process.
    virtual void UnloadForm();
    // The one rule of the service's Stop event: the closing runs now when
    // the work in hand is done (or was never begun), or once a halt has
    // begun, whose broken-off work never resumes: waiting for it would only
    // sit out the halt's pause and end without the closing.
    static bool StopClosesNow(bool workDone);
    // The halt road every error handler takes, so that a stop met anywhere
    // on it ends the same way. HaltBegins comes first: the work broken off
    // never resumes (HaltBegun), and a Stop event that comes while the halt
    // writes its report is held back, so the halt line is always written
    // before any closing.
    static void HaltBegins();
    // Once the report is out. As a service (serviceMode), when no stop has
    // been signalled yet: StopService and the 30 s pause, during which the
    // Stop event it brings runs the closing. When a stop has been signalled
    // (before the halt, its Stop event put off to the end of a pass, or
    // during the report), the service manager is stopping the program
    // already and sends no second signal: closing runs now instead of a
    // request and a wait that would end without it. Outside service mode
    // closing runs (an empty one: nothing). Failing steps are passed over;
    // returns when nothing ended the process.
    static void EndHalt(bool serviceMode, const std::function<void()>& closing);
    // A stop that ends the program at once: in service mode StopService (its
    // Stop event ends the process during the 30 s pause; a failing stop is
    // passed over), else UnloadForm; then the last flush and the end with 0.
    [[noreturn]] void StopProgramNow();

public slots:
    void tmrStop_Timer();

    // Off, flush, on: ticks never overlap, and the next flush follows one
    // second after the end of the last.
    void tmrLog_Timer();
};

// The program's loaded windows, in the order they were loaded; MainFormIndex
// indexes it. A window joins when it is made and leaves when it is destroyed.
QList<QPointer<QObject>>& Forms();
int FormIndex(const QString& objectName);
// The window at MainFormIndex, or nullptr when none is (or it is no main window).
ZlMainForm* MainForm();

// The start-up of a server program, in this order: the resolved home
// exported into ZEPHLINK_HOME, ModuleName, log_to_disk true, the registry and monitor settings, the log queues, MainFormIndex (the
// index of mainForm among the loaded windows), and the common error handler
// as the default reporter. The database opening follows in the program.
void ZlStartModule(const QString& moduleName, ZlMainForm* mainForm);

// The main timer's heartbeat: re-read the monitor settings, then send the
// "running" datagram.
void ZlHeartbeat();
