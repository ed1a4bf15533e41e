#include "connector/tap/TapBlocks.h"

#include "shared/text/Cp1252.h"
#include "shared/text/TapCodec.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/notices/PageDivision.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QCoreApplication>

#include <algorithm>

namespace TapBlocks {

namespace {

constexpr qsizetype kBlockRoom = 248;

void logDetail(const QString& text)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                text);
}

// The splitter works on text; Latin-1 carries every byte as one character,
// so its counts are byte counts.
QString asText(const QByteArray& bytes) { return QString::fromLatin1(bytes); }
QByteArray asBytes(const QString& text) { return text.toLatin1(); }

PageRule packetRule()
{
    PageRule rule;  // blank - , . CR LF tab, 7 for "1of3:", 11 looked at
    rule.KeepWithNext = QChar(SUB);
    return rule;
}

// The escape on the text as written: codes 0 to 20 are the same characters
// before and after the fold, so this is Escape before the line's bytes.
QString escapeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() <= 20) {
            out += QChar(SUB);
            out += QChar(c.unicode() + 64);
        } else {
            out += c;
        }
    }
    return out;
}

// How many UTF-16 units of text, whole characters only, go into at most
// bytes bytes on the line (a letter the fold writes as one byte counts one).
qsizetype unitsForBytes(const QString& text, qint64 bytes)
{
    qsizetype i = 0;
    qint64 used = 0;
    while (i < text.size()) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const qint64 b = LineBytes(text.mid(i, n)).size();
        if (used + b > bytes)
            break;
        used += b;
        i += n;
    }
    return i;
}

// FitToRecipient on the text as written: the same cut, counted in the bytes
// the line will carry, and the same escape, but no letter folded yet, so the
// break text can still be found as the operator wrote it.
QString fitText(const QString& text, qint64 maxchars, bool networkOrder)
{
    if (maxchars < 0)
        return escapeText(text);
    if (!networkOrder)
        return escapeText(text.left(unitsForBytes(text, maxchars)));
    const QString escaped = escapeText(text);
    qsizetype n = unitsForBytes(escaped, maxchars);
    // As SafeCut: a cut never ends on the SUB that leads a pair.
    if (n > 0 && n < escaped.size() && escaped.at(n - 1) == QChar(SUB))
        --n;
    return escaped.left(n);
}

}  // namespace

QByteArray DefaultChecksumDigits() { return TapCodec::DefaultChecksumDigits(); }

QByteArray Checksum(const QByteArray& block, const QByteArray& digits) { return TapCodec::Checksum(block, digits); }

QByteArray BuildBlock(const QByteArray& pagerId, const QByteArray& text, bool first, bool last,
                      const QByteArray& digits)
{
    QByteArray block;
    block += STX;
    if (first) {
        block += pagerId;
        block += CR;
    }
    block += text;
    if (last) {
        block += CR;
        block += ETX;
    } else {
        block += US;
    }
    block += Checksum(block, digits);
    block += CR;
    return block;
}

QByteArray Escape(const QByteArray& text) { return TapCodec::Escape(text); }

qsizetype SafeCut(const QByteArray& text, qsizetype length)
{
    if (length <= 0)
        return 0;
    if (length >= text.size())
        return text.size();
    // The pager would show the SUB alone and the escaped character as text.
    if (text.at(length - 1) == SUB)
        return length - 1;
    return length;
}

QByteArray FitToRecipient(const QByteArray& text, qint64 maxchars, bool networkOrder)
{
    auto cut = [maxchars](const QByteArray& t) {
        return maxchars < 0 ? t : t.left(SafeCut(t, qsizetype(std::min<qint64>(maxchars, t.size()))));
    };
    if (networkOrder)
        return cut(Escape(text));
    // Before the escape no SUB leads a pair of ours; a plain cut is exact.
    return Escape(maxchars < 0 ? text : text.left(qsizetype(std::min<qint64>(maxchars, text.size()))));
}

QList<QByteArray> DividePackets(const QByteArray& text, qint64 carrierMaxchars, const QByteArray& breakText)
{
    const QStringList pages = PageDivision::DividePages(asText(text), carrierMaxchars, packetRule(), asText(breakText));
    QList<QByteArray> packets;
    for (const QString& page : pages)
        packets << asBytes(page);
    return packets;
}

QList<QByteArray> CutBlocks(const QByteArray& packet, qsizetype pinLength)
{
    const qsizetype room = std::max<qsizetype>(1, kBlockRoom - pinLength);
    QList<QByteArray> blocks;
    QByteArray rest = packet;
    while (rest.size() > room) {
        qsizetype n = SafeCut(rest, room);
        if (n <= 0)
            n = room;  // a block of one byte cannot keep a pair together
        blocks << rest.left(n);
        rest.remove(0, n);
    }
    blocks << rest;
    if (blocks.size() > 1)
        logDetail(QStringLiteral("Message broken into ") + QString::number(blocks.size()) + QStringLiteral(" blocks"));
    else
        logDetail(QStringLiteral("Message contained in single block"));
    return blocks;
}

QByteArray LineBytes(const QString& text)
{
    // TAP is 7-bit: a terminal takes 7 data bits and parity, and sums what
    // it got. An upper-half byte would reach it as another character under
    // a checksum it can never match, so the text goes as its plain
    // look-alike, and what goes on the line is what the checksum sums.
    return Cp1252::fromUnicode(mdlZLCommon::FoldToAscii(text));
}

TapPages PreparePages(const QString& text, qint64 recipientMaxchars, qint64 carrierMaxchars,
                      const QString& breakText, bool networkOrder)
{
    TapPages pages;
    const QString fitted = fitText(text, recipientMaxchars, networkOrder);
    pages.Prepared = LineBytes(fitted);
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    if (breakText.isEmpty() || !fitted.contains(breakText)) {
        pages.PacketList = DividePackets(pages.Prepared, carrierMaxchars, QByteArray());
        return pages;
    }
    // The break text is found as the operator wrote it, before the fold: a
    // "§" folded first would be an "S", and would cut the page at every S of
    // its words. Each packet is folded once it is cut; packets cut at a break
    // text have no length limit, so the counts do not change.
    for (const QString& packet : PageDivision::DividePages(fitted, carrierMaxchars, packetRule(), breakText))
        pages.PacketList << LineBytes(packet);
    return pages;
}

}  // namespace TapBlocks
