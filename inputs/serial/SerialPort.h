// The serial input's port: opened from the settings ("COMn" through the registry's Ports key, the
// definition "baud=... parity=... data=... stop=..."), reopened when they or the port number
// change, and read into the receive buffer with bit 8 stripped (a 7-bit line's bytes are
// Windows-1252 characters). Waits wake when bytes come and end at their deadline or the stop. A
// failed open shows as a false WaitForConnection; nothing here throws.
#pragma once

#include "inputs/serial/SerialState.h"
#include "shared/process/DataWait.h"

class SerialPort {
public:
    explicit SerialPort(SerialState& state);

    bool PortIsOpen = false;
    qint16 OpenPortNumber = 0;
    QString LastPortDefinition;
    // The line was emptied when the port was opened: what waits on it now
    // came in this run.
    bool LineEmptied = false;
    WaitClock Clock = WaitClock::Program();

    // The port open with the current settings, then data waiting: true once
    // the receive buffer holds text; false when the port cannot be opened or
    // emptied, or the stop has begun.
    bool WaitForConnection();
    // Reads until something came or the seconds passed; appends it.
    void WaitForData(double seconds);
    // Takes what the line holds now, without waiting (the stop's last
    // read); appends it.
    void TakeWaiting();
    void Close();

private:
    bool readOnce(QString& chunk);
    void logReceived(const QString& chunk) const;
    bool stopping() const;
    SerialState& state_;
};
