/*
 * Turns text into Base64 and back by way of its Windows-1252 bytes, in groups of three bytes and
 * four characters. Both directions rest on one alphabet; decoding looks characters up in a reverse
 * table that is built at its first use, so InitBase64Table need not be called before.
 */
#include "shared/text/mdlZLCommonBase64.h"

#include "shared/text/Cp1252.h"

#include <array>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character code to its 6-bit value, with -1 for a character outside the alphabet and 64
// for "=", which the decoder counts as padding.
std::array<qint16, 256>& table()
{
    static std::array<qint16, 256> t = [] {
        std::array<qint16, 256> v;
        v.fill(-1);
        for (int i = 0; i < 64; ++i)
            v[static_cast<unsigned char>(kAlphabet[i])] = qint16(i);
        v['='] = 64;
        return v;
    }();
    return t;
}

}  // namespace

namespace mdlZLCommon {

int ShiftLeft2(int x) { return (x & 63) * 4; }
int ShiftLeft4(int x) { return (x & 15) * 16; }
int ShiftLeft6(int x) { return (x & 3) * 64; }
int ShiftRight2(int x) { return (x / 4) & 63; }
int ShiftRight4(int x) { return (x / 16) & 15; }
int ShiftRight6(int x) { return (x / 64) & 3; }

void InitBase64Table() { (void)table(); }

qint16 Base64TableValue(int code)
{
    return code >= 0 && code < 256 ? table()[code] : qint16(-1);
}

// For "Man" (77, 97, 110) the four indexes are 19, 22, 5 and 46, which gives "TWFu".
QString EncodeBase64Group(int p, int q, int r)
{
    QString out(4, QChar());
    out[0] = QLatin1Char(kAlphabet[ShiftRight2(p)]);
    out[1] = QLatin1Char(kAlphabet[ShiftLeft4(p & 3) | ShiftRight4(q)]);
    out[2] = QLatin1Char(kAlphabet[ShiftLeft2(q & 15) | ShiftRight6(r)]);
    out[3] = QLatin1Char(kAlphabet[r & 63]);
    return out;
}

QString DecodeBase64Group(int a, int b, int c, int d)
{
    // The masks make "=" (64) count as 0 in every byte that stays.
    QString out(3, QChar());
    out[0] = Cp1252::charOf(static_cast<unsigned char>(ShiftLeft2(a) | (ShiftRight4(b) & 3)));
    out[1] = Cp1252::charOf(static_cast<unsigned char>(ShiftLeft4(b & 15) | (ShiftRight2(c) & 15)));
    // d is not masked: a "=" there leaves 64 in a byte that Base64Decode cuts off again.
    out[2] = Cp1252::charOf(static_cast<unsigned char>(ShiftLeft6(c & 3) | d));
    return out;
}

QString Base64Encode(const QString& text)
{
    const QByteArray bytes = Cp1252::fromUnicode(text);
    const qsizetype n = bytes.size();
    auto at = [&](qsizetype i) { return int(static_cast<unsigned char>(bytes.at(i))); };
    QString out;
    out.reserve((n + 2) / 3 * 4);
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3)
        out += EncodeBase64Group(at(i), at(i + 1), at(i + 2));
    // Missing bytes are coded as 0, and the characters made of them alone give way to "=": "M"
    // becomes "TQ==".
    if (n - i == 1)
        out += EncodeBase64Group(at(i), 0, 0).left(2) + QStringLiteral("==");
    else if (n - i == 2)
        out += EncodeBase64Group(at(i), at(i + 1), 0).left(3) + QStringLiteral("=");
    return out;
}

QString Base64Decode(const QString& text)
{
    QString out;
    out.reserve(text.size() / 4 * 3);
    int group[4];
    int filled = 0;
    for (QChar ch : text) {
        const qint16 v = ch.unicode() < 256 ? Base64TableValue(ch.unicode()) : qint16(-1);
        // Characters outside the alphabet are skipped without ending the group; fewer than four
        // left at the end give no output.
        if (v < 0)
            continue;
        group[filled++] = v;
        if (filled < 4)
            continue;
        out += DecodeBase64Group(group[0], group[1], group[2], group[3]);
        // "TQ==" is cut twice, here and below, which leaves "M".
        if (group[3] == 64)
            out.chop(1);
        if (group[2] == 64)
            out.chop(1);
        filled = 0;
    }
    return out;
}

QString EncodeBase64(const QString& text)
{
    return Base64Encode(text);
}

QString DecodeBase64(const QString& text)
{
    QString t = text;
    t.remove(u'\r');
    t.remove(u'\n');
    return Base64Decode(t);
}

}  // namespace mdlZLCommon
