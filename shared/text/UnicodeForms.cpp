#include "shared/text/UnicodeForms.h"

#include <QChar>
#include <QList>
#include <QSet>

#include <optional>
#include <tuple>

namespace UnicodeForms {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

enum class Order { Unknown, Little, Big };

// The characters of one reading; a unit that is no whole character is
// U+FFFD already.
QList<char32_t> readUtf16(const QByteArray& bytes, qsizetype from, bool little)
{
    QList<char32_t> out;
    out.reserve((bytes.size() - from) / 2 + 1);
    const auto unit = [&](qsizetype i) {
        const auto a = static_cast<unsigned char>(bytes.at(i)), b = static_cast<unsigned char>(bytes.at(i + 1));
        return little ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
    };
    qsizetype i = from;
    for (; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unit(i);
        if (QChar::isHighSurrogate(u) && i + 3 < bytes.size() && QChar::isLowSurrogate(unit(i + 2))) {
            out << QChar::surrogateToUcs4(u, unit(i + 2));
            i += 2;
        } else {
            out << (QChar::isSurrogate(u) ? kReplacement : char32_t(u));
        }
    }
    if (i < bytes.size())
        out << kReplacement;  // half a unit at the end
    return out;
}

QList<char32_t> readUtf32(const QByteArray& bytes, qsizetype from, bool little)
{
    QList<char32_t> out;
    out.reserve((bytes.size() - from) / 4 + 1);
    qsizetype i = from;
    for (; i + 3 < bytes.size(); i += 4) {
        char32_t c = 0;
        for (int k = 0; k < 4; ++k)
            c |= char32_t(static_cast<unsigned char>(bytes.at(i + k))) << (little ? 8 * k : 8 * (3 - k));
        out << (c > 0x10FFFF || QChar::isSurrogate(c) ? kReplacement : c);
    }
    if (i < bytes.size())
        out << kReplacement;
    return out;
}

// What a reading would show that is no text: replacements, code points no
// writer means as text (unassigned, private, non-characters, controls other
// than the line ends and tab).
bool notText(char32_t c)
{
    if (c == kReplacement || (c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF))
        return true;
    if (c == u'\t' || c == u'\r' || c == u'\n')
        return false;
    switch (QChar::category(c)) {
    case QChar::Other_NotAssigned:
    case QChar::Other_PrivateUse:
    case QChar::Other_Control:
        return true;
    default:
        return false;
    }
}

// How far a reading is from text, smaller being nearer: what is no text,
// then how many 256-character blocks the text draws on (a script's letters
// share their high byte, which the other order scatters: "Hi" read the wrong
// way is two ideographs from two blocks), then its highest code point.
std::tuple<qsizetype, qsizetype, char32_t> distance(const QList<char32_t>& reading)
{
    qsizetype bad = 0;
    QSet<char32_t> blocks;
    char32_t highest = 0;
    for (const char32_t c : reading) {
        if (notText(c))
            ++bad;
        blocks.insert(c >> 8);
        highest = qMax(highest, c);
    }
    return {bad, blocks.size(), highest};
}

// The order of UTF-16 bytes without a mark, told by their zero bytes: the
// half of the pairs that is mostly zero holds the high bytes, as ASCII and
// Latin-1 text (the common case, and a log or alert mostly is) makes it.
// Where neither half is mostly zero (a text of one script), nullopt: the
// bytes say nothing so simple, and the readings are weighed instead. A
// few characters no writer means as text (a private-use one, U+FFFE) never
// outweigh the zeros: read the wrong way round, a Latin text is a run of
// ideographs that all count as text.
std::optional<bool> littleByZeroHalves(const QByteArray& bytes)
{
    const qsizetype pairs = bytes.size() / 2;
    qsizetype zeroFirst = 0, zeroSecond = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        zeroFirst += bytes.at(i) == '\0';
        zeroSecond += bytes.at(i + 1) == '\0';
    }
    if (zeroSecond * 2 > pairs && zeroSecond > zeroFirst)
        return true;
    if (zeroFirst * 2 > pairs && zeroFirst > zeroSecond)
        return false;
    return std::nullopt;
}

QString toText(const QList<char32_t>& reading)
{
    QString out;
    out.reserve(reading.size());
    for (const char32_t c : reading)
        out += QChar::fromUcs4(c);
    return out;
}

Order markOf(const QByteArray& b, bool wide32)
{
    if (wide32) {
        if (b.startsWith(QByteArray("\xff\xfe\x00\x00", 4)))
            return Order::Little;
        if (b.startsWith(QByteArray("\x00\x00\xfe\xff", 4)))
            return Order::Big;
        return Order::Unknown;
    }
    if (b.startsWith("\xff\xfe"))
        return Order::Little;
    if (b.startsWith("\xfe\xff"))
        return Order::Big;
    return Order::Unknown;
}

}  // namespace

bool IsWideCharset(const QString& charset)
{
    const QString cs = charset.trimmed().toLower();
    for (const char* name : {"utf-16", "utf-16le", "utf-16be", "utf-32", "utf-32le", "utf-32be"})
        if (cs == QLatin1String(name))
            return true;
    return false;
}

QString DecodeWide(const QByteArray& bytes, const QString& charset)
{
    if (!IsWideCharset(charset))
        return QString();
    const QString cs = charset.trimmed().toLower();
    const bool wide32 = cs.startsWith(QLatin1String("utf-32"));
    const auto read = [&](qsizetype from, bool little) {
        return wide32 ? readUtf32(bytes, from, little) : readUtf16(bytes, from, little);
    };
    Order order = markOf(bytes, wide32);
    if (order != Order::Unknown)
        return toText(read(wide32 ? 4 : 2, order == Order::Little));
    if (cs.endsWith(QLatin1String("le")))
        return toText(read(0, true));
    if (cs.endsWith(QLatin1String("be")))
        return toText(read(0, false));
    if (!wide32)
        if (const std::optional<bool> little = littleByZeroHalves(bytes))
            return toText(read(0, *little));
    const QList<char32_t> big = read(0, false), little = read(0, true);
    return toText(distance(little) < distance(big) ? little : big);
}

}  // namespace UnicodeForms
