#include "shared/text/Cp1252.h"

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
    EXPECT_EQ(Cp1252::decodeOutside(QByteArray("caf\xE9")), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(Cp1252::decodeOutside(QByteArray("\x93q\x94")), QStringLiteral("\u201Cq\u201D"));
}

TEST(Cp1252, NamesTheCharactersWithoutAByte)
{
    struct Case { QString text; QString missing; };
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
    EXPECT_EQ(page.encode(QStringLiteral("ž")), QStringLiteral("ž").toUtf8());
}
