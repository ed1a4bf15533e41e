// The touch-tone page's dial command and its filters: the digits a message may put on the line
// (what a modem would read as a command or a change of the call is dropped), the destination a
// page may dial, the command "ATDT"/"ATDP" + prefix + number + wait string + digits + ";" CR, and
// the call that puts it on the line and reads the modem's verdict. Nothing here fails: a refused
// destination is an empty optional, a line that never answers a time-out.
#pragma once

#include <QString>

class LineLink;

#include <optional>

namespace ToneDial {

struct Digits {
    QString text;
    bool removed = false;  // something was dropped
};

// Keeps 0-9, "*", "#", "," and the blank, "-", "(", ")", "." modems pass over.
Digits FilterDigits(const QString& text);
// Blanks, "-", "(", ")", "." dropped; then 1 to 40 of 0-9, "*", "#", ",", "+".
std::optional<QString> CleanDestination(const QString& number);
// The wait string of a dial_type: what follows its fifth character.
QString WaitString(const QString& dialType);
QString Command(bool pulse, const QString& dialPrefix, const QString& number, const QString& wait,
                const QString& digits);

enum class Verdict { Delivered, TimedOut, NoDialtone, Busy };

// Writes the command (Mask: the debug line reads "(CENSORED)"), throws away
// whatever comes in the next 3 s (the echo), then waits up to 60 s for "OK",
// "NO DIAL" or "BUSY"; logs "Timed out", "No dialtone" or "Line is busy".
Verdict Call(LineLink& line, const QString& command, bool mask);

}  // namespace ToneDial
