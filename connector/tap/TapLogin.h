// The TAP login of every connection: carriage returns until the terminal's
// "ID=", then up to three logins ESC "PG1" password CR, each answered by ACK
// and the go-ahead ESC "[p". Works over any trigger line (modem or network).
// A failed handshake logs nothing of its own and sends nothing more; the
// caller releases the line.
#pragma once

#include <QString>

class LineLink;

struct TapLoginSettings {
    QString Password;                // the carrier's; blanks around it are dropped
    bool Direct = false;             // a direct line is prodded from the first cycle
    qint64 InterCommandDelay = -1;   // ms before each line; not set when negative
};

// True when the terminal accepted automatic TAP mode (TapModeAccepted).
bool TapLogin(LineLink& line, const TapLoginSettings& settings);
