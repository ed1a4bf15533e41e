// The TAP receiver's serial line: the port opened from the settings ("COMn" through the registry's
// Ports key), the modem initialised and watched for carrier detect or the direct line taken as it
// is, the wait for data (wakes when bytes come, ends on a trigger, its deadline, the stop or a full
// 64 KiB buffer) and the writes. Line failures show as missing answers or a false
// WaitForConnection; nothing throws but a twelfth trigger (ZlError 9).
#pragma once

#include "inputs/tap/TapState.h"
#include "shared/process/DataWait.h"
#include "shared/serial/WaitTriggers.h"

#include <QByteArray>

class TapLine {
public:
    explicit TapLine(TapState& state);

    static constexpr qsizetype ReceiveBufferLimit = 65536;
    QByteArray ReceiveBuffer;
    bool PortIsOpen = false;
    qint16 OpenPortNumber = 0;
    QString LastPortDefinition;
    WaitTriggerList Triggers;
    WaitClock Clock = WaitClock::Program();

    // "9600,n,8,1" as "baud=9600 parity=n data=8 stop=1".
    static QString PortDefinition(const QString& modemSettings);

    bool WaitForConnection();
    // The position of the first trigger found in ReceiveBuffer, or 0 when
    // the time ran out (or the buffer filled up); readOn lets the rest of
    // the answer come for 0.5 s after a trigger.
    qint32 WaitForData(double seconds, bool readOn);
    void SendToModem(const QByteArray& text, bool emptyFirst);
    // The end of a call on a modem line: DTR down, the carrier's end awaited
    // (3 s at most), the port closed.
    void HangUp();
    void Close();

private:
    bool readOnce(QByteArray& chunk);
    bool stopping() const;
    TapState& state_;
};
