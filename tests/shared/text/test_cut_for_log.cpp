/*
 * Checks that a text over the bound is shortened for the log and ends with a marker giving its
 * full length, while a text within the bound is unchanged.
 */
#include "shared/text/ZlText.h"

#include "support/ZlTest.h"

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

TEST(CutForLog, ShortTextsStayAndLongOnesAreCutWithAMarker)
{
    const QString pair = QString::fromUtf8("\xf0\x9f\x94\xa5");  // one character, two UTF-16 units
    struct Case {
        const char* name;
        QString text;
        int max;
        QString expected;
    };
    // Bound and total count UTF-16 units here, so "ab", the pair and "cd" make 6. With a bound of
    // 3 the cut would fall inside the pair, and the whole pair is left out.
    const Case cases[] = {
        {"empty", "", 400, ""},
        {"at the bound", QString(400, 'a'), 400, QString(400, 'a')},
        {"one past", QString(401, 'a'), 400, QString(400, 'a') + " ...(cut, 401 characters in all)"},
        {"small bound", "250 OK queued", 3, "250 ...(cut, 13 characters in all)"},
        {"zero", "abc", 0, " ...(cut, 3 characters in all)"},
        {"below zero", "abc", -5, " ...(cut, 3 characters in all)"},
        {"pair kept whole", "ab" + pair + "cd", 3, "ab ...(cut, 6 characters in all)"},
        {"pair before the cut", "ab" + pair + "cd", 4, "ab" + pair + " ...(cut, 6 characters in all)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZlText::CutForLog(c.text, c.max), c.expected);
    }
    // The default bound, and a flood of 33 MB gives a line of a few hundred.
    const QString flood(33 * 1024 * 1024, 'x');
    const QString cut = ZlText::CutForLog(flood);
    // 400 characters and a marker of 37 make 437, however long the flood was.
    EXPECT_LT(cut.size(), 450);
    EXPECT_TRUE(cut.startsWith(QString(400, 'x')));
    EXPECT_TRUE(cut.endsWith(" ...(cut, 34603008 characters in all)"));
}
