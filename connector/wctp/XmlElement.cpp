#include "connector/wctp/XmlElement.h"

#include "shared/text/mdlZLCommonText.h"

namespace {

// Only blanks count (TrimBlanks): the reader has turned tabs and line breaks
// into blanks already, and other white space is content.
using mdlZLCommon::TrimBlanks;

bool IsBlank(const QString& text)
{
    return TrimBlanks(text).isEmpty();
}

// A "<" inside a quoted value must not be taken for the start of the end tag,
// so it is swapped with code 0 (and back) inside every quoted run.
void SwapInsideQuotes(QString& text, QChar quote, QChar from, QChar to)
{
    bool inRun = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == quote)
            inRun = !inRun;
        else if (inRun && text.at(i) == from)
            text[i] = to;
    }
}

void SwapQuotedRuns(QString& text, QChar from, QChar to)
{
    SwapInsideQuotes(text, QLatin1Char('\''), from, to);
    SwapInsideQuotes(text, QLatin1Char('"'), from, to);
}

QChar QuoteCharOf(const QString& tagText)
{
    const qsizetype apos = tagText.indexOf(QLatin1Char('\''));
    const qsizetype dq = tagText.indexOf(QLatin1Char('"'));
    return apos >= 0 && (dq < 0 || apos < dq) ? QLatin1Char('\'') : QLatin1Char('"');
}

// Reads the attributes of a tag text; false when a 101st one was met.
bool ReadAttributes(QString tagText, XmlElement& element)
{
    while (tagText.contains(QLatin1Char('='))) {
        const qsizetype eq = tagText.indexOf(QLatin1Char('='));
        if (eq == 0 || eq == tagText.size() - 1) {
            tagText.replace(QLatin1Char('='), QLatin1Char(' '));
            break;
        }
        if (element.AttributeCount == XmlElement::MaxAttributes)
            return false;
        const qint32 slot = ++element.AttributeCount;
        element.AttributeName[slot] = tagText.left(eq);
        tagText = TrimBlanks(tagText.mid(eq + 1));
        const QChar quote = QuoteCharOf(tagText);
        if (!tagText.startsWith(quote))
            continue;
        // An empty quoted value stays in place and starts the next name.
        const qsizetype close = tagText.indexOf(quote, 1);
        if (close > 1) {
            element.AttributeValue[slot] = tagText.mid(1, close - 1);
            tagText = TrimBlanks(tagText.mid(close + 1));
        }
    }
    return true;
}

// The content reaches up to the first end tag bearing the element's name.
QString ContentOf(QString rest, const QString& name)
{
    SwapQuotedRuns(rest, QLatin1Char('<'), QChar(0));
    const qsizetype end = rest.indexOf(QLatin1Char('/') + name);
    if (end >= 0) {
        rest.truncate(end);
        const qsizetype lt = rest.lastIndexOf(QLatin1Char('<'));
        if (lt >= 0)
            rest.truncate(lt);
    }
    SwapQuotedRuns(rest, QChar(0), QLatin1Char('<'));
    return rest;
}

} // namespace

namespace mdlDial {

QString XmlElementToText(const XmlElement& element, bool lineBreak)
{
    QString out = QLatin1Char('<') + element.Name;
    for (qint32 i = 1; i <= element.AttributeCount; ++i)
        out += QLatin1Char(' ') + element.AttributeName[i] + QStringLiteral("=\"") + element.AttributeValue[i] + QLatin1Char('"');
    const bool blank = IsBlank(element.Text);
    if (blank && element.AttributeCount > 0)
        out += QStringLiteral(" /");
    out += QLatin1Char('>');
    if (lineBreak)
        out += QStringLiteral("\r\n");
    if (!blank)
        out += element.Text + QStringLiteral("</") + element.Name + QStringLiteral(">\n");
    return out;
}

QString NormalizeWhitespace(QString& text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    mdlZLCommon::CollapseSpaces(text);
    return text;
}

QString StripXmlComments(QString& text)
{
    // Each "<!" up to the first ">" at least one character past it becomes
    // one blank, left to right in one pass: a reply of many comments costs
    // time in proportion to its length. An unclosed "<!" and all after it
    // stay as they came.
    const QString open = QStringLiteral("<!");
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype lt = text.indexOf(open, from);
        const qsizetype gt = lt < 0 ? -1 : text.indexOf(QLatin1Char('>'), lt + open.size() + 1);
        if (gt < 0)
            break;
        out += QStringView(text).mid(from, lt - from);
        out += QLatin1Char(' ');
        from = gt + 1;
    }
    if (from == 0)
        return text;
    out += QStringView(text).mid(from);
    text = out;
    return text;
}

qint32 WildcardMatchChars(const QString& pattern, const QString& text, QString& matched)
{
    matched = pattern;
    if (text.isEmpty())
        return 0;
    if (pattern.isEmpty())
        return 1;
    if (pattern.size() > text.size())
        return 0;
    if (!pattern.contains(QLatin1Char('?')))
        return qint32(text.indexOf(pattern) + 1);
    for (qsizetype at = 0; at + pattern.size() <= text.size(); ++at) {
        bool all = true;
        for (qsizetype i = 0; all && i < pattern.size(); ++i)
            all = pattern.at(i) == QLatin1Char('?') || pattern.at(i) == text.at(at + i);
        if (all) {
            matched = text.mid(at, pattern.size());
            return qint32(at + 1);
        }
    }
    return 0;
}

qint32 WildcardMatch(QString& pattern, const QString& text, QString& matched)
{
    while (pattern.startsWith(QLatin1Char('*')))
        pattern.remove(0, 1);
    while (pattern.endsWith(QLatin1Char('*')))
        pattern.chop(1);
    const qsizetype star = pattern.indexOf(QLatin1Char('*'));
    if (star < 0)
        return WildcardMatchChars(pattern, text, matched);
    QString prefixMatched;
    const qint32 at = WildcardMatchChars(pattern.left(star), text, prefixMatched);
    if (at == 0)
        return 0;
    // The "*" takes at least one character: the rest is matched one
    // character past the end of the prefix's match.
    const qsizetype restFrom = (at - 1) + prefixMatched.size() + 1;
    QString rest = pattern.mid(star + 1);
    QString restMatched;
    const qint32 restAt = WildcardMatch(rest, text.mid(restFrom), restMatched);
    if (restAt == 0)
        return 0;
    const qsizetype end = restFrom + (restAt - 1) + restMatched.size();
    matched = text.mid(at - 1, end - (at - 1));
    return at;
}

XmlElement ParseXml(QString& text)
{
    XmlElement element;
    NormalizeWhitespace(text);
    StripXmlComments(text);
    const qsizetype lt = text.indexOf(QLatin1Char('<'));
    if (lt < 0 || lt == text.size() - 1)
        return element;
    const qsizetype gt = text.indexOf(QLatin1Char('>'), lt + 1);
    if (gt < 0)
        return element;
    const QString tagText = TrimBlanks(text.mid(lt + 1, gt - lt - 1));
    const qsizetype blank = tagText.indexOf(QLatin1Char(' '));
    element.Name = blank < 0 ? tagText : tagText.left(blank);
    const QString attributes = blank < 0 ? tagText : TrimBlanks(tagText.mid(blank + 1));
    if (!ReadAttributes(attributes, element))
        return element;
    if (gt >= text.size() - 2)
        return element;
    // One character after the ">" is always dropped; WCTP replies are
    // prepared so that it is a blank.
    text = ContentOf(text.mid(gt + 2), element.Name);
    element.Text = text;
    return element;
}

} // namespace mdlDial
