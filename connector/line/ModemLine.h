// The modem line of a connector: SendToModem, WaitForData and WaitForConnect over the modCOMM port
// the form holds open, with the line's PortSettings, ReceiveBuffer and triggers; waits wake when
// the port has data. Port failures are not raised: a failed open and the last failed write are
// kept in flags for the dialogue to judge, a failed read adds nothing. A closed port is never
// touched (a write to it counts as failed); once the program's stop began every wait ends at once.
#pragma once

#include "connector/line/LineLink.h"

#include <QString>

class ModemLine : public LineLink {
public:
    // The port fields of the form: the one place the stop closes the port.
    ModemLine(qint16& OpenPort, bool& PortOpen);

    qint16& OpenPort;
    bool& PortOpen;
    // The modem settings text the open port was opened with or last set to.
    QString PortSettings;
    // The last set-up tried to open the port and could not.
    bool OpenFailed = false;
    // The last SendToModem wrote nothing or less than it was given.
    bool WriteFailed = false;

    void SendToModem(const QByteArray& DataString, bool ClearBuffer, bool Mask) override;
    qint32 WaitForData(float Wait, bool GetDataAfter, bool WaitForAnything) override;
    // True when the dialled call connected: "CONNECT", or carrier detect on
    // unless IgnoreCD. "BUSY", "NO DIAL" and "NO CARRIER" end the wait.
    bool WaitForConnect(qint32 Wait, bool IgnoreCD);

private:
    QByteArray readPort();
    QByteArray takeInput() override;
    LineWaitOptions answerOptions() const override
    {
        LineWaitOptions o;
        o.StripParity = true;
        return o;
    }
};
