// zltapip's service module: the TAP keys of zltapip.ini on the socket
// servers' frame, the PIN list loaded at each start, and the TAP-over-TCP
// listener activated on the settings' port. Start throws ZlError when the
// port cannot be taken.
#pragma once

#include "servers/common/SocketServerModule.h"
#include "servers/common/TPinInfo.h"
#include "servers/tapip/TTapIpListener.h"

class TmdlTapIpServer : public TSocketServerModule {
    Q_OBJECT
public:
    static ServerIdentity Identity();
    explicit TmdlTapIpServer(QObject* parent = nullptr);

    TTapIpListener Listener;
    TPinInfo PinList{TPinInfo::ResultRule::OpenedAndRead};

protected:
    void ReadServerSettings(const ProfileIni& ini, const CommonServerSettings& common, QStringList& logLines) override;
    void AfterStartLog(TLog& log) override;
    void ActivateListener(quint16 port) override;
    void DeactivateListener() override { Listener.Deactivate(); }
    void SetTerminating(bool flag) override { Listener.TerminateThreads = flag; }

private:
    TapIpSettings pending_;
};
