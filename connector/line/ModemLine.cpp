#include "connector/line/ModemLine.h"

#include "shared/text/Cp1252.h"
#include "shared/process/ProcessContext.h"
#include "shared/serial/modCOMM.h"

namespace {

constexpr qint32 kReadCount = 1000;
constexpr qint16 kCarrierDetectMask = 128;  // receive-line-signal detect
constexpr qint64 kCarrierLookMs = 100;

}  // namespace

ModemLine::ModemLine(qint16& openPort, bool& portOpen) : OpenPort(openPort), PortOpen(portOpen) {}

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
    const QString text = Cp1252::toUnicode(DataString);
    WriteFailed = !PortOpen || modCOMM::CommWrite(OpenPort, text) != DataString.size();
    LogSent(DataString, Mask);
}

QByteArray ModemLine::takeInput() { return readPort(); }

qint32 ModemLine::WaitForData(float Wait, bool GetDataAfter, bool WaitForAnything)
{
    LineWaitOptions options;
    options.StripParity = true;
    return WaitForLineData(Wait, GetDataAfter, WaitForAnything, options);
}

bool ModemLine::WaitForConnect(qint32 Wait, bool IgnoreCD)
{
    ClearWaitTriggers();
    SetWaitTrigger("CONNECT");
    SetWaitTrigger("BUSY");
    SetWaitTrigger("NO DIAL");
    SetWaitTrigger("NO CARRIER");
    bool carrier = false;
    qint32 answer = 0;
    const qint64 end = Clock.nowMs() + qint64(Wait) * 1000;
    auto look = [&] {
        if (PortOpen && !stopping()) {
            bool state = carrier;
            // A failed status read keeps the last value.
            if (modCOMM::CommReadCD(OpenPort, kCarrierDetectMask, state) == 0)
                carrier = state;
        }
        answer = WaitForData(0, false, false);
        return answer > 0 || (!IgnoreCD && carrier);
    };
    // The modem's answer wakes the wait; carrier detect has no event, so
    // it is looked at every 0.1 s (or sooner, when the modem says something).
    DataWait::Until(Clock, end, look, [this] { return stopping(); }, kCarrierLookMs);
    const bool connected = (!IgnoreCD && carrier) || answer == 1;
    if (!connected || stopping())
        return false;
    // Let the rest of the connect line (the speed and what follows) arrive.
    WaitForData(0, true, false);
    return true;
}
