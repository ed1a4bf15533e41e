#include "shared/text/RecipientKeys.h"

namespace RecipientKeys {

bool KeyCharAllowed(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' ||
           u == u'.' || u == u'_' || u == u'~';
}

bool ReservedEnding(const QString& key)
{
    for (const char* suffix : {"_settings", "_advanced", "_groups", "_email", "_webpage"})
        if (key.endsWith(QLatin1String(suffix)))
            return true;
    return false;
}

int FirstRefused(const QString& key, QString& shown)
{
    shown = key;
    if (key == QLatin1String(".") || key == QLatin1String(".."))
        return 0;
    for (int i = 0; i < key.size(); ++i) {
        if (KeyCharAllowed(key.at(i)))
            continue;
        if (key.at(i) == QLatin1Char('"') || key.at(i) == QLatin1Char('\''))
            shown[i] = QLatin1Char(',');
        return i;
    }
    return -1;
}

QString RefusedCharacter(const QString& key)
{
    QString shown;
    const int i = FirstRefused(key, shown);
    if (i < 0)
        return QString();
    // "." and ".." are refused whole: each of their characters is allowed.
    if (key == QLatin1String(".") || key == QLatin1String(".."))
        return key;
    const bool pair = key.at(i).isHighSurrogate() && i + 1 < key.size() && key.at(i + 1).isLowSurrogate();
    return key.mid(i, pair ? 2 : 1);
}

QString IllegalCharactersText(const QString& key)
{
    return QStringLiteral("Illegal Characters in Recipient Name: \"") + RefusedCharacter(key) + QLatin1Char('"');
}

QString KeyRefusal(const QString& key)
{
    if (!RefusedCharacter(key).isEmpty())
        return IllegalCharactersText(key);
    if (key.isEmpty() || ReservedEnding(key))
        return QStringLiteral("Illegal Recipient Name");
    return QString();
}

QString LookupKey(const QString& key) { return key.toLower(); }

}  // namespace RecipientKeys
