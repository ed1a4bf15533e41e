#include "connector/gsm/GsmRawCommand.h"

#include "connector/line/LineLink.h"
#include "shared/text/Cp1252.h"

namespace GsmRawCommand {

QString Send(LineLink& line, const QString& message, const GsmRawSettings& s)
{
    QString text = message + QLatin1Char('\r');
    if (s.PauseChar.isEmpty() || !text.contains(s.PauseChar)) {
        line.SendToModem(Cp1252::fromUnicode(text), true, s.Mask);
        return text;
    }
    line.InterCommandWait(s.InterCommandDelay);
    while (!text.isEmpty() && !line.stopping()) {
        const qsizetype at = text.indexOf(s.PauseChar);
        if (at == 0) {
            // A marker at the start: a pause with nothing written before it.
            text.remove(0, 1);
        } else {
            const QString piece = at < 0 ? text : text.left(at);
            text = at < 0 ? QString() : text.mid(at + s.PauseChar.size());
            line.SendToModem(Cp1252::fromUnicode(piece), true, s.Mask);
        }
        if (at >= 0)
            line.Clock.pause(double(float(s.PauseTimeMs) / 1000.0f));
        if (s.ReadBack)
            s.ReadBack(line);
    }
    return text;
}

}  // namespace GsmRawCommand
