#include "connector/line/TcpLine.h"

#include "connector/line/TcpControl.h"
#include "shared/text/Cp1252.h"
#include "shared/process/ProcessContext.h"
#include "shared/log/mdlZLErrorLogging.h"

namespace {

constexpr char IAC = char(255);
constexpr char SB = char(250);
constexpr char SE = char(240);

}  // namespace

TcpLine::TcpLine(TcpControl& control) : TCPControl(control) {}

void TcpLine::SendToModem(const QByteArray& DataString, bool ClearBuffer, bool Mask)
{
    if (stopping())
        return;
    if (ClearBuffer && TCPControl.State() == 7)
        ReceiveBuffer.clear();
    TCPControl.SendTCPData(Cp1252::toUnicode(DataString), ClearBuffer, Mask);
}

QByteArray TcpLine::takeWaiting() { return Cp1252::fromUnicode(TCPControl.GetData()); }

qint32 TcpLine::WaitForTcpData(float Wait, bool GetDataAfter, bool WaitForAnything, bool usingTelnet)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    const qint64 end = Clock.nowMs() + qint64(double(Wait) * 1000.0);
    qint32 result = 0;
    QByteArray received;
    do {
        if (stopping())
            return 0;
        Clock.pause(0.1);
        if (stopping())
            return 0;
        const QByteArray in = takeWaiting();
        received += in;
        ReceiveBuffer += in;
        if (!ReceiveBuffer.isEmpty()) {
            if (WaitForAnything) {
                result = 1;
                break;
            }
            result = Triggers.Match(ReceiveBuffer);
        }
        // What the peer sent before it closed has been taken; a socket that
        // can no longer be read ends the wait at once.
        if (result == 0 && in.isEmpty() && TCPControl.State() != 7)
            break;
    } while (end >= Clock.nowMs() && result == 0);

    if (GetDataAfter && result > 0) {
        Clock.pause(0.1);
        const QByteArray in = takeWaiting();
        received += in;
        ReceiveBuffer += in;
    }
    if (usingTelnet) {
        RemoveSubnegotiations(received);
        RemoveSubnegotiations(ReceiveBuffer);
    }
    LogReceived(received);
    return result;
}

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
        if (buffer.size() < at + 4) {
            buffer.clear();
            return;
        }
        buffer.remove(0, at + 3);
    }
}

void TcpLine::RemoveSubnegotiations(QByteArray& data)
{
    const QByteArray start = QByteArray(1, IAC) + SB;
    const QByteArray stop = QByteArray(1, IAC) + SE;
    qsizetype from = 0;
    while ((from = data.indexOf(start, from)) >= 0) {
        const qsizetype to = data.indexOf(stop, from + 2);
        if (to < 0)
            break;  // the rest of it is still on its way
        data.remove(from, to + 2 - from);
    }
}
