// A queued "SendATCommand" row written to the modem as a command line: the
// text + CR in one write, or cut at the template's PauseChar into pieces
// with a pause and a read of the answer after each (the marker itself is
// never written, only the last piece ends with CR). A command is no message
// text: its "Sent:" lines are never masked (the line hides its secret
// arguments). The answer decides nothing. Raises nothing; a line that has
// gone shows in readBack.
#pragma once

#include <QString>

#include <functional>

class LineLink;

struct GsmRawSettings {
    QString PauseChar;              // empty: not set by a template, no pieces
    qint64 PauseTimeMs = 1000;
    qint64 InterCommandDelay = -1;  // ms, once before the first piece
    // The read after each piece: the serial line's one look, the network's
    // wait of a second for anything (or "Connection lost").
    std::function<void(LineLink&)> ReadBack;
    // The read after a command sent whole; unset: none.
    std::function<void(LineLink&)> WholeReadBack;
    // The marker is found without regard to letter case.
    bool PauseCharAnyCase = false;
    // The notice shows the whole command text + CR also when it went out in
    // pieces (false: what the piece loop left of it).
    bool NoticeWholeCommand = false;
    // The SUCCESSFUL line's " Msg:" is masked as message texts are (false:
    // the command as queued). Secret arguments are hidden either way.
    bool MaskSuccessLine = false;
};

namespace GsmRawCommand {

// Writes the command; returns the command text as the notice shows it (the
// whole text + CR, or what the piece loop left of it: empty, unless
// NoticeWholeCommand).
QString Send(LineLink& line, const QString& message, const GsmRawSettings& settings);

}  // namespace GsmRawCommand
