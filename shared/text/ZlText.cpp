#include "shared/text/ZlText.h"

#include "shared/text/Cp1252.h"

#include <QTextBoundaryFinder>

namespace ZlText {

namespace {

bool pairAt(QStringView text, qsizetype i)
{
    return i + 1 < text.size() && text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate();
}

// Whether a reader's character ends at position at is settled by the text up
// to the code point after it (a mark, a joiner or a regional indicator joins
// what comes before it), so the finder looks at that much only: a cut near
// the start of a long text costs what it keeps, not the whole text.
QStringView upToTheNextCodePoint(QStringView text, qsizetype at)
{
    return text.left(std::min(text.size(), at + 2));
}

// The last grapheme boundary at or before at (0 when there is none past the
// start).
qsizetype boundaryAtOrBefore(QStringView text, qsizetype at)
{
    if (at <= 0)
        return 0;
    if (at >= text.size())
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, upToTheNextCodePoint(text, at));
    finder.setPosition(at);
    if (finder.isAtBoundary())
        return at;
    return std::max<qsizetype>(0, finder.toPreviousBoundary());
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
    // A text of one overlong character (a letter under hundreds of marks)
    // is cut through rather than lost.
    const qsizetype whole = boundaryAtOrBefore(text, i);
    return whole > 0 ? whole : i;
}

qsizetype CharStart(QStringView text, qsizetype end)
{
    if (end <= 0)
        return 0;
    end = std::min(end, text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, upToTheNextCodePoint(text, end));
    finder.setPosition(end);
    const qsizetype start = finder.toPreviousBoundary();
    // The finder never stops inside a surrogate pair; the fallback is for a
    // finder that has no answer.
    if (start >= 0 && start < end)
        return start;
    return end >= 2 && pairAt(text, end - 2) ? end - 2 : end - 1;
}

QString CutChars(const QString& text, qsizetype n)
{
    const qsizetype length = CharsLength(text, n);
    return length == text.size() ? text : text.left(length);
}

QString CutCharsFromEnd(const QString& text, qsizetype n)
{
    if (n <= 0)
        return QString();
    qsizetype i = text.size();
    for (qsizetype taken = 0; taken < n && i > 0; ++taken)
        i -= i >= 2 && pairAt(text, i - 2) ? 2 : 1;
    if (i == 0)
        return text;
    // A start inside a reader's character (a mark after its letter) moves
    // on to that character's end: the kept end never opens with half of one.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(i);
    if (!finder.isAtBoundary()) {
        const qsizetype next = finder.toNextBoundary();
        i = next < 0 ? text.size() : next;
    }
    return text.mid(i);
}

QByteArray CutOutsideChars(const QByteArray& bytes, qsizetype n)
{
    if (n <= 0)
        return QByteArray();
    // n bytes hold at most n characters in either reading.
    if (bytes.size() <= n)
        return bytes;
    QString text;
    if (!Cp1252::readUtf8(bytes, &text))
        return bytes.left(n);
    const qsizetype keep = CharsLength(text, n);
    return keep == text.size() ? bytes : text.left(keep).toUtf8();
}

}  // namespace ZlText
