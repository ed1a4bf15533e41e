#include "connector/line/TcpConnect.h"

#include "connector/line/TcpControl.h"
#include "connector/line/TcpLine.h"
#include "shared/log/mdlZLErrorLogging.h"

namespace {

void logDetail(const QString& text)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                text);
}

constexpr qint64 kConnectWaitMs = 15000;

}  // namespace

namespace TcpConnect {

QString HostLine(const TcpSetUpSettings& s)
{
    return QStringLiteral("Host ") + s.DialPrefix.trimmed() + s.PhoneNumber + QLatin1Char(':') + s.ModemSettings;
}

bool SetUp(TcpLine& line, const TcpSetUpSettings& s)
{
    TcpControl& tc = line.TCPControl;
    line.UsingTelnet = s.UseTelnet;
    if (tc.State() != 0) {
        tc.Close();
        line.Clock.pause(0.5);
    }
    bool ok = false;
    const uint port = s.ModemSettings.trimmed().toUInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        // A setting that can never name a port would otherwise halt the
        // connector again after every restart; it is a failed connection.
        logDetail(QStringLiteral("Unable to connect to carrier"));
        return false;
    }
    tc.RemoteHost = s.DialPrefix.trimmed() + s.PhoneNumber;
    tc.RemotePort = quint16(port);
    tc.Connect();
    if (!tc.WaitConnected(line.Clock, kConnectWaitMs, [&line] { return line.stopping(); })) {
        // A refused or unreachable host is known at once and says so; a
        // host that never answers ends at the deadline without a line.
        if (tc.ConnectFailed())
            logDetail(QStringLiteral("Unable to connect to carrier"));
        return false;
    }
    logDetail(s.ConnectedText);
    line.ReceiveBuffer.clear();
    if (s.UseTelnet)
        line.NegotiateTelnet(s.InterCommandDelay);
    line.Clock.pause(0.1);
    return true;
}

void Release(TcpLine& line, const QString& releaseText)
{
    line.TCPControl.Close();
    logDetail(releaseText);
}

}  // namespace TcpConnect
