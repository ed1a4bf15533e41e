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
