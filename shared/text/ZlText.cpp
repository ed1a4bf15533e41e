#include "shared/text/ZlText.h"

namespace ZlText {

QString CutForLog(const QString& text, int max)
{
    if (max < 0)
        max = 0;
    if (text.size() <= max)
        return text;
    qsizetype keep = max;
    // Half a character pair would show as a broken character.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QStringLiteral(" ...(cut, ") + QString::number(text.size()) +
           QStringLiteral(" characters in all)");
}

}  // namespace ZlText
