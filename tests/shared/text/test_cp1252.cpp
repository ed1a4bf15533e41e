/*
 * Checks the conversions between Unicode text and Windows-1252, and how bytes of unknown origin
 * are read. The tests cover single characters, whole files with a byte-order mark, the characters
 * that have no byte, and a peer object that remembers which encoding the other side showed.
 */
#include "shared/text/Cp1252.h"

#include <QList>

#include <gtest/gtest.h>

TEST(Cp1252, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    EXPECT_EQ(Cp1252::fromUnicode(Cp1252::toUnicode(all)), all);
}

TEST(Cp1252, MapsTheHighRangeAndReplacesTheUnmappable)
{
    struct Case { QString text; QByteArray bytes; };
    // Byte 0x81 has no printable character in Windows-1252 but must map to U+0081 and back, or the
    // round trip of all bytes would fail. A character without a byte becomes one "?", even when it
    // takes two UTF-16 units.
    const Case cases[] = {
        {QStringLiteral("\u20AC"), QByteArray("\x80")},
        {QStringLiteral("\u2122"), QByteArray("\x99")},
        {QStringLiteral("\u00E9"), QByteArray("\xE9")},
        {QStringLiteral("\u0081"), QByteArray("\x81")},
        {QStringLiteral("\u4E2D"), QByteArray("?")},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), QByteArray("?")},  // one emoji, one "?"
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cp1252::fromUnicode(c.text), c.bytes) << c.text.toStdString();
}

TEST(Cp1252, OutsideTextIsUtf8WhenValidElseWindows1252)
{
    EXPECT_EQ(Cp1252::decodeOutside(QByteArray("caf\xC3\xA9")), QStringLiteral("caf\u00E9"));
    // A lone E9 opens a UTF-8 sequence that never completes, so the whole text is read as
    // Windows-1252 instead.
    EXPECT_EQ(Cp1252::decodeOutside(QByteArray("caf\xE9")), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(Cp1252::decodeOutside(QByteArray("\x93q\x94")), QStringLiteral("\u201Cq\u201D"));
}

// A whole file by its byte-order mark: UTF-16 or UTF-32 either way round; a
// surrogate without its partner is U+FFFD and the character after it stays.
TEST(Cp1252, AnOutsideFileByItsByteOrderMark)
{
    const QString text = QString::fromUtf8("Stö \xCE\xA9 \xF0\x9F\x94\xA5");
    // The UTF-32 little-endian mark begins with the UTF-16 one, so a decoder has to test for the
    // longer mark first. The explicit size 4 keeps the NUL bytes in the arrays.
    QByteArray le = "\xff\xfe", be = "\xfe\xff", le32("\xff\xfe\0\0", 4), be32("\0\0\xfe\xff", 4);
    for (const QChar c : text) {
        le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    }
    // Here the loop runs over code points, not UTF-16 units, so the last character is written once
    // as 1F525 and not as two surrogates. The top byte is always 0, since code points end at
    // 10FFFF.
    for (const char32_t c : text.toUcs4()) {
        le32.append(char(c & 0xff)).append(char((c >> 8) & 0xff)).append(char(c >> 16)).append('\0');
        be32.append('\0').append(char(c >> 16)).append(char((c >> 8) & 0xff)).append(char(c & 0xff));
    }
    for (const QByteArray& b : {le, be, le32, be32})
        EXPECT_EQ(Cp1252::decodeOutsideFile(b), text) << b.toHex().toStdString();
    // D800 'x', DC00 'y', then D83D DD25 (a whole pair), then half a unit.
    const QByteArray lone("\xff\xfe\x00\xd8x\x00\x00\xdcy\x00\x3d\xd8\x25\xdd!", 15);
    // The 15 bytes are the mark (2), six units (12) and one left over, which also reads as U+FFFD.
    EXPECT_EQ(Cp1252::decodeOutsideFile(lone), QString::fromUtf8("\xEF\xBF\xBDx\xEF\xBF\xBDy\xF0\x9F\x94\xA5\xEF\xBF\xBD"));
    EXPECT_EQ(Cp1252::decodeOutsideFile("caf\xC3\xA9"), QStringLiteral("caf\u00E9"));
}

TEST(Cp1252, AsTheCodePageHoldsIt)
{
    EXPECT_EQ(Cp1252::asCodePage(QString::fromUtf8("Tür \xCE\xA9 \xF0\x9F\x94\xA5 \xE2\x82\xAC")),
              QString::fromUtf8("Tür ? ? \xE2\x82\xAC"));
}

TEST(Cp1252, NamesTheCharactersWithoutAByte)
{
    struct Case { QString text; QString missing; };
    // Each missing character is listed once, in the order found: "łódź" gives "łź" because ó has a
    // byte. A real "?" in the text is not reported, so the result can't be had by looking for "?"
    // in the converted bytes.
    const Case cases[] = {
        {QStringLiteral("Übersee"), QString()},
        {QStringLiteral("Šárka?"), QString()},
        {QStringLiteral("\u0081"), QString()},
        {QStringLiteral("Łukasz"), QStringLiteral("Ł")},
        {QStringLiteral("łódź"), QStringLiteral("łź")},
        {QStringLiteral("İzmir"), QStringLiteral("İ")},
        {QStringLiteral("i\u0307zmir i\u0307"), QStringLiteral("\u0307")},
        {QString::fromUtf8("a\xF0\x9F\x98\x80") + QStringLiteral("b"), QString::fromUtf8("\xF0\x9F\x98\x80")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cp1252::missing(c.text), c.missing) << c.text.toStdString();
}

TEST(Cp1252, APeerIsAnsweredInTheCodePageItWrites)
{
    struct Case { const char* what; QByteArray sent; QString read; QByteArray answered; };
    // ASCII reads the same in both encodings and tells nothing about the peer, so a fresh object
    // answers it in Windows-1252.
    const Case cases[] = {
        {"UTF-8", QStringLiteral("šárka").toUtf8(), QStringLiteral("šárka"), QStringLiteral("šárka").toUtf8()},
        {"Windows-1252", QByteArray("\x9a\xe1rka"), QStringLiteral("šárka"), QByteArray("\x9a\xe1rka")},
        {"ASCII", QByteArray("sarka"), QStringLiteral("sarka"), QByteArray("\x9a\xe1rka")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cp1252::PeerCodePage page;
        EXPECT_EQ(page.decode(c.sent), c.read);
        EXPECT_EQ(page.encode(QStringLiteral("šárka")), c.answered);
    }
    // Plain ASCII leaves the code page the peer showed before.
    Cp1252::PeerCodePage page;
    page.decode(QStringLiteral("šárka").toUtf8());
    page.decode("QUIT");
    // In Windows-1252 ž would be the single byte 9E; the two UTF-8 bytes show that "QUIT" did not
    // reset the choice.
    EXPECT_EQ(page.encode(QStringLiteral("ž")), QStringLiteral("ž").toUtf8());
}
