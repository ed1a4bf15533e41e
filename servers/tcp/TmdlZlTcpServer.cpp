#include "servers/tcp/TmdlZlTcpServer.h"

#include "servers/common/ProfileIni.h"
#include "servers/common/ServerFilter.h"
#include "servers/common/TSShared.h"

ServerIdentity TmdlZlTcpServer::Identity()
{
    ServerIdentity id;
    id.ServiceName = QStringLiteral("ZlTcpServer");
    id.DisplayName = QStringLiteral("Zephlink TCP Server");
    id.IniName = QStringLiteral("zltcp.ini");
    id.LogBase = QStringLiteral("zltcp");
    id.ModuleName = QStringLiteral("TCP");
    id.FirstLine = QStringLiteral("ZL TCP Server started (v");
    id.SettingsReadLine = QStringLiteral("ZL TCP Server settings read from ");
    id.StopLine = QStringLiteral("ZL TCP Server stopped");
    id.DefaultPort = 5002;
    return id;
}

TmdlZlTcpServer::TmdlZlTcpServer(QObject* parent) : TSocketServerModule(Identity(), parent) {}

void TmdlZlTcpServer::ReadServerSettings(const ProfileIni& ini, const CommonServerSettings& common,
                                         QStringList& logLines)
{
    TcpRecordSettings s;
    s.Common = common;
    const auto number = [&](const char* key, qint64 def) {
        return int(qBound<qint64>(qint64(-1), ini.ReadNumber(QString::fromLatin1(key), def), qint64(1) << 30));
    };
    const auto decoded = [&](const char* key, const QString& def = QString()) {
        return DecodeCharCodes(ini.ReadString(QString::fromLatin1(key), def));
    };
    const qint64 maxConnections = ini.ReadNumber(QStringLiteral("MaxConnections"), 20);
    s.InactivityTimeout = number("InactivityTimeout", 0);
    s.EndOfRecordDelimiter = decoded("EndOfRecordDelimiter", QStringLiteral("\\013\\010"));
    const QString required = ini.ReadString(QStringLiteral("RequiredText"));
    s.RequiredTextOperator = ini.ReadString(QStringLiteral("RequiredTextOperator"), QStringLiteral("AND")).toUpper();
    s.RequiredTextList = TSShared::SplitText(required, QStringLiteral("|"));
    s.EndOfRecordTimeout = number("EndOfRecordTimeout", -1);
    s.RejectOnTimeout = ini.ReadFlag(QStringLiteral("RejectOnTimeout"), false);
    s.AcceptResponse = decoded("AcceptResponse");
    s.RejectResponse = decoded("RejectResponse");
    s.ResponseDelay = number("ResponseDelay", 0);
    s.StaticRecipient = decoded("StaticRecipient");
    s.StaticSender = decoded("StaticSender");
    s.SenderIsIp = ini.ReadFlag(QStringLiteral("SenderIsIp"), false);
    s.Filter = ServerFilter::ReadSettings(ini);
    s.StripNonAscii = ini.ReadFlag(QStringLiteral("StripNonAscii"), false);
    const auto b = [](bool f) { return TSShared::BoolToText(f); };
    const auto shown = [](const QString& t) { return TSShared::ShowControlChars(t); };
    logLines << QStringLiteral("Max Connections = ") + QString::number(maxConnections)
             << QStringLiteral("Inactivity Timeout = ") + QString::number(s.InactivityTimeout)
             << QStringLiteral("End of Record Delimiter = ") + shown(s.EndOfRecordDelimiter)
             << QStringLiteral("Required Text = ") + shown(required)
             << QStringLiteral("Required Text Operator = ") + shown(s.RequiredTextOperator)
             << QStringLiteral("End of Record Timeout = ") + QString::number(s.EndOfRecordTimeout)
             << QStringLiteral("Reject Record on Timeout = ") + b(s.RejectOnTimeout)
             << QStringLiteral("Accept Record Response = ") + shown(s.AcceptResponse)
             << QStringLiteral("Reject Record Response = ") + shown(s.RejectResponse)
             << QStringLiteral("Response Delay = ") + QString::number(s.ResponseDelay)
             << QStringLiteral("Static Recipient = ") + shown(s.StaticRecipient)
             << QStringLiteral("Static Sender = ") + shown(s.StaticSender)
             << QStringLiteral("Sender Is IP = ") + b(s.SenderIsIp) << ServerFilter::SettingsLines(s.Filter)
             << QStringLiteral("StripNonAscii = ") + b(s.StripNonAscii);
    Listener.MaxConnections = ConnectionLimit(maxConnections);
    pending_ = s;
}

void TmdlZlTcpServer::AfterStartLog(TLog& log)
{
    (void)log;
    pending_.InstanceTag = InstanceTag;
    Listener.Settings.Set(pending_);
}

void TmdlZlTcpServer::ActivateListener(quint16 port) { ActivateTcpListener(Listener, port); }
