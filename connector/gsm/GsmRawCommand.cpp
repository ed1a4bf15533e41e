/*
 * Writes a queued command in one piece, or cuts it at each PauseChar and pauses and reads between
 * the pieces. The CR is added before the cutting, so it travels with the last piece and the modem
 * sees one command line.
 */
#include "connector/gsm/GsmRawCommand.h"

#include "connector/line/LineLink.h"
#include "shared/text/Cp1252.h"

namespace GsmRawCommand {

QString Send(LineLink& line, const QString& message, const GsmRawSettings& s)
{
    const QString command = message + QLatin1Char('\r');
    QString text = command;
    const Qt::CaseSensitivity cs = s.PauseCharAnyCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (s.PauseChar.isEmpty() || !text.contains(s.PauseChar, cs)) {
        line.SendToModem(Cp1252::fromUnicode(text), true, false);
        if (s.WholeReadBack)
            s.WholeReadBack(line);
        return text;
    }
    line.InterCommandWait(s.InterCommandDelay);
    // With "~" as the marker, "AT~D1" goes out as "AT", a pause and a read, then "D1" with the CR
    // and a read without a pause. A stopping line leaves the rest unsent in text.
    while (!text.isEmpty() && !line.stopping()) {
        const qsizetype at = text.indexOf(s.PauseChar, 0, cs);
        if (at == 0) {
            // A marker at the start: a pause with nothing written before it.
            text.remove(0, 1);
        } else {
            const QString piece = at < 0 ? text : text.left(at);
            text = at < 0 ? QString() : text.mid(at + s.PauseChar.size());
            line.SendToModem(Cp1252::fromUnicode(piece), true, false);
        }
        if (at >= 0)
            line.Clock.pause(double(float(s.PauseTimeMs) / 1000.0f));
        if (s.ReadBack)
            s.ReadBack(line);
    }
    return s.NoticeWholeCommand ? command : text;
}

}  // namespace GsmRawCommand
