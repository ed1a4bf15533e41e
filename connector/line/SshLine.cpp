#include "connector/line/SshLine.h"

#include "connector/line/SshClient.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"

#include <algorithm>

namespace {

constexpr double kCyclePause = 0.1;
constexpr qint32 kCyclePollMs = 100;
constexpr qint32 kDrainPollMs = 500;
constexpr float kSettleWait = 5;
// A host that never stops talking must not hold the connector: the reading
// on after a result ends at the latest this long (or Wait, when longer).
constexpr qint64 kReadOnLimitMs = 5000;
constexpr qint32 kRequestTimeoutMs = 5000;

void logDebug(const QString& text)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("debug"), QStringLiteral("monitor/disk"), QStringLiteral("general"), text);
}

void logDetail(const QString& text)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), text);
}

void logGeneral(const QString& text)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"), text);
}

}  // namespace

SshLine::SshLine(SshClient& client) : SshControl(client) {}

QString SshLine::SshHost(const SshSessionOptions& options)
{
    return options.DialPrefix.trimmed() + options.PhoneNumber.trimmed();
}

void SshLine::LogSshTransport(const QString& protocolLine, const SshSessionOptions& options)
{
    logDetail(protocolLine);
    logDetail(QStringLiteral("Host ") + SshHost(options) + QLatin1Char(':') + options.PortText);
    DataWait::Idle(0);
}

bool SshLine::parsePort(const QString& text, qint32& port)
{
    bool ok = false;
    port = text.trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535;
}

bool SshLine::OpenSshSession(const SshSessionOptions& options)
{
    SessionOpen = false;
    limitReported_ = false;
    qint32 port = 0;
    if (!parsePort(options.PortText, port)) {
        // A carrier whose port is no number must fail its connection, not
        // halt the connector on every start.
        logDebug(QStringLiteral("Unable to connect to host"));
        logDetail(QStringLiteral("Invalid port: ") + options.PortText);
        return false;
    }
    if (SshControl.Connect(SshHost(options), port) != 1) {
        logDebug(QStringLiteral("Unable to connect to host"));
        if (SshControl.ConnectRefused)
            logGeneral(SshControl.ConnectProblem);
        else if (!SshControl.ConnectProblem.isEmpty())
            logDetail(SshControl.ConnectProblem);
        return false;
    }
    logDebug(QStringLiteral("Connected to host"));
    SshControl.SetIdleTimeoutMs(kRequestTimeoutMs);
    SshControl.SetOption(0);
    if (options.LogCredentials) {
        QString line = QStringLiteral("Using Credentials - Username: ") + options.UserName;
        if (options.CredentialsPasswordNote)
            line += QStringLiteral("  Password: (CENSORED)");
        logDebug(line);
    }
    if (SshControl.AuthenticatePw(options.UserName, options.Password) != 1) {
        logDebug(QStringLiteral("Authentication failed"));
        return false;
    }
    logDebug(QStringLiteral("Authentication successful"));
    const qint32 channel = SshControl.OpenSessionChannel();
    if (channel < 0)
        return false;
    SshChannel = channel;
    logDebug(QStringLiteral("Negotiating telnet options"));
    SshControl.SendReqPty(SshChannel, QStringLiteral("dumb"), 120, 40, 0, 0);
    logDebug(QStringLiteral("Starting a command shell"));
    if (SshControl.SendReqShell(SshChannel) != 1) {
        logDebug(QStringLiteral("Unable to start command shell"));
        return false;
    }
    // The greeting and the first prompt are read (and logged) and dropped.
    WaitForSshData(kSettleWait, true, true);
    ReceiveBuffer.clear();
    SessionOpen = true;
    return true;
}

void SshLine::CloseSshSession()
{
    SshControl.ChannelSendEof(SshChannel);
    Clock.pause(kCyclePause);
    SshControl.ChannelSendClose(SshChannel);
    Clock.pause(kCyclePause);
    SshControl.Disconnect();
    SessionOpen = false;
    logDetail(QStringLiteral("Disconnected from host"));
}

void SshLine::SendSSHData(const QByteArray& DataOut, bool ClearBuffer, bool Mask)
{
    SendFailed = false;
    if (stopping())
        return;
    if (SshControl.IsConnected() != 1) {
        SendFailed = true;
        logDetail(QStringLiteral("Unable to send, connection lost"));
        return;
    }
    if (ClearBuffer) {
        ReceiveBuffer.clear();
        // Late text of the previous exchange must not answer this one.
        SshControl.ChannelPoll(SshChannel, kDrainPollMs);
        SshControl.ChannelRead(SshChannel);
    }
    if (!DataOut.isEmpty() && SshControl.ChannelSendString(SshChannel, DataOut) < 0) {
        SendFailed = true;
        logDetail(QStringLiteral("Unable to send to host"));
        return;
    }
    LogSent(DataOut, Mask);
}

void SshLine::readInto(QByteArray& received)
{
    const QByteArray in = SshControl.ChannelRead(SshChannel);
    received += in;
    const qsizetype room = roomLeft();
    if (in.size() > room && !limitReported_ && KeepLimit >= ReceiveBufferLimit) {
        limitReported_ = true;
        logDetail(QStringLiteral("Receive buffer limit reached"));
    }
    ReceiveBuffer += in.left(room);
    if (received.size() > ReceiveBufferLimit)
        received.truncate(ReceiveBufferLimit);
}

qint32 SshLine::WaitForSshData(float Wait, bool GetDataAfter, bool WaitForAnything)
{
    // Every wait starts the error handler's rounds afresh.
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    limitReported_ = false;
    QByteArray received;
    qint32 result = 0;
    const qint64 waitMs = std::max<qint64>(0, qint64(double(Wait) * 1000.0));
    const qint64 deadline = Clock.nowMs() + waitMs;
    // A wait of 0 still makes one cycle; triggers are tested only in a
    // cycle that read text, so text from before the call counts only
    // together with new text.
    do {
        if (stopping())
            return 0;
        Clock.pause(kCyclePause);
        if (SshControl.ChannelPoll(SshChannel, kCyclePollMs) > 0) {
            readInto(received);
            result = WaitForAnything ? 1 : Triggers.Match(ReceiveBuffer);
        } else if (!ChannelOpen()) {
            break;  // a closed channel brings nothing more: no use waiting on
        }
    } while (result == 0 && Clock.nowMs() <= deadline);
    if (GetDataAfter && result > 0 && !stopping()) {
        const qint64 readOnEnd = Clock.nowMs() + std::max(waitMs, kReadOnLimitMs);
        Clock.pause(kCyclePause);
        while (Clock.nowMs() < readOnEnd && ReceiveBuffer.size() < ReceiveBufferLimit && !stopping() &&
               SshControl.ChannelPoll(SshChannel, kCyclePollMs) > 0)
            readInto(received);
    }
    LogReceived(received);
    return result;
}

bool SshLine::ChannelOpen() const { return SshControl.ChannelIsOpen(SshChannel) != 0; }

QByteArray SshLine::takeInput()
{
    if (SshControl.ChannelPoll(SshChannel, 0) <= 0)
        return {};
    return SshControl.ChannelRead(SshChannel);
}
