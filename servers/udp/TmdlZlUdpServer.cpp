/*
 * Connects the UDP listener to the socket servers' frame. ReadServerSettings gathers the record
 * keys into pending_, and AfterStartLog adds the instance tag and publishes the whole set to the
 * listener, which sees no value before that. ActivateListener and DeactivateListener then keep the
 * receiver and the end-of-record timer running and stopped together.
 */
#include "servers/udp/TmdlZlUdpServer.h"

#include "servers/common/ProfileIni.h"
#include "servers/common/ServerFilter.h"
#include "servers/common/TSShared.h"
#include "shared/log/ZlError.h"

ServerIdentity TmdlZlUdpServer::Identity()
{
    ServerIdentity id;
    id.ServiceName = QStringLiteral("ZlUdpServer");
    id.DisplayName = QStringLiteral("Zephlink UDP Server");
    id.IniName = QStringLiteral("zludp.ini");
    id.LogBase = QStringLiteral("zludp");
    id.ModuleName = QStringLiteral("UDP");
    id.FirstLine = QStringLiteral("ZL UDP Server started (v");
    id.SettingsReadLine = QStringLiteral("ZL UDP Server settings read from ");
    id.StopLine = QStringLiteral("ZL UDP Server stopped");
    id.DefaultPort = 5003;
    id.TrimFolders = true;
    return id;
}

// Identity is static, so it can be called here before the base class exists.
TmdlZlUdpServer::TmdlZlUdpServer(QObject* parent) : TSocketServerModule(Identity(), parent) {}

void TmdlZlUdpServer::ReadServerSettings(const ProfileIni& ini, const CommonServerSettings& common,
                                         QStringList& logLines)
{
    RecordSettings s;
    s.Common = common;
    // Trimming comes before any decoding, so blanks or line ends written as character codes are
    // not trimmed away. A default is trimmed like a value that was read.
    const auto text = [&](const char* key, const QString& def = QString()) {
        return ini.ReadString(QString::fromLatin1(key), def).trimmed();
    };
    const QString packet = DecodeCharCodes(text("EndOfPacketDelimiter"));
    // The doubled backslashes are C++ escapes: the decoder gets \013\010, the same form as in the
    // ini file.
    s.EndOfRecordDelimiter = DecodeCharCodes(text("EndOfRecordDelimiter", QStringLiteral("\\013\\010")));
    const QString required = text("RequiredText");
    s.RequiredTextOperator = text("RequiredTextOperator", QStringLiteral("AND")).toUpper();
    s.RequiredTextList = TSShared::SplitText(required, QStringLiteral("|"));
    // Bounded as 64-bit before the cast, so the value fits an int: 5,000,000,000 becomes
    // 1,073,741,824 and -7 becomes -1. The listener uses it as milliseconds, and the default of -1
    // keeps the timer off.
    s.EndOfRecordTimeout = int(qBound<qint64>(qint64(-1), ini.ReadNumber(QStringLiteral("EndOfRecordTimeout"), -1),
                                              qint64(1) << 30));
    s.RejectOnTimeout = ini.ReadFlag(QStringLiteral("RejectOnTimeout"), false);
    s.StaticRecipient = DecodeCharCodes(text("StaticRecipient"));
    s.StaticSender = DecodeCharCodes(text("StaticSender"));
    s.SenderIsIp = ini.ReadFlag(QStringLiteral("SenderIsIp"), false);
    s.Filter = ServerFilter::ReadSettings(ini);
    s.StripNonAscii = ini.ReadFlag(QStringLiteral("StripNonAscii"), false);
    const auto b = [](bool f) { return TSShared::BoolToText(f); };
    const auto shown = [](const QString& t) { return TSShared::ShowControlChars(t); };
    // The lines show the values as they will be used, after decoding and bounding, so a timeout of
    // -7 is logged as -1.
    logLines << QStringLiteral("End of Packet Delimiter = ") + shown(packet)
             << QStringLiteral("End of Record Delimiter = ") + shown(s.EndOfRecordDelimiter)
             << QStringLiteral("Required Text = ") + shown(required)
             << QStringLiteral("Required Text Operator = ") + shown(s.RequiredTextOperator)
             << QStringLiteral("End of Record Timeout = ") + QString::number(s.EndOfRecordTimeout)
             << QStringLiteral("Reject Record on Timeout = ") + b(s.RejectOnTimeout)
             << QStringLiteral("Static Recipient = ") + shown(s.StaticRecipient)
             << QStringLiteral("Static Sender = ") + shown(s.StaticSender)
             << QStringLiteral("Sender Is IP = ") + b(s.SenderIsIp) << ServerFilter::SettingsLines(s.Filter)
             << QStringLiteral("StripNonAscii = ") + b(s.StripNonAscii);
    pending_ = s;
}

void TmdlZlUdpServer::AfterStartLog(TLog& log)
{
    (void)log;
    // The tag goes in before Set, because the listener works from the published snapshot and not
    // from pending_.
    pending_.InstanceTag = InstanceTag;
    Listener.Settings.Set(pending_);
}

void TmdlZlUdpServer::ActivateListener(quint16 port)
{
    // A repeated call changes nothing and leaves a running countdown alone.
    if (Listener.Receiver.Active())
        return;
    QString error;
    // A failed start throws before the timer is started, so no countdown runs without a receiver.
    if (!Listener.Receiver.Activate(port, &error))
        throw ZlError(10048, error, QStringLiteral("Activate"));
    // Text left in the buffer by an earlier stop gets its countdown here, without waiting for a
    // new datagram.
    Listener.StartRecordTimer();
}

void TmdlZlUdpServer::DeactivateListener()
{
    // Neither step empties the receive buffer, so an unfinished record is still there at the next
    // activation.
    Listener.StopRecordTimer();
    Listener.Receiver.Deactivate();
}
