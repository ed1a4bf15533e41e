/*
 * Decides whether a record holds its required texts, decoding each item's escapes before the
 * search, and strips characters outside printable ASCII.
 */
#include "servers/common/RecordText.h"

#include "servers/common/ProfileIni.h"

namespace RecordText {

namespace {
// Tested for empty after decoding, because contains() is true for an empty string.
bool occurs(const QString& text, const QString& item)
{
    const QString decoded = DecodeCharCodes(item);
    return !decoded.isEmpty() && text.contains(decoded);
}
}  // namespace

bool ContainsAny(const QString& text, const QStringList& items)
{
    for (const QString& i : items)
        if (occurs(text, i))
            return true;
    return false;
}

// True for an empty list, where ContainsAny is false; PassesRequired therefore settles that case
// first.
bool ContainsAll(const QString& text, const QStringList& items)
{
    for (const QString& i : items)
        if (!occurs(text, i))
            return false;
    return true;
}

// Other characters are dropped, not replaced, so the text may get shorter.
QString StripNonAsciiText(const QString& text)
{
    QString out;
    for (QChar c : text)
        if ((c.unicode() >= 32 && c.unicode() <= 126) || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r'))
            out += c;
    return out;
}

bool PassesRequired(const QString& text, const QStringList& items, const QString& op)
{
    if (items.isEmpty())
        return true;
    if (op == QLatin1String("OR"))
        return ContainsAny(text, items);
    if (op == QLatin1String("AND"))
        return ContainsAll(text, items);
    return false;
}

}  // namespace RecordText
