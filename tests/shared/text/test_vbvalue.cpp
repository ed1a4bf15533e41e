/*
 * Checks how a VbValue converts, prints and compares, and how Val reads a number from text. The
 * toC... calls report a failed conversion as an empty optional, while convertTo raises a ZlError
 * with the platform's number, so the two styles are tested apart. Null is followed through each
 * group because it converts, compares and prints differently from an empty value.
 */
#include "shared/text/VbValue.h"

#include "support/ZlTest.h"

#include <cmath>
#include <optional>
#include <ostream>

// googletest finds this printer by argument-dependent lookup, so it stands in the global namespace
// beside QString.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

TEST(VbValueConversions, CLngRoundsHalvesToEven)
{
    struct Case { VbValue v; std::optional<qint32> clng; };
    // nullopt means the value has no Long. Halves go to the even neighbour: 2.5 gives 2 and 3.5
    // gives 4. &HFFFF is read as a signed 16-bit number, hence -1. The range is tested after
    // rounding, so -2147483648.4 still fits, while 2147483648 is one too many.
    const Case cases[] = {
        {VbValue(2.5), 2}, {VbValue(3.5), 4}, {VbValue(-2.5), -2}, {VbValue(-3.5), -4},
        {VbValue(2.4999), 2}, {VbValue(0.5), 0}, {VbValue(1.5), 2},
        {VbValue(qint16(-7)), -7}, {VbValue(true), -1}, {VbValue(false), 0},
        {VbValue(), 0},
        {VbValue::Null(), std::nullopt},
        {VbValue("12"), 12}, {VbValue(" 12 "), 12}, {VbValue("12.5"), 12}, {VbValue("13.5"), 14},
        {VbValue("-4"), -4}, {VbValue("+4"), 4}, {VbValue("1e3"), 1000}, {VbValue("&H10"), 16},
        {VbValue("&HFFFF"), -1}, {VbValue("&O17"), 15}, {VbValue("True"), -1},
        {VbValue("abc"), std::nullopt}, {VbValue(""), std::nullopt}, {VbValue("12abc"), std::nullopt},
        {VbValue("2147483647"), 2147483647}, {VbValue("2147483648"), std::nullopt},
        {VbValue(-2147483648.4), qint32(-2147483647 - 1)}, {VbValue(1e20), std::nullopt},
        {VbValue::Currency(2.5), 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.v.toCLng(), c.clng) << c.v.toText().toStdString() << " type " << c.v.type();
}

TEST(VbValueConversions, CBool)
{
    struct Case { VbValue v; std::optional<bool> b; };
    // Text must be True or False in any case, or a number; "yes" and empty text fail. A number is
    // true when it is not 0, without rounding first, so 0.1 is true although its Long is 0.
    const Case cases[] = {
        {VbValue("true"), true}, {VbValue("TRUE"), true}, {VbValue(" False "), false},
        {VbValue("0"), false}, {VbValue("1"), true}, {VbValue("-1"), true}, {VbValue("0.0"), false},
        {VbValue("yes"), std::nullopt}, {VbValue(""), std::nullopt},
        {VbValue(qint32(0)), false}, {VbValue(qint32(5)), true}, {VbValue(0.1), true},
        {VbValue(), false}, {VbValue::Null(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.v.toCBool(), c.b) << c.v.toText().toStdString();
}

TEST(VbValueConversions, Text)
{
    struct Case { VbValue v; const char* text; };
    // Unlike NumberText, this form keeps the 0 before the point and puts no blank before a
    // positive number. A float prints with its own precision, so 0.1f is "0.1"; Currency keeps
    // four decimals, and a date at midnight leaves out its time.
    const Case cases[] = {
        {VbValue(true), "True"}, {VbValue(false), "False"},
        {VbValue(qint32(-42)), "-42"}, {VbValue(quint8(255)), "255"},
        {VbValue(2.5), "2.5"}, {VbValue(0.1), "0.1"}, {VbValue(1.0 / 3.0), "0.333333333333333"},
        {VbValue(1e15), "1E+15"}, {VbValue(123456789012345.0), "123456789012345"},
        {VbValue(float(0.1f)), "0.1"}, {VbValue::Currency(1.23456), "1.2346"},
        {VbValue(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))), "2024-03-05 14:07:09"},
        {VbValue(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), "2024-03-05"},
        {VbValue(), ""}, {VbValue::Null(), ""}, {VbValue("x"), "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.v.toText(), QString(c.text)) << "type " << c.v.type();
    // toText gives empty text for Null; toCStr gives no value, which lets a caller tell the two
    // apart.
    EXPECT_FALSE(VbValue::Null().toCStr().has_value());
}

TEST(VbValueConversions, ConvertToRaisesThePlatformErrors)
{
    struct Case { VbValue v; int type; int error; };
    // 13 is a type mismatch, 6 an overflow, 94 an invalid use of Null. "70000" is a readable
    // number but above Integer's 32767, so it fails with 6, not 13.
    const Case cases[] = {
        {VbValue("abc"), VbValue::vbLong, 13},
        {VbValue("70000"), VbValue::vbInteger, 6},
        {VbValue(qint32(256)), VbValue::vbByte, 6},
        {VbValue::Null(), VbValue::vbString, 94},
        {VbValue::Null(), VbValue::vbLong, 94},
        {VbValue("maybe"), VbValue::vbBoolean, 13},
        {VbValue("not a date"), VbValue::vbDate, 13},
        // NaN passes no range: every narrowing conversion overflows.
        {VbValue(std::nan("")), VbValue::vbLong, 6},
        {VbValue(std::nan("")), VbValue::vbInteger, 6},
        {VbValue(std::nan("")), VbValue::vbByte, 6},
        {VbValue(std::nan("")), VbValue::vbCurrency, 6},
        {VbValue(std::nan("")), VbValue::vbDate, 6},
    };
    for (const auto& c : cases) {
        try {
            c.v.convertTo(c.type);
            // ADD_FAILURE records the miss and lets the loop go on to the remaining rows.
            ADD_FAILURE() << "no error converting " << c.v.toText().toStdString() << " to " << c.type;
        } catch (const ZlError& e) {
            EXPECT_EQ(e.number, c.error) << c.v.toText().toStdString();
        }
    }
    EXPECT_EQ(VbValue("42").convertTo(VbValue::vbLong).type(), VbValue::vbLong);
    EXPECT_EQ(*VbValue("42").convertTo(VbValue::vbInteger).toCLng(), 42);
    EXPECT_TRUE(VbValue(qint32(1)).convertTo(VbValue::vbString).sameAs(VbValue("1")));
    EXPECT_EQ(VbValue("2024-03-05 14:07:09").convertTo(VbValue::vbDate).toCDate(),
              QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    // A Variant can hold Null, so this target raises no error 94.
    EXPECT_TRUE(VbValue::Null().convertTo(VbValue::vbVariant).isNull());
}

TEST(VbValueConversions, DateSerials)
{
    struct Case { double serial; QDateTime dt; };
    // Serial 0 is 30 December 1899. The whole part counts days and the fraction runs forward from
    // midnight even below zero: -1.25 is day -1, 29 December, plus a quarter day, 06:00, not 30
    // hours before day 0.
    const Case cases[] = {
        {0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {1.5, QDateTime(QDate(1899, 12, 31), QTime(12, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {45356.25, QDateTime(QDate(2024, 3, 5), QTime(6, 0))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VbValue::serialToDate(c.serial), c.dt) << c.serial;
        EXPECT_DOUBLE_EQ(VbValue::dateToSerial(c.dt), c.serial);
    }
}

TEST(VbValueComparison, PlatformRules)
{
    struct Case { VbValue a; VbValue b; std::optional<int> cmp; };
    // nullopt is the answer as soon as one side is Null. Texts compare character by character, so
    // "2" is above "10"; zero-padded texts such as "000005" sort like their numbers. An empty
    // value equals both 0 and empty text.
    const Case cases[] = {
        {VbValue(qint32(2)), VbValue(10.0), -1},
        {VbValue("2"), VbValue("10"), 1},            // texts by character codes
        {VbValue("000005"), VbValue("000010"), -1},
        {VbValue("a"), VbValue("B"), 1},             // case matters
        {VbValue(qint32(999)), VbValue("1"), -1},    // a number is below any text
        {VbValue("1"), VbValue(qint32(1)), 1},
        {VbValue(), VbValue(qint32(0)), 0},
        {VbValue(), VbValue(""), 0},
        {VbValue(), VbValue("a"), -1},
        {VbValue(true), VbValue(qint32(-1)), 0},
        {VbValue::Null(), VbValue::Null(), std::nullopt},
        {VbValue::Null(), VbValue(qint32(1)), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VbCompare(c.a, c.b), c.cmp) << c.a.toText().toStdString() << " vs " << c.b.toText().toStdString();
    // VbEquals turns the undecided comparison into false, so Null does not even equal itself.
    EXPECT_FALSE(VbEquals(VbValue::Null(), VbValue::Null()));
    EXPECT_TRUE(VbEquals(VbValue(qint16(3)), VbValue(3.0)));
}

TEST(VbValueVal, ReadsTheNumberATextStartsWith)
{
    struct Case { const char* text; double value; };
    // Blanks, tabs and line feeds are skipped, so "1\t2\n3" is 123, but a carriage return ends the
    // number. D works as an exponent letter, and an exponent without digits is left out: "1e" is
    // 1. Text with no number gives 0, where toCLng reports failure.
    const Case cases[] = {
        {"10", 10}, {"  12 34 ", 1234}, {"1\t2\n3", 123}, {"9x", 9}, {"x", 0}, {"", 0},
        {"-3.5", -3.5}, {"+7", 7}, {".5", 0.5}, {"1.2.3", 1.2}, {"1e3", 1000}, {"1E+2x", 100},
        {"2D2", 200}, {"1e", 1}, {"--5", 0}, {"&HFF", 255}, {"&HFFFF", -1}, {"&H10000", 65536},
        {"&HFFFFFFFF", -1}, {"&O17", 15}, {"&o17x", 15}, {"&Z1", 0}, {"5\r6", 5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Val(QString::fromLatin1(c.text)), c.value) << c.text;
    // Beyond the double range: clamped, never an error.
    EXPECT_GT(Val("1e999"), 1e308);
    EXPECT_LT(Val("-1e999"), -1e308);
}
