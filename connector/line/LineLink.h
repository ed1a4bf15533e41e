// The one line transport of the connector, the trigger dialogue every line
// protocol talks through: SendToModem puts bytes on the line, WaitForData
// collects what comes back into ReceiveBuffer and watches it for the wait
// triggers. The modem line and the network line implement it; the clock under it is a seam, so the dialogue tables can
// run in virtual time. Line failures show as missing answers, never raised;
// only a twelfth trigger throws ZlError 9 to the caller's guard.
#pragma once

#include "shared/serial/WaitTriggers.h"

#include <QByteArray>

#include <functional>

// Monotonic time and the pause that lets the program's events run. Waits keep
// deadlines on nowMs, so a clock step or a change of daylight saving time
// never stretches or cuts a wait.
struct LineClock {
    std::function<qint64()> nowMs;
    std::function<void(double seconds)> pause;
    // The steady clock and mdlZLCommon::Pause.
    static LineClock Real();
};

class LineLink {
public:
    LineLink();
    virtual ~LineLink() = default;

    // Everything read since the buffer was last cleared, parity stripped.
    QByteArray ReceiveBuffer;
    WaitTriggerList Triggers;
    LineClock Clock;
    // True once the program's stop has begun: waits return 0 at once and the
    // line is not touched again. Defaults to ctx().ProgramHalting.
    std::function<bool()> Stopping;

    void ClearWaitTriggers() { Triggers.ClearWaitTriggers(); }
    void SetWaitTrigger(const QByteArray& Trigger) { Triggers.SetWaitTrigger(Trigger); }

    // Writes DataString unchanged (no terminator added) after throwing away
    // unread input; ClearBuffer empties ReceiveBuffer first; Mask logs the
    // line as "Sent: (CENSORED)".
    virtual void SendToModem(const QByteArray& DataString, bool ClearBuffer, bool Mask) = 0;
    // 0 when nothing expected came within Wait seconds, else the position of
    // the first trigger in list order found in ReceiveBuffer; 1 as soon as
    // anything is in ReceiveBuffer when WaitForAnything.
    virtual qint32 WaitForData(float Wait, bool GetDataAfter, bool WaitForAnything) = 0;

    // A template's InterCommandDelay: waits ms when the key is set and above 0
    // (pass a negative value for "not set").
    void InterCommandWait(qint64 ms);
    bool stopping() const { return Stopping && Stopping(); }

protected:
    // "Sent:" / "Sent: (CENSORED)" and "Received:" at log level 3 or more.
    static void LogSent(const QByteArray& data, bool mask);
    static void LogReceived(const QByteArray& data);
};
