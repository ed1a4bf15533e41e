// zltcp's service module: the record keys of zltcp.ini on the socket
// servers' frame and the TCP record listener on the settings' port; the
// weekly restart only while an inactivity limit is set. Start throws ZlError
// when the port cannot be taken.
#pragma once

#include "servers/common/SocketServerModule.h"
#include "servers/tcp/TZlTcpListener.h"

class TmdlZlTcpServer : public TSocketServerModule {
    Q_OBJECT
public:
    static ServerIdentity Identity();
    explicit TmdlZlTcpServer(QObject* parent = nullptr);

    TZlTcpListener Listener;

protected:
    void ReadServerSettings(const ProfileIni& ini, const CommonServerSettings& common, QStringList& logLines) override;
    void AfterStartLog(TLog& log) override;
    void ActivateListener(quint16 port) override;
    void DeactivateListener() override { Listener.Deactivate(); }
    void SetTerminating(bool flag) override { Listener.TerminateThreads = flag; }
    bool WeeklyRestart() const override { return Listener.Settings.Get()->InactivityTimeout > 0; }

private:
    TcpRecordSettings pending_;
};
