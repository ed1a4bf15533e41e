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
    PageRule rule;  // blank - , . CR LF tab, 7 for "1of3:", 11 looked at
    rule.KeepWithNext = QChar(SUB);
    const QStringList pages = PageDivision::DividePages(asText(text), carrierMaxchars, rule, asText(breakText));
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
    pages.Prepared = FitToRecipient(LineBytes(text), recipientMaxchars, networkOrder);
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    pages.PacketList = DividePackets(pages.Prepared, carrierMaxchars, LineBytes(breakText));
    return pages;
}

}  // namespace TapBlocks
