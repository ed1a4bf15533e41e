#include "shared/text/TapCodec.h"

namespace TapCodec {

QByteArray DefaultChecksumDigits() { return QByteArrayLiteral("0123456789:;<=>?"); }

QByteArray Checksum(const QByteArray& block, const QByteArray& digits)
{
    quint32 sum = 0;
    for (const char b : block)
        sum += static_cast<unsigned char>(b);
    sum &= 0xFFF;
    QByteArray out;
    for (const int shift : {8, 4, 0}) {
        const int v = int((sum >> shift) & 0xF);
        out += v < digits.size() ? digits.at(v) : char('0' + v);
    }
    return out;
}

QByteArray Escape(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char b : text) {
        const auto code = static_cast<unsigned char>(b);
        if (code <= 20) {
            out += SUB;
            out += char(code + 64);
        } else {
            out += b;
        }
    }
    return out;
}

QByteArray Unescape(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text.at(i + 1)) : 0;
        if (text.at(i) == SUB && next >= 64 && next <= 84) {
            out += char(next - 64);
            ++i;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

}  // namespace TapCodec
