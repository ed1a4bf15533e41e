#include "shared/text/ZlText.h"

#include "shared/text/Cp1252.h"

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
        {"a letter keeps its combining mark", kCombined + kCombined, 3, kCombined, 4},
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

// What a reader sees as one character is several code points: a flag is two
// regional indicators, a family emoji three people and two joiners, a
// letter may carry marks. A cut at the limit falls before such a character
// when it would split it, and only a text that is one overlong character is
// cut through.
TEST(CharCut, NeverSplitsWhatAReaderSeesAsOneCharacter)
{
    const QString flag = QString::fromUtf8("\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa");  // two code points
    const QString family =
        QString::fromUtf8("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7");  // five
    const QString thumb = QString::fromUtf8("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd");  // a thumb and its skin tone
    const QString marked = QString::fromUtf8("e\xcc\x81\xcc\xa3");  // e, acute and dot below: three
    const QString england = QString::fromUtf8(
        "\xf0\x9f\x8f\xb4\xf3\xa0\x81\xa7\xf3\xa0\x81\xa2\xf3\xa0\x81\xa5\xf3\xa0\x81\xae\xf3\xa0\x81\xa7"
        "\xf3\xa0\x81\xbf");  // a black flag and six tags
    struct Case {
        const char* name;
        QString text;
        qsizetype n;
        QString cut;
    };
    const Case cases[] = {
        {"flag across the cut", "ab" + flag + "c", 3, "ab"},
        {"flag at the bound", "ab" + flag + "c", 4, "ab" + flag},
        {"second flag across the cut", flag + flag, 3, flag},
        {"family across the cut", "ab" + family + "c", 5, "ab"},
        {"family at the bound", "ab" + family + "c", 7, "ab" + family},
        {"skin tone across the cut", "ab" + thumb, 3, "ab"},
        {"marks across the cut", "ab" + marked + "c", 4, "ab"},
        {"marks at the bound", "ab" + marked + "c", 5, "ab" + marked},
        {"tag sequence across the cut", "ab" + england, 7, "ab"},
        {"a line end stays whole", "ab\r\nc", 3, "ab"},
        {"joiners between words", "ab\u200dcd", 3, "ab\u200d"},
        {"one overlong character is cut through", marked + "\xcc\x81", 2, marked.left(2)},
        {"an overlong family alone is cut through", family, 2, family.left(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZlText::CutChars(c.text, c.n), c.cut);
        EXPECT_EQ(ZlText::CharsLength(c.text, c.n), c.cut.size());
        EXPECT_LE(ZlText::CharCount(c.cut), c.n);
    }
    // A cut far into a long text costs what it keeps: a boundary is settled
    // by the code point after it, whatever follows.
    const QString longText = QString(160, 'a') + QString(2'000'000, 'b');
    EXPECT_EQ(ZlText::CutChars(longText, 150), QString(150, 'a'));
    EXPECT_EQ(ZlText::CutChars(QString(159, 'a') + flag + longText, 160), QString(159, 'a'));
}

TEST(CharCut, TheStartOfTheCharacterBeforeAPosition)
{
    const QString flag = QString::fromUtf8("\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa");
    const QString text = "a" + kFire + "b" + kHigh + "c" + flag + kCombined;
    struct Case {
        qsizetype end, start;
    } cases[] = {{0, 0}, {1, 0}, {3, 1}, {4, 3}, {5, 4}, {6, 5}, {10, 6}, {12, 10}, {99, 10}, {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ZlText::CharStart(text, c.end), c.start) << c.end;
}

// The end of a text by the same count, never opening with half a character.
TEST(CharCut, TheEndOfATextKeepsWholeCharacters)
{
    struct Case {
        QString text;
        qsizetype n;
        QString kept;
    } cases[] = {
        {"abcdef", 2, "ef"},
        {"ab", 5, "ab"},
        {"abc", 0, ""},
        {"ab" + kFire, 1, kFire},
        {"ab" + kFire + "c", 2, kFire + "c"},
        {"ab" + kCombined, 2, kCombined},
        {"ab" + kCombined, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZlText::CutCharsFromEnd(c.text, c.n), c.kept) << c.text.toStdString() << " " << c.n;
}

// Bytes from outside are cut as their reader reads them: UTF-8 by whole
// characters, anything else (Windows-1252) a byte a character.
TEST(CharCut, BytesFromOutsideAreCutAsTheyWillBeRead)
{
    struct Case {
        QByteArray bytes;
        qsizetype n;
        QByteArray kept;
    } cases[] = {
        {"abcdef", 4, "abcd"},
        {"abc", 5, "abc"},
        {"abc", 0, ""},
        {"ab" + kFire.toUtf8(), 3, "ab" + kFire.toUtf8()},
        {"abc" + kFire.toUtf8(), 4, "abc" + kFire.toUtf8()},
        {"abcd" + kFire.toUtf8(), 4, "abcd"},
        {"ab" + kCombined.toUtf8() + "x", 3, "ab"},
        {"ab" + kCombined.toUtf8(), 4, "ab" + kCombined.toUtf8()},
        {"M\xfcller und S\xf6hne", 6, "M\xfcller"},
    };
    for (const Case& c : cases) {
        const QByteArray kept = ZlText::CutOutsideChars(c.bytes, c.n);
        EXPECT_EQ(kept, c.kept) << c.bytes.toStdString() << " " << c.n;
        // What the reader makes of the cut is the cut of what it reads.
        EXPECT_EQ(Cp1252::decodeOutside(kept), ZlText::CutChars(Cp1252::decodeOutside(c.bytes), c.n));
    }
}

}  // namespace
