#include "connector/core/PausePieces.h"

bool SendPausePieces(const QString& text, const TemplateSettings& ts, const std::function<bool(const QString&)>& send,
                     const std::function<void(double seconds)>& pause, const std::function<void()>& afterStep)
{
    const QString mark = ts.PauseChar.Value;
    if (!ts.PauseChar.Set || mark.isEmpty() || !text.contains(mark)) {
        const bool sent = send(text);
        if (afterStep)
            afterStep();
        return sent;
    }
    bool sent = true;
    QString rest = text;
    while (!rest.isEmpty()) {
        const qsizetype at = rest.indexOf(mark);
        if (at == 0) {
            rest.remove(0, 1);
        } else {
            sent = send(at < 0 ? rest : rest.left(at)) && sent;
            rest = at < 0 ? QString() : rest.mid(at + mark.size());
        }
        if (at >= 0)
            pause(double(ts.PauseTime.Value) / 1000.0);
        if (afterStep)
            afterStep();
    }
    return sent;
}
