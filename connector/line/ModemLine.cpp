#include "connector/line/ModemLine.h"

#include "shared/text/Cp1252.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/StripParity.h"
#include "shared/serial/modCOMM.h"

namespace {

constexpr qint32 kReadCount = 1000;
constexpr qint16 kCarrierDetectMask = 128;  // receive-line-signal detect

}  // namespace

ModemLine::ModemLine(qint16& openPort, bool& portOpen) : OpenPort(openPort), PortOpen(portOpen) {}

QByteArray& ModemLine::StripParity(QByteArray& data)
{
    QString text = Cp1252::toUnicode(data);
    ::StripParity(text);
    data = Cp1252::fromUnicode(text);
    return data;
}

QByteArray ModemLine::readPort()
{
    if (!PortOpen || stopping())
        return QByteArray();
    QString data;
    if (modCOMM::CommRead(OpenPort, data, kReadCount) <= 0)
        return QByteArray();
    return Cp1252::fromUnicode(data);
}

void ModemLine::SendToModem(const QByteArray& DataString, bool ClearBuffer, bool Mask)
{
    if (stopping())
        return;
    // Input nobody read before this write is dropped on every call, whatever
    // the clear flag says: answers to an earlier command must not be taken
    // for answers to this one.
    readPort();
    if (ClearBuffer)
        ReceiveBuffer.clear();
    if (PortOpen)
        modCOMM::CommWrite(OpenPort, Cp1252::toUnicode(DataString));
    LogSent(DataString, Mask);
}

qint32 ModemLine::WaitForData(float Wait, bool GetDataAfter, bool WaitForAnything)
{
    // Every wait starts the error handler's rounds afresh.
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    const qint64 start = Clock.nowMs();
    const qint64 end = start + qint64(double(Wait) * 1000.0);
    qint32 result = 0;
    QByteArray received;
    do {
        if (stopping())
            return 0;
        Clock.pause(0.1);
        if (stopping())
            return 0;
        QByteArray in = readPort();
        StripParity(in);
        received += in;
        ReceiveBuffer += in;
        if (!ReceiveBuffer.isEmpty()) {
            if (WaitForAnything) {
                result = 1;
                break;
            }
            result = Triggers.Match(ReceiveBuffer);
        }
    } while (end >= Clock.nowMs() && result == 0);

    if (GetDataAfter && result > 0 && !stopping()) {
        // The rest of an answer line may still be on its way behind the trigger.
        Clock.pause(0.1);
        QByteArray in = readPort();
        if (!in.isEmpty()) {
            StripParity(in);
            received += in;
            ReceiveBuffer += in;
        }
    }
    LogReceived(received);
    return result;
}

bool ModemLine::WaitForConnect(qint32 Wait, bool IgnoreCD)
{
    ClearWaitTriggers();
    SetWaitTrigger("CONNECT");
    SetWaitTrigger("BUSY");
    SetWaitTrigger("NO DIAL");
    SetWaitTrigger("NO CARRIER");
    bool carrier = false;
    const qint64 end = Clock.nowMs() + qint64(Wait) * 1000;
    qint32 answer = 0;
    for (;;) {
        if (stopping())
            return false;
        Clock.pause(0.1);
        if (PortOpen && !stopping()) {
            bool state = carrier;
            // A failed status read keeps the last value.
            if (modCOMM::CommReadCD(OpenPort, kCarrierDetectMask, state) == 0)
                carrier = state;
        }
        answer = WaitForData(0, false, false);
        if (Clock.nowMs() > end || answer > 0 || (!IgnoreCD && carrier))
            break;
    }
    const bool connected = (!IgnoreCD && carrier) || answer == 1;
    if (!connected || stopping())
        return false;
    // Let the rest of the connect line (the speed and what follows) arrive.
    Clock.pause(0.1);
    WaitForData(0, false, false);
    return true;
}
