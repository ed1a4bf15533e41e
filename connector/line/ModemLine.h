// The modem line of a connector: SendToModem, WaitForData and WaitForConnect
// over the modCOMM port the form holds open (OpenPort, PortOpen), with the
// line's PortSettings, ReceiveBuffer and trigger list; the waits wake when
// the port has data. Port failures are not
// raised: a failed write goes unnoticed, a failed read adds nothing, and the
// caller sees only that the expected answer did not come. A closed port is
// never touched, and once the program's stop has begun every wait ends at once.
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
