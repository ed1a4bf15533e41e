// zlsnpp's service module: the SNPP keys of zlsnpp.ini on the socket
// servers' frame, the PIN list loaded at each start, and the SNPP listener
// activated on the settings' port. Start throws ZlError when the port cannot
// be taken.
#pragma once

#include "servers/common/SocketServerModule.h"
#include "servers/common/TPinInfo.h"
#include "servers/snpp/TSnppListener.h"

class TmdlSnppServer : public TSocketServerModule {
    Q_OBJECT
public:
    static ServerIdentity Identity();
    explicit TmdlSnppServer(QObject* parent = nullptr);

    TSnppListener Listener;
    TPinInfo PinList{TPinInfo::ResultRule::OpenedAndRead};

protected:
    void ReadServerSettings(const ProfileIni& ini, const CommonServerSettings& common, QStringList& logLines) override;
    void AfterStartLog(TLog& log) override;
    void ActivateListener(quint16 port) override;
    void DeactivateListener() override;
    void SetTerminating(bool flag) override { Listener.TerminateThreads = flag; }

private:
    SnppSettings pending_;
};
