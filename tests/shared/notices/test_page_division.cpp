// Page division: size rule with the look-back for a break character, sizes
// counted in characters (an emoji one, never split), the break-text rule,
// numbering, the outcome lines, and the page sizes that used to divide
// forever.
#include "support/ZlTest.h"

#include "shared/notices/PageDivision.h"
#include "shared/process/ProcessContext.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/ZlText.h"

namespace {

const QString kFire = QString::fromUtf8("\xf0\x9f\x94\xa5");  // one character, two UTF-16 units
// What a reader sees as one character: a flag of two code points, a family
// of five, a letter with its mark.
const QString kFlag = QString::fromUtf8("\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa");
// These count by code point towards a page's size, the flag 2, the family 5 and the marked letter
// 2, yet a cut may only fall before or after them.
const QString kFamily = QString::fromUtf8("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7");
const QString kMarked = QString::fromUtf8("e\xcc\x81");

// The result holds no break character, so pages of it are cut by size alone, and the running
// alphabet makes a lost or repeated letter show.
QString letters(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s.append(QChar(u'a' + i % 26));
    return s;
}

// Positions count from 1, as the table's case names do. The character replaces the one there, so
// the length stays the same; the position must lie within the text.
QString withAt(QString s, int position1, QChar c)
{
    s[position1 - 1] = c;
    return s;
}

struct SizeCase {
    const char* name;
    QString text;
    qint64 maxchars;
    bool mailRule;
    QList<int> lengths;  // page lengths before numbering
};

class PageDivisionTest : public ZlTest {};

TEST_F(PageDivisionTest, SizeRuleTable)
{
    // Text of up to maxchars characters stays whole. Longer text gets pages of maxchars - 7, at
    // least 1, so 160 gives 153 and 7 gives 1. A page ends early after the last break character
    // found from its 153rd position back to its 143rd. The larger limit is tested on the whole
    // text only: after a cut at 143 of 300, the remaining 157 would fit in 160 but still divide
    // into 153 and 4.
    const QList<SizeCase> cases = {
        {"fits exactly", letters(160), 160, false, {160}},
        {"one over: 153 then the rest", letters(161), 160, false, {153, 8}},
        {"400 without breaks", letters(400), 160, false, {153, 153, 94}},
        {"blank at 150 ends the page", withAt(letters(400), 150, u' '), 160, false, {150, 153, 97}},
        {"blank at 143 is the last one looked at", withAt(letters(300), 143, u' '), 160, false, {143, 153, 4}},
        {"blank at 142 is too far back", withAt(letters(300), 142, u' '), 160, false, {153, 147}},
        {"hyphen, comma, full stop break", withAt(letters(200), 151, u','), 160, false, {151, 49}},
        {"CR breaks for SNPP", withAt(letters(200), 151, u'\r'), 160, false, {151, 49}},
        {"CR does not break mail", withAt(letters(200), 151, u'\r'), 160, true, {153, 47}},
        {"maxchars 20, 21 characters", letters(21), 20, false, {13, 8}},
        {"empty text is one page", QString(), 160, false, {0}},
        {"maxchars 0 leaves the text whole", letters(500), 0, false, {500}},
        {"negative maxchars leaves it whole", letters(50), -3, false, {50}},
        {"maxchars 7 divides one by one", letters(8), 7, false, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"maxchars 3 divides one by one", letters(4), 3, false, {1, 1, 1, 1}},
        // Sizes count characters: an emoji is one and is never split.
        {"an emoji across the 153rd stays whole", letters(152) + kFire + letters(100), 160, false, {153, 100}},
        {"160 emoji fit", kFire.repeated(160), 160, false, {160}},
        {"emoji divide as letters do", kFire.repeated(400), 160, false, {153, 153, 94}},
        {"the look-back counts characters", kFire.repeated(149) + " " + kFire.repeated(100), 160, false, {150, 100}},
        // Nor is what a reader sees as one character: it opens the next page.
        {"a flag across the 153rd", letters(152) + kFlag + letters(100), 160, false, {152, 102}},
        {"a family across the 153rd", letters(150) + kFamily + letters(50), 160, false, {150, 55}},
        {"a mark after the 153rd", letters(152) + kMarked + letters(50), 160, false, {152, 52}},
        {"flags divide whole", kFlag.repeated(100), 160, false, {152, 48}},
    };
    for (const SizeCase& c : cases) {
        // A default PageRule also breaks at CR; the mail set below leaves CR out, which is the
        // whole difference between the two CR rows.
        PageRule rule;
        if (c.mailRule)
            rule.BreakChars = QStringLiteral(" -,.\n\t");
        const QStringList pages = PageDivision::DivideBySize(c.text, c.maxchars, rule);
        QList<int> lengths;
        // QString::size would count UTF-16 units and give 320 for the page of 160 emoji.
        for (const QString& p : pages)
            lengths << int(ZlText::CharCount(p));
        EXPECT_EQ(lengths, c.lengths) << c.name;
        // Nothing but leading/trailing blanks of a rest is ever lost.
        if (!c.text.contains(u' ')) {
            // Equal lengths alone would not show a page with the wrong characters in it. Rows with
            // a blank are left out because a rest may be trimmed.
            EXPECT_EQ(pages.join(QString()), c.text) << c.name;
        }
    }
}

TEST_F(PageDivisionTest, RestLosesBlanksButKeepsLineEnds)
{
    // 173 characters: the third blank is the 153rd character, so the page ends there and keeps all
    // three blanks.
    QString text = letters(150) + QStringLiteral("   ") + letters(20);
    QStringList pages = PageDivision::DivideBySize(text, 160);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0], letters(150) + QStringLiteral("   "));
    EXPECT_EQ(pages[1], letters(20));

    // 161 characters, one over the limit. The line end is the 153rd and stays on the first page;
    // the rest loses its blanks at both ends.
    text = letters(152) + QStringLiteral("\n") + QStringLiteral("  tail  ");
    pages = PageDivision::DivideBySize(text, 160);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0], letters(152) + u'\n');
    EXPECT_EQ(pages[1], QStringLiteral("tail"));

    PageRule blanksOnly;
    blanksOnly.BreakChars = QStringLiteral(" ");
    // With the blank as the only break character the cut falls after position 151 and the line end
    // opens the rest. It must survive there, as trimming takes blanks and not line ends.
    text = letters(150) + QStringLiteral(" \n") + letters(20);
    pages = PageDivision::DivideBySize(text, 160, blanksOnly);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[1], QStringLiteral("\n") + letters(20));
}

TEST_F(PageDivisionTest, NumberingAndSeparator)
{
    // The number is put in front after the division, so the 13 characters of the first page become
    // 18 with "1of2:".
    QStringList pages = PageDivision::DividePages(letters(21), 20);
    EXPECT_EQ(pages, (QStringList{QStringLiteral("1of2:") + letters(13), QStringLiteral("2of2:") + letters(21).mid(13)}));

    PageRule smsm2m;
    smsm2m.Separator = QStringLiteral(" ");
    pages = PageDivision::DividePages(letters(21), 20, smsm2m);
    EXPECT_TRUE(pages[0].startsWith(QStringLiteral("1of2 ")));

    PageRule mail;
    mail.Numbered = false;
    pages = PageDivision::DividePages(letters(21), 20, mail);
    EXPECT_EQ(pages[0], letters(13));

    // A text that fits on one page gets no number, even though numbering is on.
    pages = PageDivision::DividePages(letters(20), 20);
    EXPECT_EQ(pages, QStringList{letters(20)});
}

TEST_F(PageDivisionTest, BreakTextTable)
{
    struct Case {
        QString text;
        QString breakText;
        QStringList pages;
    };
    // The break text itself is dropped. Two in a row leave an empty page between them and one at
    // the start leaves an empty first page, but one at the end opens no further page.
    const QList<Case> cases = {
        {"a||b", "|", {"1of3:a", "2of3:", "3of3:b"}},
        {"a|b|", "|", {"1of2:a", "2of2:b"}},
        {"|a", "|", {"1of2:", "2of2:a"}},
        {"one<br>two<br>three", "<br>", {"1of3:one", "2of3:two", "3of3:three"}},
        // Absent break text: the size rule applies.
        {letters(21), "|", {"1of2:" + letters(13), "2of2:" + letters(21).mid(13)}},
        // Break-text pages are not cut to the page size.
        {letters(30) + "|x", "|", {"1of2:" + letters(30), "2of2:x"}},
    };
    // The page size of 20 takes effect only in the row without a break text, where 21 letters
    // divide into 13 and 8.
    for (const Case& c : cases)
        EXPECT_EQ(PageDivision::DividePages(c.text, 20, PageRule(), c.breakText), c.pages) << c.text.toStdString();
}

TEST_F(PageDivisionTest, OutcomeLines)
{
    ctx().log_level = 2;
    ctx().log_to_disk = true;
    PageDivision::DividePages(letters(400), 160);
    PageDivision::DividePages(letters(10), 160);
    const QStringList& lines = mdlZLErrorLogging::OwnLogQueue();
    ASSERT_EQ(lines.size(), 2);
    // Only the end of the line is compared, so whatever the log puts in front of the message does
    // not matter here.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("  Message broken into 3 packets")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("  Message contained in single packet")));
}

TEST_F(PageDivisionTest, AtMost2001PagesTheLastTakesTheRest)
{
    // A page size of 8 gives one letter per page: 2000 pages of one, then the last page takes the
    // remaining 500.
    const QStringList pages = PageDivision::DivideBySize(letters(2500), 8);
    ASSERT_EQ(pages.size(), PageDivision::MaxPages);
    EXPECT_EQ(pages.last().size(), 2500 - 2000);
    EXPECT_EQ(pages.join(QString()), letters(2500));
    QString bars;
    // 2100 pieces, more than the limit, so dividing at a break text must stop at the same number
    // of pages.
    for (int i = 0; i < 2100; ++i)
        bars += QStringLiteral("x|");
    EXPECT_EQ(PageDivision::DivideAtBreakText(bars, QStringLiteral("|")).size(), PageDivision::MaxPages);
}

}  // namespace
