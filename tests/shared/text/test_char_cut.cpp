#include "shared/text/ZlText.h"

#include "support/ZlTest.h"

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString kFire = QString::fromUtf8("\xf0\x9f\x94\xa5");  // one character, two UTF-16 units
const QString kHigh = kFire.left(1), kLow = kFire.mid(1);
const QString kCombined = QString::fromUtf8("e\xcc\x81");  // e and a combining acute: two characters

TEST(CharCut, CountsCharactersAndNeverSplitsAPair)
{
    struct Case {
        const char* name;
        QString text;
        qsizetype n;
        QString cut;
        qsizetype count;  // CharCount of the text
    };
    const Case cases[] = {
        {"empty", "", 5, "", 0},
        {"fits", "abc", 5, "abc", 3},
        {"at the bound", "abc", 3, "abc", 3},
        {"plain cut", "abcdef", 4, "abcd", 6},
        {"zero", "abc", 0, "", 3},
        {"below zero", "abc", -2, "", 3},
        {"pair across the cut", "ab" + kFire + "cd", 3, "ab" + kFire, 5},
        {"pair just before the cut", "ab" + kFire + "cd", 2, "ab", 5},
        {"pair counts one", kFire + kFire + kFire, 2, kFire + kFire, 3},
        {"all pairs fit", kFire + kFire, 2, kFire + kFire, 2},
        {"one past on pairs", kFire + kFire, 1, kFire, 2},
        {"lone high counts alone", "a" + kHigh + "b", 2, "a" + kHigh, 3},
        {"lone low counts alone", kLow + "ab", 1, kLow, 3},
        {"high before a high", kHigh + kFire, 1, kHigh, 2},
        {"combining marks are characters", kCombined + kCombined, 3, kCombined + "e", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZlText::CutChars(c.text, c.n), c.cut);
        EXPECT_EQ(ZlText::CharsLength(c.text, c.n), c.cut.size());
        EXPECT_EQ(ZlText::CharCount(c.text), c.count);
    }
    // Every cut of a text of pairs and letters ends on a whole character and
    // reads back as UTF-8 unchanged.
    QString mixed;
    for (int i = 0; i < 50; ++i)
        mixed += i % 3 ? QString(kFire) : QStringLiteral("x");
    for (qsizetype n = 0; n <= 51; ++n) {
        const QString cut = ZlText::CutChars(mixed, n);
        EXPECT_EQ(ZlText::CharCount(cut), std::min<qsizetype>(n, 50)) << n;
        EXPECT_EQ(QString::fromUtf8(cut.toUtf8()), cut) << n;
        EXPECT_TRUE(mixed.startsWith(cut));
    }
}

TEST(CharCut, TheStartOfTheCharacterBeforeAPosition)
{
    const QString text = "a" + kFire + "b" + kHigh;
    struct Case {
        qsizetype end, start;
    } cases[] = {{0, 0}, {1, 0}, {3, 1}, {4, 3}, {5, 4}, {99, 4}, {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ZlText::CharStart(text, c.end), c.start) << c.end;
}

}  // namespace
