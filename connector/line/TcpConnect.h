// The network side of a TAP connection: the socket closed when found open,
// the connection to the carrier's host and port with its 15-second wait,
// "Connected", the telnet negotiation when the template asks for it, and the
// release that closes the socket. A port that is not a number from 1 to
// 65535, or a host that refuses or cannot be reached, logs "Unable to
// connect to carrier" at once and counts as no connection.
#pragma once

#include <QString>

class TcpLine;

struct TcpSetUpSettings {
    QString DialPrefix;      // dialers.dial_prefix, put before the host
    QString PhoneNumber;     // carriers.phone_number: the host
    QString ModemSettings;   // carriers.modem_settings: the port
    bool UseTelnet = false;
    qint64 InterCommandDelay = -1;  // ms; not set when negative
    // The lines of the connection and of its release, each protocol's own.
    QString ConnectedText = QStringLiteral("Connected");
    QString ReleaseText = QStringLiteral("Disconnected from server");
};

namespace TcpConnect {

// "Host " with the prefix, the host, ":" and the port, as the banner shows it.
QString HostLine(const TcpSetUpSettings& s);
// True when the socket connected (and, with UseTelnet, was negotiated).
bool SetUp(TcpLine& line, const TcpSetUpSettings& s);
// Closes the socket whatever its state; logs the release text.
void Release(TcpLine& line, const QString& releaseText = QStringLiteral("Disconnected from server"));

}  // namespace TcpConnect
