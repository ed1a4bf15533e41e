#include "shared/text/mdlZLCommonPattern.h"

#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonText.h"

#include <algorithm>
#include <limits>

namespace mdlZLCommon {

void SplitFirstLine(const QString& text, QString& firstLine, QString& rest, const QString& defaultFirst,
                    const QString& defaultRest)
{
    int cr = text.indexOf(QLatin1Char('\r'));
    int lf = text.indexOf(QLatin1Char('\n'));
    int at = cr < 0 ? lf : (lf < 0 ? cr : qMin(cr, lf));
    if (at < 0) {
        // Assigned from copies: the caller may pass one variable twice.
        const QString f = defaultFirst, r = defaultRest;
        firstLine = f;
        rest = r;
        return;
    }
    int width = (text.at(at) == QLatin1Char('\r') && at + 1 < text.size() && text.at(at + 1) == QLatin1Char('\n')) ? 2 : 1;
    const QString f = text.left(at);
    const QString r = text.mid(at + width);
    firstLine = f;
    rest = r;
}

QString StripNulls(const QString& text)
{
    QString out = text;
    out.remove(QChar(0));
    return out;
}

QString DecodeAscii(QString& text, const QString& delimiter)
{
    if (delimiter.isEmpty())
        return text;
    int from = 0;
    for (;;) {
        const int at = text.indexOf(delimiter, from);
        if (at < 0 || text.size() - at - delimiter.size() < 3)
            break;
        const QString three = text.mid(at + delimiter.size(), 3);
        int code = 0;
        for (QChar c : three) {
            if (!c.isDigit() || c.unicode() > 127)
                break;
            code = code * 10 + (c.unicode() - '0');
        }
        if (code > 255) {
            // No character of the code page has this code: left as written.
            from = at + 1;
            continue;
        }
        text.replace(at, delimiter.size() + 3, QString(Cp1252::charOf(static_cast<unsigned char>(code))));
        from = at + 1;
    }
    return text;
}

QString TrimWildcards(QString& pattern, const QString& multiple)
{
    if (multiple.isEmpty())
        return pattern;
    while (pattern.startsWith(multiple))
        pattern.remove(0, multiple.size());
    while (pattern.endsWith(multiple))
        pattern.chop(multiple.size());
    return pattern;
}

int FindText(const QString& pattern, const QString& target, QString& match, const QString& single)
{
    match.clear();
    if (target.isEmpty())
        return 0;
    if (pattern.isEmpty())
        return 1;
    if (pattern.size() > target.size())
        return 0;
    const bool hasSingle = !single.isEmpty() && pattern.contains(single.at(0));
    if (!hasSingle) {
        match = pattern;
        return target.indexOf(pattern) + 1;
    }
    const QChar wild = single.at(0);
    const int n = target.size();
    const int m = pattern.size();
    int start = 0;  // 0-based start index
    while (start < n) {
        int cand = start;
        if (pattern.at(0) != wild) {
            cand = target.indexOf(pattern.at(0), start);
            if (cand < 0)
                return 0;
        }
        if (cand + m > n)
            return 0;  // no later candidate can hold the whole pattern either
        bool fits = true;
        for (int k = 0; k < m; ++k) {
            const QChar p = pattern.at(k);
            if (p != wild && target.at(cand + k) != p) {
                fits = false;
                break;
            }
        }
        if (fits) {
            match = target.mid(cand, m);
            return cand + 1;
        }
        start = cand + 1;
    }
    return 0;
}

int FindPattern(QString& pattern, const QString& target, QString& match, const PatternSymbols& symbols)
{
    match.clear();
    TrimWildcards(pattern, symbols.trim);
    const int inner = symbols.multiple.isEmpty() ? -1 : pattern.indexOf(symbols.multiple);
    if (inner < 0)
        return FindText(pattern, target, match, symbols.single);
    QString head = pattern.left(inner);
    QString tail = pattern.mid(inner + symbols.multiple.size());
    QString headMatch;
    const int headAt = FindPattern(head, target, headMatch, symbols);
    if (headAt == 0)
        return 0;
    // The character right after the head belongs to the wildcard.
    const int tailFrom = headAt - 1 + headMatch.size() + 1;
    if (tailFrom > target.size())
        return 0;
    QString tailMatch;
    const int tailAt = FindPattern(tail, target.mid(tailFrom), tailMatch, symbols);
    if (tailAt == 0)
        return 0;
    const int end = tailFrom + tailAt - 1 + tailMatch.size();
    match = target.mid(headAt - 1, end - (headAt - 1));
    return headAt;
}

CutResult CutPiece(const QString& source, QString& startPattern, int startOffset, QString& endPattern, int endOffset,
                   const PatternSymbols& symbols)
{
    // Offsets come from the operator's pattern rules and may lie anywhere in
    // the int range: positions are reckoned in 64 bits, where no sum of two
    // of them overflows, and checked against the source before use.
    CutResult r;
    QString lastMatch;
    const int found = FindPattern(startPattern, source, lastMatch, symbols);
    if (found == 0)
        return r;
    const qint64 size = source.size();
    const qint64 start = qint64(found) + (startOffset == -999 ? qint64(lastMatch.size()) : qint64(startOffset));
    // A start before the text or past its end cuts nothing.
    if (start < 1 || start > size)
        return r;
    const bool toEnd = !symbols.eor.isEmpty() && endPattern == symbols.eor;
    qint64 length = 0;
    qint64 endLength = 1;
    if (toEnd) {
        length = size - start + 1;
    } else {
        QString endMatch;
        length = FindPattern(endPattern, source.mid(start), endMatch, symbols);
        if (length == 0)
            return r;
        lastMatch = endMatch;
        endLength = endPattern.size();
    }
    length += endOffset == -999 ? qint64(lastMatch.size()) : qint64(endOffset);
    if (length < 0 || length > size + start - 1 + endLength)
        return r;
    r.cut = true;
    r.piece = source.mid(start - 1, length);
    const qint64 consumed = (toEnd && endOffset == 0) ? size : start + length + endLength - 1;
    // A count that does not move the reader on would read the same record
    // for ever; one past the int range cannot be told to the caller.
    r.consumed = int(std::clamp<qint64>(consumed, 1, std::numeric_limits<int>::max()));
    return r;
}

QString ExtractField(FieldRule& rule, const QString& record, const PatternSymbols& symbols)
{
    if (rule.is_static)
        return TrimBlanks(rule.name);
    const CutResult cut = CutPiece(record, rule.start_pattern, rule.start_offset, rule.end_pattern, rule.end_offset, symbols);
    return cut.cut ? TrimBlanks(cut.piece) : QString();
}

bool ApplyLookupRows(const QList<LookupRow>& rows, QString& value, const PatternSymbols& symbols)
{
    const QString m = symbols.multiple;
    const QString before = value;
    for (const LookupRow& row : rows) {
        QString p = row.data_in;
        DecodeAscii(p, symbols.delimiter);
        QString r = StripNulls(row.data_out);
        DecodeAscii(r, symbols.delimiter);
        if (value == p) {
            value = r;
            break;
        }
        if (!m.isEmpty() && p == m + m + m) {
            value = r;
            break;
        }
        const bool starts = !m.isEmpty() && p.startsWith(m);
        const bool ends = !m.isEmpty() && p.endsWith(m);
        QString match;
        if (p.size() > 2 && starts && ends) {
            QString inner = p.mid(1, p.size() - 2);
            if (FindPattern(inner, value, match, symbols) > 0 && !match.isEmpty())
                value.replace(match, r);
        } else if (p.size() >= 2 && starts) {
            const QString suffix = p.mid(1);
            if (value.endsWith(suffix))
                value = value.left(value.size() - suffix.size()) + r;
        } else if (p.size() >= 2 && ends) {
            const QString prefix = p.left(p.size() - 1);
            if (value.startsWith(prefix))
                value = r + value.mid(prefix.size());
        } else if (p.size() > 2) {
            QString pattern = p;
            if (FindPattern(pattern, value, match, symbols) == 1 && !match.isEmpty())
                value.replace(match, r);
        }
    }
    return value != before;
}

}  // namespace mdlZLCommon
