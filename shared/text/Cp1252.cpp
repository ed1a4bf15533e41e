#include "shared/text/Cp1252.h"

#include "shared/text/UnicodeForms.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// 0x80 to 0x9F; the unassigned bytes keep their C1 code points so that every
// byte survives a round trip.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

namespace Cp1252 {

QChar charOf(unsigned char code)
{
    if (code >= 0x80 && code <= 0x9F)
        return QChar(kHigh[code - 0x80]);
    return QChar(char16_t(code));
}

unsigned char codeOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<unsigned char>(u);
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == u)
            return static_cast<unsigned char>(0x80 + i);
    return 63;
}

QByteArray fromUnicode(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is one character outside the code page: one "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        out.append(static_cast<char>(codeOf(c)));
    }
    return out;
}

QString toUnicode(const QByteArray& bytes)
{
    QString out;
    out.resize(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = charOf(static_cast<unsigned char>(bytes.at(i)));
    return out;
}

QString asCodePage(const QString& text) { return toUnicode(fromUnicode(text)); }

bool readUtf8(const QByteArray& bytes, QString* text)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(bytes);
    if (utf8.hasError())
        return false;
    if (text)
        *text = std::move(decoded);
    return true;
}

QString decodeOutside(const QByteArray& bytes)
{
    QString text;
    return readUtf8(bytes, &text) ? text : toUnicode(bytes);
}

bool isLabel(const QString& label, bool* asciiOnly)
{
    static const char* const kAscii[] = {"ansi_x3.4-1968", "ascii", "us-ascii"};
    static const char* const kOthers[] = {"cp1252",   "cp819",      "csisolatin1", "ibm819",          "iso-8859-1",
                                          "iso-ir-100", "iso8859-1", "iso88591",    "iso_8859-1",      "iso_8859-1:1987",
                                          "l1",       "latin1",     "windows-1252", "x-cp1252"};
    const QString l = label.trimmed().toLower();
    const auto named = [&](const auto& names) {
        return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return l == QLatin1String(n); });
    };
    const bool ascii = named(kAscii);
    if (asciiOnly)
        *asciiOnly = ascii;
    return ascii || named(kOthers);
}

QString decodeOutsideFile(const QByteArray& bytes)
{
    // The mark is the only sign: UTF-16 without one reads as Windows-1252
    // with a NUL after every letter, which the readers drop anyway. A
    // surrogate without its partner is no character: it becomes U+FFFD
    // rather than taking the character after it into another one.
    if (bytes.startsWith(QByteArray("\xff\xfe\x00\x00", 4)) || bytes.startsWith(QByteArray("\x00\x00\xfe\xff", 4)))
        return UnicodeForms::DecodeWide(bytes, QStringLiteral("utf-32"));
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff"))
        return UnicodeForms::DecodeWide(bytes, QStringLiteral("utf-16"));
    return decodeOutside(bytes);
}

QString missing(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const QString one = pair ? text.mid(i, 2) : QString(c);
        if (pair)
            ++i;
        if ((pair || (codeOf(c) == 63 && c != QLatin1Char('?'))) && !out.contains(one))
            out += one;
    }
    return out;
}

QString PeerCodePage::decode(const QByteArray& bytes)
{
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; });
    if (ascii)
        return QString::fromLatin1(bytes);
    QString text;
    utf8_ = readUtf8(bytes, &text);
    return utf8_ ? text : toUnicode(bytes);
}

QByteArray PeerCodePage::encode(const QString& text) const { return utf8_ ? text.toUtf8() : fromUnicode(text); }

}  // namespace Cp1252
