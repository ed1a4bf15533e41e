// zludp's service module: the record keys of zludp.ini (trimmed, as this
// server reads them) on the socket servers' frame and the UDP record
// listener, stopped and started again around every day change. Start throws
// ZlError when the port cannot be taken.
#pragma once

#include "servers/common/SocketServerModule.h"
#include "servers/udp/TZlUdpListener.h"

class TmdlZlUdpServer : public TSocketServerModule {
    Q_OBJECT
public:
    static ServerIdentity Identity();
    explicit TmdlZlUdpServer(QObject* parent = nullptr);

    TZlUdpListener Listener;

protected:
    void ReadServerSettings(const ProfileIni& ini, const CommonServerSettings& common, QStringList& logLines) override;
    void AfterStartLog(TLog& log) override;
    void ActivateListener(quint16 port) override;
    void DeactivateListener() override;
    void SetTerminating(bool flag) override { Listener.TerminateThreads = flag; }
    bool WeeklyRestart() const override { return false; }
    bool RestartAtDayChange() const override { return true; }

private:
    RecordSettings pending_;
};
