// The connector's one line transport, the trigger dialogue every line protocol talks through:
// SendToModem puts bytes on the line, WaitForData collects the answer into ReceiveBuffer and
// watches it for the wait triggers, waking as soon as data comes. The modem and network lines
// implement it over one wait loop whose clock is a seam (dialogue tables run in virtual time).
// Line failures show as missing answers; only a twelfth trigger throws ZlError 9 to the guard.
#pragma once

#include "shared/process/DataWait.h"
#include "shared/serial/WaitTriggers.h"

#include <QByteArray>

#include <functional>

// The line's clock: the wait primitive's, so the dialogue tables can run in
// virtual time.
using LineClock = WaitClock;

// What differs between the modem's and the network's wait for data.
struct LineWaitOptions {
    bool StripParity = false;  // 7-bit line: received bytes lose bit 8
    bool Telnet = false;       // subnegotiations are taken out of what came
    bool EndOnClose = false;   // a peer that has gone ends the wait at once
    // A line whose data wakes no wait (an SSH channel) is looked at this often.
    qint64 LookEveryMs = 0;
};

class LineLink {
public:
    LineLink();
    virtual ~LineLink() = default;

    // Everything read since the buffer was last cleared, parity stripped; at
    // most ReceiveBufferLimit bytes ("Receive buffer limit reached" once, the
    // rest read and dropped).
    QByteArray ReceiveBuffer;
    static constexpr qsizetype ReceiveBufferLimit = 1048576;
    // A reader that wants less sets this for its read: what comes past it is
    // dropped as it comes, so one read never brings more than the reader
    // looks at (the "Receive buffer limit reached" line is the line's own).
    qsizetype KeepLimit = ReceiveBufferLimit;
    WaitTriggerList Triggers;
    LineClock Clock;
    // True once the program's stop has begun: waits return 0 at once and the
    // line is not touched again. Defaults to ctx().ProgramHalting.
    std::function<bool()> Stopping;
    // What is written is message text: its "Sent:" lines are masked as
    // every message text in the log is (Obfuscate_Msg_Chars).
    bool MaskSentText = false;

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

    // Waits until done says ReceiveBuffer holds a whole answer (looked at
    // at once and whenever data comes), the deadline passes, the stop begins
    // or the peer has gone; true when done said so. Logs what came.
    bool WaitForAnswer(float Wait, const std::function<bool(const QByteArray& buffer)>& done);

    // A template's InterCommandDelay: waits ms when the key is set and above 0
    // (pass a negative value for "not set").
    void InterCommandWait(qint64 ms);
    bool stopping() const { return Stopping && Stopping(); }

    // Received bytes of a 7-bit line lose their parity bit (in place).
    static QByteArray& StripParity(QByteArray& data);
    // Removes each telnet IAC SB ... IAC SE, both included.
    static void RemoveSubnegotiations(QByteArray& data);

protected:
    // The one wait loop of both lines: looks at once and whenever the line
    // has news, until a trigger (or, WaitForAnything, any data) is in
    // ReceiveBuffer, the deadline passes, the stop begins or (EndOnClose)
    // the peer has gone. GetDataAfter then lets the rest of the answer line
    // come, at most 0.1 s. Logs what came as "Received:".
    qint32 WaitForLineData(float Wait, bool GetDataAfter, bool WaitForAnything, const LineWaitOptions& options);
    // What has arrived, taken from the line ("" when nothing has).
    virtual QByteArray takeInput() = 0;
    // The peer has gone: nothing more can arrive.
    virtual bool lineGone() const { return false; }
    // The line's own wait options for WaitForAnswer.
    virtual LineWaitOptions answerOptions() const { return {}; }

    // "Sent:" / "Sent: (CENSORED)" and "Received:" at log level 3 or more;
    // the PIN and passwords of a modem command never show in them.
    void LogSent(const QByteArray& data, bool mask) const;
    // Appends what came to ReceiveBuffer and received, within the limit.
    void keepReceived(QByteArray& received, const QByteArray& in);
    // What ReceiveBuffer may still take: ReceiveBufferLimit or KeepLimit.
    qsizetype roomLeft() const;

private:
    bool bufferFull_ = false;

protected:
    static void LogReceived(const QByteArray& data);
};
