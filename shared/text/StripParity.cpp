#include "shared/text/StripParity.h"

#include "shared/text/Cp1252.h"

QString StripParity(QString& text)
{
    for (QChar& c : text) {
        const unsigned char code = Cp1252::codeOf(c);
        // A character that has no single-byte code did not come off a line;
        // it is left as it is rather than turned into "?".
        if (code >= 128 && Cp1252::charOf(code) == c)
            c = Cp1252::charOf(static_cast<unsigned char>(code - 128));
    }
    return text;
}

QString StripParity(const QString& text)
{
    QString copy = text;
    return StripParity(copy);
}
