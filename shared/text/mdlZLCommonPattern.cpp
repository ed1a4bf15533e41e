#include "shared/text/mdlZLCommonPattern.h"

#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonText.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>
#include <vector>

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

namespace {

// A text as the pattern rules' characters: where each begins, in UTF-16
// units. A text of nothing below U+0300 but plain units (Latin-1, most
// pattern texts) is one unit a character and needs no boundary search.
class Chars {
public:
    explicit Chars(QStringView text) : text_(text)
    {
        if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; }))
            return;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        bounds_.push_back(0);
        for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
            const qsizetype from = bounds_.back();
            // CR LF is one character to a reader, two to the rules.
            if (at - from == 2 && text.at(from) == QLatin1Char('\r') && text.at(from + 1) == QLatin1Char('\n'))
                bounds_.push_back(from + 1);
            bounds_.push_back(at);
        }
        if (bounds_.back() != text.size())
            bounds_.push_back(text.size());
    }
    qsizetype size() const { return bounds_.empty() ? text_.size() : qsizetype(bounds_.size()) - 1; }
    // Where character i begins (i from 0 to size(); size() is the end).
    qsizetype unit(qsizetype i) const { return bounds_.empty() ? i : bounds_[size_t(i)]; }
    QStringView at(qsizetype i) const { return text_.sliced(unit(i), unit(i + 1) - unit(i)); }
    // n characters from character i, fewer where the text ends.
    QStringView mid(qsizetype i, qsizetype n) const
    {
        const qsizetype last = std::min(size(), i + n);
        return text_.sliced(unit(i), unit(last) - unit(i));
    }
    // The character that begins at a unit position, -1 when none does.
    qsizetype charAt(qsizetype unitPos) const
    {
        if (bounds_.empty())
            return unitPos;
        const auto it = std::lower_bound(bounds_.begin(), bounds_.end(), unitPos);
        return it != bounds_.end() && *it == unitPos ? qsizetype(it - bounds_.begin()) : -1;
    }
    // The first character equal to c at or after character from, -1 when none.
    qsizetype indexOf(QStringView c, qsizetype from = 0) const
    {
        for (qsizetype i = from; i < size(); ++i)
            if (at(i) == c)
                return i;
        return -1;
    }

private:
    QStringView text_;
    std::vector<qsizetype> bounds_;  // empty: one unit a character
};

// A symbol is its first character; an empty one matches nothing.
QString symbolChar(const QString& symbol)
{
    if (symbol.isEmpty())
        return QString();
    return Chars(symbol).at(0).toString();
}

// A match: its first character (0-based) and its length in characters.
struct Found {
    qsizetype at = -1;
    qsizetype length = 0;
    bool found() const { return at >= 0; }
};

// FindText over the target's characters from `from` on.
Found findText(const Chars& pattern, const Chars& target, qsizetype from, const QString& wild)
{
    const qsizetype n = target.size() - from;
    const qsizetype m = pattern.size();
    if (n <= 0)
        return {};
    if (m == 0)
        return {from, 0};
    if (m > n)
        return {};
    bool hasSingle = false;
    for (qsizetype k = 0; k < m && !wild.isEmpty() && !hasSingle; ++k)
        hasSingle = pattern.at(k) == wild;
    const auto fits = [&](qsizetype cand) {
        for (qsizetype k = 0; k < m; ++k) {
            const QStringView p = pattern.at(k);
            if ((!hasSingle || p != wild) && target.at(cand + k) != p)
                return false;
        }
        return true;
    };
    if (!hasSingle) {
        // A plain text: its first occurrence that begins and ends where
        // characters of the target do.
        const QStringView whole = pattern.mid(0, m);
        const QStringView text = target.mid(0, target.size());
        for (qsizetype u = text.indexOf(whole, target.unit(from)); u >= 0; u = text.indexOf(whole, u + 1)) {
            const qsizetype cand = target.charAt(u);
            if (cand >= 0 && cand + m <= target.size() && fits(cand))
                return {cand, m};
        }
        return {};
    }
    const bool wildFirst = pattern.at(0) == wild;
    for (qsizetype start = from; start < target.size();) {
        const qsizetype cand = wildFirst ? start : target.indexOf(pattern.at(0), start);
        if (cand < 0 || cand + m > target.size())
            return {};  // no later candidate can hold the whole pattern either
        if (fits(cand))
            return {cand, m};
        start = cand + 1;
    }
    return {};
}

// FindPattern over the target's characters from `from` on.
Found findPattern(QString& pattern, const Chars& target, qsizetype from, const PatternSymbols& symbols)
{
    TrimWildcards(pattern, symbols.trim);
    const Chars p(pattern);
    const QString multiple = symbolChar(symbols.multiple);
    const qsizetype inner = multiple.isEmpty() ? -1 : p.indexOf(multiple);
    if (inner < 0)
        return findText(p, target, from, symbolChar(symbols.single));
    QString head = p.mid(0, inner).toString();
    QString tail = p.mid(inner + 1, p.size()).toString();
    const Found h = findPattern(head, target, from, symbols);
    if (!h.found())
        return {};
    // The character right after the head belongs to the wildcard.
    const qsizetype tailFrom = h.at + h.length + 1;
    if (tailFrom > target.size())
        return {};
    const Found t = findPattern(tail, target, tailFrom, symbols);
    if (!t.found())
        return {};
    return {h.at, t.at + t.length - h.at};
}

// Whether the units [u, u + length) of a text are whole characters of it.
bool wholeAt(const Chars& text, qsizetype u, qsizetype length)
{
    return text.charAt(u) >= 0 && text.charAt(u + length) >= 0;
}

// Every occurrence of `what` in value that is whole characters replaced.
void replaceWhole(QString& value, const QString& what, const QString& by)
{
    if (what.isEmpty())
        return;
    QString out;
    const Chars chars(value);
    qsizetype copied = 0;
    for (qsizetype u = value.indexOf(what); u >= 0; u = value.indexOf(what, u)) {
        if (!wholeAt(chars, u, what.size())) {
            ++u;
            continue;
        }
        out += QStringView(value).sliced(copied, u - copied);
        out += by;
        u += what.size();
        copied = u;
    }
    out += QStringView(value).sliced(copied);
    value = out;
}

}  // namespace

qsizetype PatternCharCount(QStringView text) { return Chars(text).size(); }

qsizetype PatternCharsLength(QStringView text, qsizetype n)
{
    if (n <= 0)
        return 0;
    const Chars chars(text);
    return chars.unit(std::min(n, chars.size()));
}

QString DecodeAscii(QString& text, const QString& delimiter)
{
    if (delimiter.isEmpty())
        return text;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(delimiter, from);
        if (at < 0)
            break;
        // Three characters, whole: a letter with its marks is one of them.
        // They end within a few units unless one carries many marks.
        const QStringView after = QStringView(text).sliced(at + delimiter.size());
        Chars chars(after.left(64));
        if (chars.size() < 4 && after.size() > 64)
            chars = Chars(after);
        if (chars.size() < 3)
            break;
        const QStringView three = chars.mid(0, 3);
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
        text.replace(at, delimiter.size() + three.size(), QString(Cp1252::charOf(static_cast<unsigned char>(code))));
        from = at + 1;
    }
    return text;
}

QString TrimWildcards(QString& pattern, const QString& multiple)
{
    const QString m = symbolChar(multiple);
    if (m.isEmpty())
        return pattern;
    // Whole characters only: a wildcard under a combining mark is no wildcard.
    while (pattern.startsWith(m) && Chars(pattern).at(0) == m)
        pattern.remove(0, m.size());
    while (pattern.endsWith(m)) {
        const Chars chars(pattern);
        if (chars.at(chars.size() - 1) != m)
            break;
        pattern.chop(m.size());
    }
    return pattern;
}

int FindText(const QString& pattern, const QString& target, QString& match, const QString& single)
{
    match.clear();
    const Chars t(target);
    const Chars p(pattern);
    const Found f = findText(p, t, 0, symbolChar(single));
    if (!f.found())
        return 0;
    match = t.mid(f.at, f.length).toString();
    return int(f.at + 1);
}

int FindPattern(QString& pattern, const QString& target, QString& match, const PatternSymbols& symbols)
{
    match.clear();
    const Chars t(target);
    const Found f = findPattern(pattern, t, 0, symbols);
    if (!f.found())
        return 0;
    match = t.mid(f.at, f.length).toString();
    return int(f.at + 1);
}

CutResult CutPiece(const QString& source, QString& startPattern, int startOffset, QString& endPattern, int endOffset,
                   const PatternSymbols& symbols)
{
    // Offsets come from the operator's pattern rules and may lie anywhere in
    // the int range: positions are reckoned in 64 bits, where no sum of two
    // of them overflows, and checked against the source before use. Every
    // position and length here counts characters (1-based positions).
    CutResult r;
    const Chars src(source);
    const Found found = findPattern(startPattern, src, 0, symbols);
    if (!found.found())
        return r;
    qint64 lastMatch = found.length;
    const qint64 size = src.size();
    const qint64 start = qint64(found.at + 1) + (startOffset == -999 ? lastMatch : qint64(startOffset));
    // A start before the text or past its end cuts nothing.
    if (start < 1 || start > size)
        return r;
    const bool toEnd = !symbols.eor.isEmpty() && endPattern == symbols.eor;
    qint64 length = 0;
    qint64 endLength = 1;
    if (toEnd) {
        length = size - start + 1;
    } else {
        // From the character after the start on.
        const Found end = findPattern(endPattern, src, start, symbols);
        if (!end.found())
            return r;
        length = end.at - start + 1;
        lastMatch = end.length;
        endLength = PatternCharCount(endPattern);
    }
    length += endOffset == -999 ? lastMatch : qint64(endOffset);
    if (length < 0 || length > size + start - 1 + endLength)
        return r;
    r.cut = true;
    r.piece = src.mid(start - 1, length).toString();
    const qint64 consumed = (toEnd && endOffset == 0) ? size : start + length + endLength - 1;
    // A count that does not move the reader on would read the same record
    // for ever; one past the int range cannot be told to the caller.
    r.consumed = int(std::clamp<qint64>(consumed, 1, std::numeric_limits<int>::max()));
    r.consumedLength = src.unit(std::min<qint64>(r.consumed, size));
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
    const QString m = symbolChar(symbols.multiple);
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
        // Lengths, ends and matches in whole characters, as the search counts.
        const Chars pc(p);
        const qsizetype n = pc.size();
        const bool starts = !m.isEmpty() && n > 0 && pc.at(0) == m;
        const bool ends = !m.isEmpty() && n > 0 && pc.at(n - 1) == m;
        QString match;
        if (n > 2 && starts && ends) {
            QString inner = pc.mid(1, n - 2).toString();
            if (FindPattern(inner, value, match, symbols) > 0 && !match.isEmpty())
                replaceWhole(value, match, r);
        } else if (n >= 2 && starts) {
            const QStringView suffix = pc.mid(1, n - 1);
            const qsizetype cut = value.size() - suffix.size();
            if (value.endsWith(suffix) && Chars(value).charAt(cut) >= 0)
                value = value.left(cut) + r;
        } else if (n >= 2 && ends) {
            const QStringView prefix = pc.mid(0, n - 1);
            if (value.startsWith(prefix) && Chars(value).charAt(prefix.size()) >= 0)
                value = r + value.mid(prefix.size());
        } else if (n > 2) {
            QString pattern = p;
            if (FindPattern(pattern, value, match, symbols) == 1 && !match.isEmpty())
                replaceWhole(value, match, r);
        }
    }
    return value != before;
}

}  // namespace mdlZLCommon
