/*
 * Checks that Scramble and Unscramble undo each other. Scramble takes each character's
 * Windows-1252 code, reverses its eight bits, writes the result as three decimal digits and puts
 * the last character first. Tables of pairs run both directions, then come all 256 codes,
 * malformed digit texts and characters the code page lacks. The bit and text helpers are checked
 * separately at the end.
 */
#include "shared/text/Cp1252.h"
#include "shared/text/VbValue.h"
#include "shared/text/mdlZLCommonScramble.h"

#include "support/ZlTest.h"

#include <ostream>

// Readable failures: texts print as UTF-8.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

#include <QRegularExpression>

using namespace mdlZLCommon;

class PasswordScramble : public ZlTest {};

TEST_F(PasswordScramble, KnownForms)
{
    struct Case { QString plain; QString scrambled; };
    // "abc": a is 97, 01100001, reversed 10000110, which is 134; b gives 070 and c 198. The last
    // character leads, hence 198070134.
    const Case cases[] = {
        {"abc", "198070134"},
        {"", ""},
        {"a", "134"},
        {QString(QChar(0)), "000"},
        {QString(QChar(0xFF)), "255"},
        {QString(QChar(1)), "128"},
        {QStringLiteral("\u20AC"), "001"},  // euro sign: code 128
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Scramble(c.plain), c.scrambled) << c.plain.toStdString();
        EXPECT_EQ(Unscramble(c.scrambled), c.plain) << c.scrambled.toStdString();
    }
}

TEST_F(PasswordScramble, EveryCodeRoundTripsThreeDigitsEach)
{
    QString all;
    for (int code = 0; code < 256; ++code)
        all.append(Cp1252::charOf(static_cast<unsigned char>(code)));
    const QString s = Scramble(all);
    // 256 characters give 768 digits. The fixed width is what lets Unscramble split the text
    // without separators.
    EXPECT_EQ(s.size(), 3 * all.size());
    EXPECT_TRUE(QRegularExpression("^[0-9]+$").match(s).hasMatch());
    EXPECT_EQ(Unscramble(s), all);
}

TEST_F(PasswordScramble, MalformedTextDecodesWithoutFailing)
{
    struct Case { QString scrambled; QString plain; };
    const Case cases[] = {
        // A short last group is one more character: "1" -> 1 -> bits reversed 128.
        {"1981", QString(Cp1252::charOf(128)) + QChar(Cp1252::charOf(99))},
        // A group above 255 wraps to its low 8 bits: 390 & 255 = 134 -> "a".
        {"390", "a"},
        // A group that starts with no number counts as 0.
        {"xyz", QString(QChar(0))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Unscramble(c.scrambled), c.plain) << c.scrambled.toStdString();
    // Null decodes to empty text, and a VbValue holding text decodes as that text.
    EXPECT_EQ(Unscramble(VbValue::Null()), QString());
    EXPECT_EQ(Unscramble(VbValue(QStringLiteral("198070134"))), QStringLiteral("abc"));
}

TEST_F(PasswordScramble, CharactersOutsideTheCodePageScrambleAsQuestionMarks)
{
    EXPECT_EQ(Unscramble(Scramble(QStringLiteral("p\u4E2Dq"))), QStringLiteral("p?q"));
}

TEST_F(PasswordScramble, BitHelpers)
{
    struct Case { double value; int width; QString bits; };
    const Case cases[] = {
        {99, 8, "01100011"},
        {0, 8, "00000000"},
        {255, 8, "11111111"},
        {256, 8, "00000000"},  // the part above the width is cut off
        {5, 3, "101"},
        {2.5, 4, "0010"},      // rounded half to even first
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tobinary(c.value, c.width), c.bits) << c.value;
        // 256 lost its ninth bit and 2.5 was rounded to 2, so their bits cannot give the value
        // back; those rows skip the way back.
        if (c.value == std::floor(c.value) && c.value < 256) {
            EXPECT_EQ(todecimal(c.bits), c.value);
        }
    }
    EXPECT_EQ(ReverseText("abc"), "cba");
    EXPECT_EQ(ReverseText(""), "");
}
