// The TAP receiver's serial line: the port opened from the settings ("COMn" through the registry's
// Ports key), the modem initialised and watched for carrier detect or the direct line taken as it
// is, the wait for data (wakes when bytes come, ends on a trigger, its deadline, the stop or a full
// 64 KiB buffer) and the writes. A stop ends the wait for a caller at once; with a caller on the
// line it leaves the call its time to end (CallStopGraceMs). Line failures show as missing answers
// or a false WaitForConnection; nothing throws but a twelfth trigger (ZlError 9).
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
    // A caller is on the line: from the connection's acceptance until the
    // dialogue has ended its call.
    bool InCall = false;
    // How long a stop lets the call in progress go on: the page in flight
    // is taken and answered, the call ended with its goodbye, well inside
    // the stop timer's limit. Past it a wait ends as at its deadline.
    static constexpr qint64 CallStopGraceMs = 10000;
    // The stop was asked for: the grace of the call in progress counts
    // from now, and every running wait looks again at once.
    void StopAsked();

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
    // When the stop was first seen (on Clock), or -1.
    mutable qint64 stopSeenMs_ = -1;
};
