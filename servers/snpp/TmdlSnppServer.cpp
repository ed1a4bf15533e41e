/*
 * Fits the SNPP listener into the socket servers' frame by naming the service, reading its keys
 * and passing activation on. Settings travel in two steps: ReadServerSettings fills pending_, and
 * AfterStartLog completes it and publishes it to the connections, so the reading has to come
 * first.
 */
#include "servers/snpp/TmdlSnppServer.h"

#include "servers/common/ProfileIni.h"
#include "servers/common/ServerFilter.h"
#include "servers/common/TSShared.h"

ServerIdentity TmdlSnppServer::Identity()
{
    ServerIdentity id;
    id.ServiceName = QStringLiteral("ZLSNPPServer");
    id.DisplayName = QStringLiteral("Zephlink SNPP Server");
    id.IniName = QStringLiteral("zlsnpp.ini");
    id.LogBase = QStringLiteral("zlsnpp");
    id.ModuleName = QStringLiteral("SNPP");
    id.FirstLine = QStringLiteral("ZL SNPP Server started (v");
    id.SettingsReadLine = QStringLiteral("ZL SNPP Server settings read from ");
    id.StopLine = QStringLiteral("SNPP Server stopped");
    id.DefaultPort = 444;
    return id;
}

TmdlSnppServer::TmdlSnppServer(QObject* parent) : TSocketServerModule(Identity(), parent)
{
    // The listener only borrows the list; AfterStartLog fills it.
    Listener.PinList = &PinList;
}

void TmdlSnppServer::ReadServerSettings(const ProfileIni& ini, const CommonServerSettings& common,
                                        QStringList& logLines)
{
    SnppSettings s;
    s.Common = common;
    s.SilentRejections = ini.ReadFlag(QStringLiteral("SilentRejections"), true);
    s.Sender = ini.ReadString(QStringLiteral("Sender")).trimmed();
    s.ExtractSender = ini.ReadFlag(QStringLiteral("ExtractSender"), false);
    s.SenderIsIp = ini.ReadFlag(QStringLiteral("SenderIsIp"), false);
    // Trimmed, so a key of blanks alone counts as no login, and the listener then lets clients
    // page without one.
    s.Login = ini.ReadString(QStringLiteral("Login")).trimmed();
    const qint64 maxConnections = ini.ReadNumber(QStringLiteral("MaxConnections"), 20);
    s.Filter = ServerFilter::ReadSettings(ini);
    const auto b = [](bool f) { return TSShared::BoolToText(f); };
    // The log tells whether a login is required, never the login itself.
    logLines << QStringLiteral("Silent Rejections = ") + b(s.SilentRejections)
             << QStringLiteral("Sender = ") + s.Sender << QStringLiteral("Extract Sender = ") + b(s.ExtractSender)
             << QStringLiteral("SenderIsIp = ") + b(s.SenderIsIp)
             << QStringLiteral("Require Login = ") + b(!s.Login.isEmpty())
             << QStringLiteral("Max Connections = ") + QString::number(maxConnections)
             << ServerFilter::SettingsLines(s.Filter);
    // The limit goes straight to the listener and is not part of the snapshot.
    Listener.MaxConnections = ConnectionLimit(maxConnections);
    pending_ = s;
}

void TmdlSnppServer::AfterStartLog(TLog& log)
{
    // The instance tag is known now; the snapshot goes to the connections whole.
    pending_.InstanceTag = InstanceTag;
    // Set before this, the snapshot would carry the tag of an earlier start or the default "1".
    Listener.Settings.Set(pending_);
    LoadPinList(PinList, log);
}

void TmdlSnppServer::ActivateListener(quint16 port) { ActivateTcpListener(Listener, port); }

void TmdlSnppServer::DeactivateListener() { Listener.Deactivate(); }
