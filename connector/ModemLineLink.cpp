/*
 * Lets a modem line serve as a LineLink by converting text to Windows-1252 bytes and back, with
 * the line's own port flag as the open state.
 */
#include "connector/ModemLineLink.h"

#include "connector/ModemLine.h"
#include "shared/Cp1252.h"
#include "shared/modCOMM.h"

#include <QList>

ModemLineLink::ModemLineLink(ModemLine& line) : line_(line) {}

// The port is opened by the line set-up with its settings; here it only
// tells whether that happened.
bool ModemLineLink::Open() { return line_.PortOpen; }
bool ModemLineLink::IsOpen() const { return line_.PortOpen; }

bool ModemLineLink::Send(const QString& text)
{
    if (!line_.PortOpen)
        return false;
    line_.SendToModem(Cp1252::fromUnicode(text), false, false);
    return true;
}

int ModemLineLink::WaitFor(const Triggers& triggers, int timeoutMs)
{
    // Empty slots set no trigger, so the line's numbering closes up. With slots 0 and 3 filled,
    // position 2 reads slotOf.at(1) and returns 3.
    QList<int> slotOf;
    line_.ClearWaitTriggers();
    for (int i = 0; i < TriggerSlots; ++i) {
        if (triggers[i].isEmpty())
            continue;
        line_.SetWaitTrigger(Cp1252::fromUnicode(triggers[i]));
        slotOf << i;
    }
    line_.ReceiveBuffer = Cp1252::fromUnicode(ReceiveBuffer);
    const qint32 position = line_.WaitForData(float(timeoutMs) / 1000.0f, true, false);
    ReceiveBuffer = Cp1252::toUnicode(line_.ReceiveBuffer);
    return position > 0 ? slotOf.at(position - 1) : -1;
}

void ModemLineLink::Close()
{
    if (!line_.PortOpen)
        return;
    // The flag drops first, so IsOpen() is already false during the close.
    line_.PortOpen = false;
    modCOMM::CommClose(line_.OpenPort);
}
