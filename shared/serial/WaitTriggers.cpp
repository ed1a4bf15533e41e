/*
 * Keeps the expected answers of a line dialogue in lower case and looks for them in the received
 * bytes. Both sides of the comparison pass through LowerLineText, which works byte by byte in
 * Windows-1252 and keeps the length. PrintableLineText stands apart: it turns line bytes into
 * readable text and takes no part in the matching.
 */
#include "shared/serial/WaitTriggers.h"

#include "shared/text/Cp1252.h"
#include "shared/log/ZlError.h"

void WaitTriggerList::SetWaitTrigger(const QByteArray& Trigger)
{
    // The list has 11 places; a twelfth is the caller's fault and goes to
    // its error handling rather than overwriting memory or a neighbour.
    if (WaitTriggerCount >= Slots)
        throw ZlError(9, QStringLiteral("Subscript out of range"), QStringLiteral("SetWaitTrigger"));
    // Folded here because Match folds only the buffer; a trigger kept as "OK" would not be found
    // in "ok".
    WaitTriggers[WaitTriggerCount] = LowerLineText(Trigger);
    ++WaitTriggerCount;
}

qint32 WaitTriggerList::Match(const QByteArray& buffer) const
{
    if (buffer.isEmpty())
        return 0;
    const QByteArray lower = LowerLineText(buffer);
    // The order of the list decides, not the place in the buffer: with the triggers "ok" and
    // "error", the buffer "ERROR OK" gives 1.
    for (qint32 i = 0; i < WaitTriggerCount && i < Slots; ++i)
        if (lower.contains(WaitTriggers[i]))
            return i + 1;
    return 0;
}

QByteArray LowerLineText(const QByteArray& data)
{
    QByteArray out = data;
    for (char& b : out) {
        const auto code = static_cast<unsigned char>(b);
        if (code < 128) {
            if (code >= 'A' && code <= 'Z')
                b = char(code + 32);
            continue;
        }
        // Above 127 the way leads over Unicode: 0xC4 becomes 0xE4, which adding 32 would also
        // give, but 0x8A becomes 0x9A, which it would not.
        const QChar lower = Cp1252::charOf(code).toLower();
        const unsigned char lowered = Cp1252::codeOf(lower);
        // A letter whose small form has no single-byte code stays as it came.
        if (Cp1252::charOf(lowered) == lower)
            b = char(lowered);
    }
    return out;
}

QString PrintableLineText(const QByteArray& data)
{
    QString out;
    out.reserve(data.size());
    for (const char b : data) {
        const auto code = static_cast<unsigned char>(b);
        if (code >= 32) {
            out += Cp1252::charOf(code);
            continue;
        }
        switch (code) {
        case 2: out += QLatin1String("<STX>"); break;
        case 3: out += QLatin1String("<ETX>"); break;
        case 4: out += QLatin1String("<EOT>"); break;
        case 6: out += QLatin1String("<ACK>"); break;
        case 10: out += QLatin1String("<LF>"); break;
        case 13: out += QLatin1String("<CR>"); break;
        case 21: out += QLatin1String("<NAK>"); break;
        case 23: out += QLatin1String("<ETB>"); break;
        case 26: out += QLatin1String("<SUB>"); break;
        case 27: out += QLatin1String("<ESC>"); break;
        case 30: out += QLatin1String("<RS>"); break;
        case 31: out += QLatin1String("<US>"); break;
        // Code 7, for one, comes out as "<7>".
        default: out += QLatin1Char('<') + QString::number(code) + QLatin1Char('>'); break;
        }
    }
    return out;
}
