// The reports' number texts: the sign blank, no 0 before the point, 15
// significant digits and the exponent form at both ends; the two-decimal
// text's rounding of halves that binary fractions hold a hair off.
#include "shared/text/mdlZLCommonNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace mdlZLCommon;

TEST(NumberTexts, SignPointDigitsAndExponent)
{
    struct Case { double v; const char* number; const char* trimmed; };
    const Case cases[] = {
        {0, " 0", "0"},
        {5, " 5", "5"},
        {-5, "-5", "-5"},
        {0.5, " .5", ".5"},
        {-0.25, "-.25", "-.25"},
        {93784, " 93784", "93784"},
        {2.5, " 2.5", "2.5"},
        {1.0 / 3.0, " .333333333333333", ".333333333333333"},
        {123456789012345.0, " 123456789012345", "123456789012345"},
        {1e15, " 1E+15", "1E+15"},
        {1.5e20, " 1.5E+20", "1.5E+20"},
        {0.0001, " .0001", ".0001"},
        {0.00001, " 1E-05", "1E-05"},
        {-2147483648.0, "-2147483648", "-2147483648"},
        {std::nan(""), " 0", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberText(c.v), QString(c.number)) << c.v;
        EXPECT_EQ(TrimmedNumberText(c.v), QString(c.trimmed)) << c.v;
    }
}

TEST(NumberTexts, TwoDecimals)
{
    struct Case { double v; const char* text; };
    const Case cases[] = {
        {0, "0.00"}, {5, "5.00"}, {-2.5, "-2.50"}, {0.125, "0.13"}, {1.005, "1.01"},
        {2.675, "2.68"}, {-0.125, "-0.13"}, {-0.001, "0.00"}, {7.6923076923, "7.69"}, {100, "100.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TwoDecimalText(c.v), QString(c.text)) << c.v;
}
