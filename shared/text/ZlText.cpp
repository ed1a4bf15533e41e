#include "shared/text/ZlText.h"

namespace ZlText {

namespace {

bool pairAt(QStringView text, qsizetype i)
{
    return i + 1 < text.size() && text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate();
}

}  // namespace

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

qsizetype CharCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); i += pairAt(text, i) ? 2 : 1)
        ++count;
    return count;
}

qsizetype CharsLength(QStringView text, qsizetype n)
{
    if (n <= 0)
        return 0;
    // A text has no more characters than UTF-16 units.
    if (n >= text.size())
        return text.size();
    qsizetype i = 0;
    for (qsizetype taken = 0; taken < n && i < text.size(); ++taken)
        i += pairAt(text, i) ? 2 : 1;
    return i;
}

qsizetype CharStart(QStringView text, qsizetype end)
{
    if (end <= 0)
        return 0;
    end = std::min(end, text.size());
    return end >= 2 && pairAt(text, end - 2) ? end - 2 : end - 1;
}

QString CutChars(const QString& text, qsizetype n)
{
    const qsizetype length = CharsLength(text, n);
    return length == text.size() ? text : text.left(length);
}

}  // namespace ZlText
