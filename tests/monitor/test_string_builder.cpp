// The monitor's text buffer: extraction at the edges, the plain and the
// list-item search, editing with its one-step undo, growth past the first
// megabyte and the limit that refuses a text whole.
#include "monitor/clsStringBuilder.h"

#include "shared/log/ZlError.h"

#include <gtest/gtest.h>

TEST(StringBuilder, ExtractsAndSearchesAtTheEdges)
{
    clsStringBuilder b;
    EXPECT_EQ(b.length(), 0);
    EXPECT_EQ(b.Find(1, "x"), 0);
    b.Append("abc");
    EXPECT_EQ(b.ToStringMid(4, 1), "");
    EXPECT_EQ(b.ToStringMid(2, 100), "bc");
    EXPECT_EQ(b.ToStringMid(2, 0), "");
    EXPECT_EQ(b.ToStringRight(10), "abc");
    EXPECT_EQ(b.ToStringLeft(2), "ab");
    EXPECT_THROW(b.ToStringRight(-1), ZlError);

    clsStringBuilder crs;
    crs.Append(QStringLiteral("x\r\ry"));
    EXPECT_EQ(crs.Find(1, "\r"), 2);
    EXPECT_EQ(crs.Find(3, "\r"), 3);
    EXPECT_EQ(crs.Find(4, "\r"), 0);
    clsStringBuilder nul;
    nul.Append(QString(QChar(0)) + QStringLiteral("a\r"));
    EXPECT_EQ(nul.Find(1, "\r"), 3);
}

TEST(StringBuilder, FindsWholeListItems)
{
    struct Case {
        const char* content;
        const char* item;
        int start;
        int expected;
    };
    const Case cases[] = {
        {"a,b,c", "a", 1, 1}, {"a,b,c", "b", 1, 3}, {"a,b,c", "c", 1, 5}, {"a,b,c", "x", 1, 0},
        {"ab,c", "b", 1, 0},  {"a", "a", 1, 1},     {",a", "", 1, 1},     {"a,,b", "", 1, 3},
        {"a,", "", 1, 3},     {"a,b", "", 1, 0},    {"A,B", "b", 1, 0},
    };
    for (const Case& c : cases) {
        clsStringBuilder b;
        b.Append(QString::fromLatin1(c.content));
        EXPECT_EQ(b.Find(c.start, c.item, ","), c.expected) << c.content << " / " << c.item;
    }
    clsStringBuilder b;
    b.Append("A,B");
    EXPECT_EQ(b.Find(1, "b", ",", 1), 3);
    EXPECT_EQ(b.Find(1, "", ""), 1);
}

TEST(StringBuilder, UndoesTheLastChangeOnce)
{
    clsStringBuilder b;
    b.Append("abc");
    b.Append("de");
    EXPECT_FALSE(b.UndoInsert());
    EXPECT_EQ(b.ToString(), "abcde");
    EXPECT_TRUE(b.Undo());
    EXPECT_EQ(b.ToString(), "abc");
    EXPECT_FALSE(b.Undo());

    b.Insert(2, "XY");
    EXPECT_EQ(b.ToString(), "aXYbc");
    EXPECT_TRUE(b.UndoInsert());
    b.Overwrite(2, "ZZ");
    EXPECT_EQ(b.ToString(), "aZZ");
    EXPECT_TRUE(b.UndoOverwrite());
    EXPECT_EQ(b.ToString(), "abc");
    b.Remove(1, 2);
    EXPECT_EQ(b.ToString(), "c");
    EXPECT_TRUE(b.UndoRemove());
    EXPECT_EQ(b.ToString(), "abc");
    b.Append("");  // nothing, the record included
    EXPECT_FALSE(b.Undo());

    clsStringBuilder empty;
    empty.Append("x");
    empty.Remove(1, 1);
    empty.Clear();  // empty already: the record stays
    EXPECT_TRUE(empty.Undo());
    EXPECT_EQ(empty.ToString(), "x");
}

TEST(StringBuilder, GrowsPastItsFirstMegabyteAndRefusesPastItsLimit)
{
    clsStringBuilder b;
    QString expected;
    for (int i = 0; i < 100000; ++i) {
        const QString piece = QString::number(i) + QLatin1Char('\r');
        b.Append(piece);
        expected += piece;
    }
    EXPECT_EQ(b.ToString(), expected);
    EXPECT_GT(b.Capacity(), b.InitialCapacity());
    b.Clear();
    EXPECT_EQ(b.Capacity(), b.InitialCapacity());

    clsStringBuilder bounded(10);
    EXPECT_TRUE(bounded.Append("12345678"));
    EXPECT_FALSE(bounded.Append("abc"));  // would pass the limit: refused whole
    EXPECT_EQ(bounded.ToString(), "12345678");
    EXPECT_TRUE(bounded.Append("90"));
    EXPECT_EQ(bounded.length(), 10);
}
