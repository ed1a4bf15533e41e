#include "shared/text/mdlZLCommonText.h"

#include "shared/text/Cp1252.h"

namespace {

// Codes 128 to 255, each to its plain look-alike (position = code - 128).
const char kFoldTable[] = "E 'f\".++^%S<O Z  ''\"\".--~Ts>o zY !c# Y|S.Ca< -R_o+23'uP. 1o>///?AAAAAAACEEEEIIIIDNOOOOOXOUUUUYPBaaaaaaaceeeeiiiionooooo/ouuuuypy";
static_assert(sizeof(kFoldTable) == 129, "one entry per code 128 to 255");

// A character's Windows-1252 code; 256 for one the code page cannot hold, so
// that it counts as neither printable nor ASCII.
int ansiCode(QChar c)
{
    const unsigned char code = Cp1252::codeOf(c);
    if (code == 63 && c != u'?')
        return 256;
    return code;
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Only the code page's own upper half has look-alikes; a letter it lacks
// (Greek, Cyrillic, Japanese) stays as written, for the caller's own line
// to hold or mark.
QString foldToAscii(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int code = ansiCode(out.at(i));
        if (code >= 128 && code <= 255)
            out[i] = QLatin1Char(kFoldTable[code - 128]);
    }
    return out;
}

QString normalizeCrLf(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    t.replace(u'\n', u'\r');
    t.replace(QStringLiteral("\r"), QStringLiteral("\r\n"));
    return t;
}

QString unescapeText(const QString& text)
{
    QString t = text;
    qsizetype p = t.indexOf(u'\\');
    while (p >= 0 && p + 3 < t.size()) {
        if (isAsciiDigit(t.at(p + 1)) && isAsciiDigit(t.at(p + 2)) && isAsciiDigit(t.at(p + 3))) {
            const int code = QStringView(t).mid(p + 1, 3).toInt();
            // Above 255 is no character code: the four characters stay as
            // they are rather than failing the whole text.
            if (code <= 255)
                t.replace(p, 4, Cp1252::charOf(static_cast<unsigned char>(code)));
        }
        p = t.indexOf(u'\\', p + 1);
    }
    return t;
}

QString trimWhitespace(const QString& text)
{
    auto ws = [](QChar c) { return c == u'\r' || c == u'\n' || c == u' ' || c == u'\t'; };
    qsizetype b = 0, e = text.size();
    while (b < e && ws(text.at(b))) ++b;
    while (e > b && ws(text.at(e - 1))) --e;
    return text.mid(b, e - b);
}

QString collapseSpaces(const QString& text)
{
    QString t = text;
    while (t.contains(QStringLiteral("  ")))
        t.replace(QStringLiteral("  "), QStringLiteral(" "));
    return t;
}

QString pad2(const QString& text)
{
    if (text.isEmpty()) return QStringLiteral("00");
    if (text.size() == 1) return QStringLiteral("0") + text;
    return text;
}

// Trimmed at the ends: code 32 or less, or 128 or more (127 stays).
bool trimmable(QChar c)
{
    const int code = ansiCode(c);
    return code <= 32 || code >= 128;
}

QString rtrimNonPrintable(const QString& text)
{
    qsizetype e = text.size();
    while (e > 0 && trimmable(text.at(e - 1))) --e;
    return text.left(e);
}

QString ltrimNonPrintable(const QString& text)
{
    qsizetype b = 0;
    while (b < text.size() && trimmable(text.at(b))) ++b;
    return text.mid(b);
}

QString stripQuotes(const QString& text)
{
    QString t = text;
    auto quote = [](QChar c) { return c == u'\'' || c == u'"'; };
    if (!t.isEmpty() && quote(t.front())) t.remove(0, 1);
    if (!t.isEmpty() && quote(t.back())) t.chop(1);
    return t;
}

template <class F>
QString inPlace(QString& text, F f)
{
    text = f(text);
    return text;
}

}  // namespace

namespace mdlZLCommon {

QString FoldToAscii(QString& text) { return inPlace(text, foldToAscii); }
QString FoldToAscii(const QString& text) { return foldToAscii(text); }

QString StripNonPrintable(const QString& text)
{
    QString out;
    out.reserve(text.size());
    int previous = 0;
    for (QChar c : text) {
        const int code = ansiCode(c);
        if (code >= 32 && code <= 126)
            out.append(c);
        else if (previous >= 33 && previous <= 126)
            out.append(u' ');
        previous = code;
    }
    return mdlZLCommon::TrimBlanks(out);
}

QString NormalizeCrLf(QString& text) { return inPlace(text, normalizeCrLf); }
QString NormalizeCrLf(const QString& text) { return normalizeCrLf(text); }

QString BlankChars(const QString& text, const QString& charSet)
{
    if (charSet.isEmpty())
        return text;
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i)
        if (charSet.contains(out.at(i), Qt::CaseSensitive))
            out[i] = u' ';
    return out;
}

QString TextBefore(const QString& text, const QString& delimiter, const QString& defaultText, bool fromEnd)
{
    if (!fromEnd) {
        const qsizetype p = text.indexOf(delimiter, 0, Qt::CaseSensitive);
        return p < 0 ? defaultText : text.left(p);
    }
    if (text.isEmpty())
        return defaultText;
    const qsizetype p = text.lastIndexOf(delimiter, -1, Qt::CaseSensitive);
    // A match at the first position gives the default, not an empty text.
    if (p <= 0)
        return defaultText;
    return text.left(p);
}

QString TextAfter(const QString& text, const QString& delimiter, const QString& defaultText, bool fromEnd)
{
    if (!fromEnd) {
        const qsizetype p = text.indexOf(delimiter, 0, Qt::CaseSensitive);
        if (p < 0 || p == text.size() - 1)
            return defaultText;
        return text.mid(p + delimiter.size());
    }
    if (text.isEmpty())
        return defaultText;
    const qsizetype p = text.lastIndexOf(delimiter, -1, Qt::CaseSensitive);
    if (p < 0)
        return defaultText;
    return text.mid(p + delimiter.size());
}

QString EscapeText(const VbValue& value)
{
    if (value.isNull() || value.isEmpty())
        return QString();
    const QString text = value.toText();
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int code = ansiCode(c);
        if (code >= 32 && code <= 126 && code != 34 && code != 47 && code != 92)
            out.append(c);
        else if (code > 255)
            // No code-page code to write: kept as it is, which reads back
            // unchanged and breaks none of the delimiters the form protects.
            out.append(c);
        else
            out += QStringLiteral("\\%1").arg(code, 3, 10, QLatin1Char('0'));
    }
    return out;
}

QString UnescapeText(QString& text) { return inPlace(text, unescapeText); }
QString UnescapeText(const QString& text) { return unescapeText(text); }

QString TrimBlanks(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

QString TrimWhitespace(QString& text) { return inPlace(text, trimWhitespace); }
QString TrimWhitespace(const QString& text) { return trimWhitespace(text); }

QString CollapseSpaces(QString& text) { return inPlace(text, collapseSpaces); }
QString CollapseSpaces(const QString& text) { return collapseSpaces(text); }

QString TextToHex(const VbValue& value)
{
    const QByteArray bytes = Cp1252::fromUnicode(value.toText());
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString ToPascalString(const QString& text)
{
    if (text.size() > 255)
        throw VbRuntimeError(5, QStringLiteral("ToPascalString"));
    return QString(Cp1252::charOf(static_cast<unsigned char>(text.size()))) + text;
}

QString FromPascalString(const QString& text)
{
    if (text.isEmpty())
        return QString();
    const int n = Cp1252::codeOf(text.at(0));
    return text.mid(1, n);
}

QString Pad2(QString& text) { return inPlace(text, pad2); }
QString Pad2(const QString& text) { return pad2(text); }

QString RTrimNonPrintable(QString& text) { return inPlace(text, rtrimNonPrintable); }
QString RTrimNonPrintable(const QString& text) { return rtrimNonPrintable(text); }
QString LTrimNonPrintable(QString& text) { return inPlace(text, ltrimNonPrintable); }
QString LTrimNonPrintable(const QString& text) { return ltrimNonPrintable(text); }
QString TrimNonPrintable(QString& text) { return inPlace(text, [](const QString& t) { return ltrimNonPrintable(rtrimNonPrintable(t)); }); }
QString TrimNonPrintable(const QString& text) { return ltrimNonPrintable(rtrimNonPrintable(text)); }

QString StripQuotes(QString& text) { return inPlace(text, stripQuotes); }
QString StripQuotes(const QString& text) { return stripQuotes(text); }

QString StrFromAnsiPtr(const char* text)
{
    return text ? Cp1252::toUnicode(QByteArray(text)) : QString();
}

QString DoubleQuotes(const QString& text)
{
    QString t = text;
    t.replace(u'\'', QStringLiteral("''"));
    return t;
}

QStringList SplitInputFields(const QString& text)
{
    QStringList fields;
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool afterComma = false;
    const auto isLineEnd = [](QChar c) { return c == u'\r' || c == u'\n'; };
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (i < n) {
        while (i < n && isBlank(text[i]))
            ++i;
        if (i >= n || isLineEnd(text[i])) {
            // The end of a line with no field on it: the field a comma
            // promised, or nothing for a blank line.
            if (afterComma)
                fields << QString();
            afterComma = false;
            if (i < n && text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            if (i < n)
                ++i;
            continue;
        }
        afterComma = false;
        QString field;
        if (text[i] == u'"') {
            const qsizetype close = text.indexOf(u'"', i + 1);
            const qsizetype end = close < 0 ? n : close;
            field = text.mid(i + 1, end - i - 1);
            i = close < 0 ? n : close + 1;
            while (i < n && text[i] != u',' && !isLineEnd(text[i]))
                ++i;
        } else {
            const qsizetype from = i;
            while (i < n && text[i] != u',' && !isLineEnd(text[i]))
                ++i;
            field = text.mid(from, i - from);
            while (!field.isEmpty() && isBlank(field.back()))
                field.chop(1);
        }
        fields << field;
        if (i < n && text[i] == u',') {
            ++i;
            afterComma = true;
            if (i >= n)
                fields << QString();
        } else if (i < n) {
            if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            ++i;
        }
    }
    return fields;
}

}  // namespace mdlZLCommon
