#include "servers/tapip/TmdlTapIpServer.h"

#include "servers/common/ProfileIni.h"
#include "servers/common/ServerFilter.h"
#include "servers/common/TSShared.h"

ServerIdentity TmdlTapIpServer::Identity()
{
    ServerIdentity id;
    id.ServiceName = QStringLiteral("ZLTAPIPServer");
    id.DisplayName = QStringLiteral("Zephlink TAP IP Server");
    id.IniName = QStringLiteral("zltapip.ini");
    id.LogBase = QStringLiteral("zltapip");
    id.ModuleName = QStringLiteral("TAPIP");
    id.FirstLine = QStringLiteral("ZL TAP IP Server started (v");
    id.SettingsReadLine = QStringLiteral("ZL TAP IP Server settings read from ");
    id.StopLine = QStringLiteral("TAP IP Server stopped");
    id.DefaultPort = 5001;
    return id;
}

TmdlTapIpServer::TmdlTapIpServer(QObject* parent) : TSocketServerModule(Identity(), parent)
{
    Listener.PinList = &PinList;
}

void TmdlTapIpServer::ReadServerSettings(const ProfileIni& ini, const CommonServerSettings& common,
                                         QStringList& logLines)
{
    TapIpSettings s;
    s.Common = common;
    const auto flag = [&](const char* key, bool def) { return ini.ReadFlag(QString::fromLatin1(key), def); };
    const auto number = [&](const char* key, qint64 def) { return ini.ReadNumber(QString::fromLatin1(key), def); };
    const auto bounded = [](qint64 n) { return int(qBound<qint64>(qint64(-1) << 30, n, qint64(1) << 30)); };
    s.SilentRejections = flag("SilentRejections", true);
    s.Sender = ini.ReadString(QStringLiteral("Sender")).trimmed();
    s.ExtractSender = flag("ExtractSender", false);
    s.SenderIsIp = flag("SenderIsIp", false);
    s.SenderIsPassword = flag("SenderIsPassword", false);
    const qint64 maxConnections = number("MaxConnections", 20);
    const qint64 nextMessageTimeout = number("NextMessageTimeout", 15);
    const qint64 messageLimit = number("MessageLimit", 0);
    s.NextMessageTimeout = bounded(nextMessageTimeout);
    s.MessageLimit = bounded(messageLimit);
    s.SingleAckGoAhead = flag("SingleAckGoAhead", false);
    s.NoEotOnDisconnect = flag("NoEotOnDisconnect", false);
    s.ConnectionPersists = flag("ConnectionPersists", false);
    s.IdText = DecodeCharCodes(ini.ReadString(QStringLiteral("IdText"), QStringLiteral("ID=")).trimmed());
    s.AlwaysWaitForCr = flag("AlwaysWaitForCr", false);
    s.AcceptRawMessages = flag("AcceptRawMessages", false);
    s.Filter = ServerFilter::ReadSettings(ini);
    const auto b = [](bool f) { return TSShared::BoolToText(f); };
    logLines << QStringLiteral("Silent Rejections = ") + b(s.SilentRejections)
             << QStringLiteral("Sender = ") + s.Sender << QStringLiteral("Extract Sender = ") + b(s.ExtractSender)
             << QStringLiteral("Sender Is IP = ") + b(s.SenderIsIp)
             << QStringLiteral("Sender Is Password = ") + b(s.SenderIsPassword)
             << QStringLiteral("Max Connections = ") + QString::number(maxConnections)
             << QStringLiteral("Next Message Timeout = ") + QString::number(nextMessageTimeout)
             << QStringLiteral("MessageLimit = ") + QString::number(messageLimit)
             << QStringLiteral("SingleAckGoAhead = ") + b(s.SingleAckGoAhead)
             << QStringLiteral("NoEotOnDisconnect = ") + b(s.NoEotOnDisconnect)
             << QStringLiteral("ConnectionPersists = ") + b(s.ConnectionPersists)
             << QStringLiteral("ID= Prompt = ") + s.IdText
             << QStringLiteral("AlwaysWaitForCr = ") + b(s.AlwaysWaitForCr)
             << QStringLiteral("AcceptRawMessages = ") + b(s.AcceptRawMessages)
             << ServerFilter::SettingsLines(s.Filter);
    Listener.MaxConnections = ConnectionLimit(maxConnections);
    pending_ = s;
}

void TmdlTapIpServer::AfterStartLog(TLog& log)
{
    // The instance tag is known now; the snapshot goes to the connections whole.
    pending_.InstanceTag = InstanceTag;
    Listener.Settings.Set(pending_);
    LoadPinList(PinList, log);
}

void TmdlTapIpServer::ActivateListener(quint16 port) { ActivateTcpListener(Listener, port); }
