#include "connector/line/TcpLine.h"

#include "connector/line/TcpControl.h"
#include "shared/text/Cp1252.h"
#include "shared/log/mdlZLErrorLogging.h"

namespace {

constexpr char IAC = char(255);

}  // namespace

TcpLine::TcpLine(TcpControl& control) : TCPControl(control) {}

void TcpLine::SendToModem(const QByteArray& DataString, bool ClearBuffer, bool Mask)
{
    SendFailed = true;
    if (stopping())
        return;
    if (ClearBuffer && TCPControl.State() == 7)
        ReceiveBuffer.clear();
    QByteArray data = DataString;
    // Once negotiated, a data byte 255 is an IAC to the far end: doubled,
    // it stays data (an "ÿ" in a text would otherwise start a command).
    if (DoubleIac)
        data.replace(QByteArray(1, IAC), QByteArray(2, IAC));
    SendFailed = !TCPControl.SendTCPData(Cp1252::toUnicode(data), ClearBuffer, Mask);
}

QByteArray TcpLine::takeWaiting() { return Cp1252::fromUnicode(TCPControl.GetData()); }

qint32 TcpLine::WaitForTcpData(float Wait, bool GetDataAfter, bool WaitForAnything, bool usingTelnet)
{
    LineWaitOptions options;
    options.Telnet = usingTelnet;
    options.EndOnClose = true;
    return WaitForLineData(Wait, GetDataAfter, WaitForAnything, options);
}

bool TcpLine::lineGone() const { return TCPControl.State() != 7; }

QByteArray TcpLine::FirstTelnetReply()
{
    return QByteArray::fromHex("fffc18fffc20fffc23fffc27fffb01");
}

QByteArray TcpLine::SecondTelnetReply() { return QByteArray::fromHex("fffd03fffc1ffffe05fffc21"); }

void TcpLine::NegotiateTelnet(qint64 interCommandDelay)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                QStringLiteral("Negotiating telnet options"));
    ClearWaitTriggers();
    WaitForTcpData(1, true, true, false);
    InterCommandWait(interCommandDelay);
    SendToModem(FirstTelnetReply(), true, false);
    WaitForTcpData(1, true, true, false);
    InterCommandWait(interCommandDelay);
    SendToModem(SecondTelnetReply(), true, false);
    WaitForTcpData(1, true, true, false);
    CleanTelnetCommands(ReceiveBuffer);
}

void TcpLine::CleanTelnetCommands(QByteArray& buffer)
{
    qsizetype at;
    while ((at = buffer.indexOf(IAC)) >= 0) {
        // GA, NOP and the other commands 240-249 carry no option byte: taken
        // as three bytes they would eat the first letter of "login:".
        const bool twoByte = at + 1 < buffer.size() && quint8(buffer.at(at + 1)) >= 240 &&
                             quint8(buffer.at(at + 1)) <= 249;
        if (twoByte) {
            buffer.remove(0, at + 2);
            continue;
        }
        if (buffer.size() < at + 4) {
            buffer.clear();
            return;
        }
        buffer.remove(0, at + 3);
    }
}
