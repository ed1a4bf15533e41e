// The wait-trigger list of the line dialogues: up to 11 expected answers,
// stored in lower case and matched in list order against everything the line
// has received, and the printable form line traffic is logged in. The modem
// line, the network wait and the GSM reader all match through this one list.
// Setting a twelfth trigger throws ZlError 9 "Subscript out of range".
#pragma once

#include <QByteArray>
#include <QString>

#include <array>

class WaitTriggerList {
public:
    static constexpr int Slots = 11;

    // Positions 1 to WaitTriggerCount are in force; texts beyond are ignored.
    std::array<QByteArray, Slots> WaitTriggers;
    qint32 WaitTriggerCount = 0;

    void ClearWaitTriggers() { WaitTriggerCount = 0; }
    void SetWaitTrigger(const QByteArray& Trigger);

    // The position (1 to WaitTriggerCount) of the first trigger in list order
    // that occurs anywhere in buffer, compared without regard to case; 0 when
    // none does or the buffer is empty (an empty trigger matches any text).
    qint32 Match(const QByteArray& buffer) const;
};

// Line bytes in lower case, letters of the Windows-1252 table included.
QByteArray LowerLineText(const QByteArray& data);

// Codes 32 and up as themselves, the named control characters as "<CR>",
// "<STX>" and the like, any other code below 32 as "<" decimal ">".
QString PrintableLineText(const QByteArray& data);
