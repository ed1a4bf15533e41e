// The socket servers' service module frame: the settings every server
// shares, the instance tag from the service name, the start (settings, start
// log, the server's own preparation, the listener's activation, the
// one-second timer), the stop, and the tick (log flush, the day change's
// rotation, the Sunday restart) on an injectable clock. A listener that
// cannot be activated makes Start throw ZlError; a tick swallows its errors.
#pragma once

#include "servers/common/ServerLog.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>

class ProfileIni;
class TPinInfo;
class TSocketListener;

// An immutable settings value swapped whole; readers keep the one they took.
template <typename T>
class TSnapshot {
public:
    void Set(T value)
    {
        auto p = std::make_shared<const T>(std::move(value));
        std::lock_guard l(lock_);
        value_ = std::move(p);
    }
    std::shared_ptr<const T> Get() const
    {
        std::lock_guard l(lock_);
        return value_ ? value_ : std::make_shared<const T>();
    }

private:
    mutable std::mutex lock_;
    std::shared_ptr<const T> value_;
};

// The keys every server reads first, in their order.
struct CommonServerSettings {
    quint16 Port = 0;
    qint64 MaxMessageLength = 6000;
    QString OutputFolder;
    QString LogFolder;
    qint64 MaxLogLength = 100000;
    bool DetailedLog = true;
    bool LogToMonitor = false;
    quint16 MonitorPort = 10101;
    QString MonitorIP1, MonitorIP2, MonitorIP3;
    bool ArchiveLog = false;
    bool CantReadIni = false;
};

struct ServerIdentity {
    QString ServiceName;      // "ZLSNPPServer"
    QString DisplayName;      // "Zephlink SNPP Server"
    QString IniName;          // "zlsnpp.ini"
    QString LogBase;          // "zlsnpp" (zlsnpp.log, zlsnpp2.log)
    QString ModuleName;       // "SNPP" (monitor datagrams)
    QString FirstLine;        // "ZL SNPP Server started (v"
    QString SettingsReadLine; // "ZL SNPP Server settings read from "
    QString StopLine;         // "SNPP Server stopped"
    quint16 DefaultPort = 0;
    bool TrimFolders = false; // zludp trims its folder values
};

class TSocketServerModule : public QObject {
    Q_OBJECT
public:
    TSocketServerModule(ServerIdentity identity, QObject* parent = nullptr);
    ~TSocketServerModule() override;

    // The service name this run has (ZEPHLINK_SERVICE_NAME, else the standard).
    QString RunServiceName;
    QString InstanceTag = QStringLiteral("1");
    // The program folder (ends with "/"); tests point it elsewhere.
    QString ProgramFolder;
    // What the program's start found before the module ran (a display that
    // did not answer): general lines of each start log, after its first.
    QStringList StartNotes;
    // The clock of the tick; tests inject one.
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

    // The instance rule: the last one or two characters of a service name one
    // or two longer than the standard one, else "1".
    static QString InstanceTagFor(const QString& standard, const QString& runName);

    void Start();
    void Stop();
    void NtServiceStart();
    void NtServiceStop();
    void TimerTick();
    bool Running() const { return timer_.isActive(); }
    const ServerIdentity& Identity() const { return identity_; }
    CommonServerSettings Common() const;
    // The day bookkeeping of the tick: null before the first tick; the
    // weekday (1 Sunday .. 7 Saturday) of the last day change.
    QDate CurrentDate;
    int CurrentDOW = 0;

signals:
    void captionChanged(const QString& caption);

protected:
    // The server's own keys after the common ones, their start-log lines
    // appended in order.
    virtual void ReadServerSettings(const ProfileIni& ini, const CommonServerSettings& common,
                                    QStringList& logLines) = 0;
    // After the start log (the PIN list of the paging servers), into log.
    virtual void AfterStartLog(TLog& log) { (void)log; }
    virtual void ActivateListener(quint16 port) = 0;  // throws ZlError
    virtual void DeactivateListener() = 0;
    virtual void SetTerminating(bool flag) = 0;
    // The weekly restart applies (zltcp: only with an inactivity limit).
    virtual bool WeeklyRestart() const { return true; }
    // zludp: stopped and started again around every day change.
    virtual bool RestartAtDayChange() const { return false; }

    // The steps of the TCP servers' modules: MaxConnections as the listener
    // takes it, the listener's activation (throws ZlError 10048 when the port
    // cannot be taken) and the paging servers' PIN list, loaded at each start
    // with its start-log line.
    static int ConnectionLimit(qint64 maxConnections);
    static void ActivateTcpListener(TSocketListener& listener, quint16 port);
    void LoadPinList(TPinInfo& pins, TLog& log) const;

private:
    void readSettings(QStringList& logLines);
    void applyInstanceTag();
    void startSteps();

    ServerIdentity identity_;
    QTimer timer_;
    mutable std::mutex commonLock_;
    CommonServerSettings common_;
};
