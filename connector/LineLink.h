// The one line transport the line protocols share: a serial port, a TCP
// connection or an SSH channel. Send puts text on the line; WaitFor waits on
// the 11-slot trigger list (the lowest matching slot wins) over the shared
// ReceiveBuffer; Close ends the line. Implementations live with their
// protocols; a failure is reported by the return values, never raised.
#pragma once
#include <QString>
#include <array>

class LineLink {
public:
    virtual ~LineLink() = default;
    static constexpr int TriggerSlots = 11;
    using Triggers = std::array<QString, TriggerSlots>;
    // The data received and not yet consumed, shared by the dialogue.
    QString ReceiveBuffer;
    virtual bool Open() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool Send(const QString& text) = 0;
    // The slot (0..10) of the first non-empty trigger found in ReceiveBuffer,
    // lowest slot first; -1 after timeoutMs without one.
    virtual int WaitFor(const Triggers& triggers, int timeoutMs) = 0;
    virtual void Close() = 0;
};
