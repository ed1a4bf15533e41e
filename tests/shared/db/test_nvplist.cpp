/*
 * Checks a one-based list of named, typed values: how its storage grows, how entries are looked
 * up, changed, removed and sorted, and how it is written as text. Each test builds its own lists,
 * so none depends on another's order. Most compare what the list gives back by position with the
 * expected names or values, and ErrorOf turns a raised error into the number that is checked.
 * Those are Visual Basic's numbers: 9 for a bad index, 11 for a division by zero, 13 for a type
 * mismatch, 94 for a Null.
 */
#include "shared/db/NVPList.h"

#include "support/ErrorOf.h"
#include "support/ZlTest.h"

#include <ostream>
#include <vector>

// Kept outside the unnamed namespace, because GoogleTest finds a printer by the namespace of the
// type it prints.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Name, value and position agree at the start: entry 3 is "3" holding the Long 3. After a removal
// the position shifts, but name and value must still match.
NVPList numbered(int n)
{
    NVPList list;
    for (int i = 1; i <= n; ++i)
        list.Add(QString::number(i), VbValue(qint32(i)));
    return list;
}

// Reads by position from 1 to Count, so the result shows the order as well as the content.
QStringList names(const NVPList& list)
{
    QStringList out;
    for (qint32 i = 1; i <= list.Count(); ++i)
        out << list.GetNameByIndex(i);
    return out;
}

}  // namespace

TEST(NVPList, AppendsGrowInSteps)
{
    NVPList list;
    for (qint32 i = 1; i <= 11; ++i)
        EXPECT_EQ(list.Add(QStringLiteral("n%1").arg(i), VbValue(i)), i);
    // The eleventh entry doesn't fit the first ten slots, so a second step of ten is added.
    EXPECT_EQ(list.Capacity(), 20);
    for (qint32 i = 1; i <= 11; ++i)
        EXPECT_EQ(list.GetNameByIndex(i), QStringLiteral("n%1").arg(i));

    // A step that is exactly full doesn't bring the next one: ten entries keep ten slots.
    NVPList ten = numbered(10);
    EXPECT_EQ(ten.Capacity(), 10);

    // A step of zero fails with error 11 at the first Add.
    NVPList zero;
    zero.GrowSize = 0;
    EXPECT_EQ(ErrorOf([&] { zero.Add("a", VbValue()); }), 11);
}

TEST(NVPList, AddUniqueAndCaseModes)
{
    NVPList list;
    EXPECT_EQ(list.AddUnique("Host", VbValue("a")), 1);
    EXPECT_EQ(list.AddUnique("Host", VbValue("b")), 0);
    EXPECT_EQ(list.GetValueByName("Host").toText(), "a");
    EXPECT_EQ(list.AddUnique("host", VbValue("c")), 2);  // case-sensitive by default

    NVPList blind;
    blind.CaseSensitive = false;
    blind.Add("Host", VbValue("a"));
    EXPECT_EQ(blind.AddUnique("host", VbValue("b")), 0);
    EXPECT_EQ(blind.GetIndexByName("HOST"), 1);
}

TEST(NVPList, TypeCodesAndConversions)
{
    NVPList list;
    // Without a type the value's own is taken, here 3 for a Long. A given type is applied when the
    // value is read by index, so "bad" and "null" are added without an error and fail only on
    // reading.
    list.Add("n", VbValue(qint32(7)));
    list.Add("t", VbValue(qint32(7)), 8);
    list.Add("col", VbValue("name"), 36);
    list.Add("b", VbValue("true"), 11);
    list.Add("bad", VbValue("x"), 3);
    list.Add("null", VbValue::Null(), 3);
    EXPECT_EQ(list.GetTypeByIndex(1), 3);
    EXPECT_EQ(list.GetValueByIndex(1).type(), VbValue::vbLong);
    EXPECT_EQ(list.GetTypeByIndex(2), 8);
    EXPECT_TRUE(list.GetValueByIndex(2).sameAs(VbValue("7")));
    EXPECT_TRUE(list.GetValueByIndex(3).sameAs(VbValue("name")));
    EXPECT_TRUE(list.GetValueByIndex(4).sameAs(VbValue(true)));
    EXPECT_EQ(ErrorOf([&] { list.GetValueByIndex(5); }), 13);
    EXPECT_EQ(ErrorOf([&] { list.GetValueByIndex(6); }), 94);
    // Stored unchanged; read by name exactly as stored.
    EXPECT_TRUE(list.GetValueByName("t").sameAs(VbValue(qint32(7))));
}

TEST(NVPList, MissingEntriesAndIndexErrors)
{
    NVPList list = numbered(3);
    EXPECT_TRUE(list.GetValueByName("absent").isNull());
    EXPECT_EQ(list.GetIndexByName("absent"), 0);
    EXPECT_EQ(list.GetNameByValue(VbValue(qint32(99))), "");
    EXPECT_EQ(list.GetIndexByValue(VbValue("1")), 0);  // a text never equals a number
    // Numbers of different types compare by value: the Double 2.0 finds the Long 2.
    EXPECT_EQ(list.GetIndexByValue(VbValue(2.0)), 2);

    for (qint32 bad : {0, -1, 4})
        EXPECT_EQ(ErrorOf([&] { list.GetNameByIndex(bad); }), 9) << bad;
    // Index 4 isn't tried here as it is for names: the type is also readable in a slot past Count,
    // as Removals does after its first removal.
    for (qint32 bad : {0, -1})
        EXPECT_EQ(ErrorOf([&] { list.GetTypeByIndex(bad); }), 9) << bad;
    EXPECT_EQ(ErrorOf([&] { list.GetValueByIndex(11); }), 9);  // beyond the storage

    // The set members ignore a bad index or name.
    list.SetNameByIndex(9, "x");
    list.SetValueByIndex(0, VbValue("x"));
    list.SetValueByName("absent", VbValue("x"));
    list.SetNameByValue(VbValue("nothing"), "x");
    EXPECT_EQ(names(list), QStringList({"1", "2", "3"}));
    EXPECT_EQ(list.Count(), 3);

    // The new value brings its own type: entry 2 turns from a Long into a text, type 8. It is then
    // found by that value and renamed.
    list.SetValueByName("2", VbValue("two"));
    list.SetNameByValue(VbValue("two"), "second");
    EXPECT_EQ(list.GetNameByIndex(2), "second");
    EXPECT_EQ(list.GetTypeByIndex(2), 8);
}

TEST(NVPList, Removals)
{
    // The bounds are inclusive and cut to the list: 0..2 removes 1 and 2, and 9..99 removes 9 and
    // 10. A reversed range, or one wholly past the end, removes nothing.
    struct Case { qint32 from; qint32 to; QStringList left; };
    const Case cases[] = {
        {2, 3, {"1", "4", "5", "6", "7", "8", "9", "10"}},
        {0, 2, {"3", "4", "5", "6", "7", "8", "9", "10"}},
        {9, 99, {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {1, 10, {}},
        {5, 3, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {12, 15, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {10, 10, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    for (const auto& c : cases) {
        NVPList list = numbered(10);
        list.RemoveRange(c.from, c.to);
        EXPECT_EQ(names(list), c.left) << c.from << ".." << c.to;
        EXPECT_EQ(list.Count(), c.left.size());
        // An emptied list gives up its storage too, which the next Add must allocate again.
        if (c.left.isEmpty()) {
            EXPECT_EQ(list.Capacity(), 0);
        }
        // Values and types moved with their names.
        for (qint32 i = 1; i <= list.Count(); ++i)
            EXPECT_EQ(list.GetValueByIndex(i).toText(), list.GetNameByIndex(i));
    }

    NVPList one = numbered(1);
    one.RemoveByIndex(1);
    EXPECT_EQ(one.Count(), 0);
    EXPECT_EQ(one.Capacity(), 0);

    NVPList list = numbered(4);
    // Both positions just outside 1..4 are ignored, where the reading members raise error 9.
    list.RemoveByIndex(0);
    list.RemoveByIndex(5);
    EXPECT_EQ(list.Count(), 4);
    list.RemoveByIndex(2);
    EXPECT_EQ(names(list), QStringList({"1", "3", "4"}));
    EXPECT_EQ(list.GetTypeByIndex(4), 0);  // the freed slot is reset
    list.RemoveByName("4");
    list.RemoveByValue(VbValue(qint32(1)));
    list.RemoveByName("absent");
    EXPECT_EQ(names(list), QStringList({"3"}));
}

TEST(NVPList, StableSorts)
{
    NVPList byName;
    const char* input[][2] = {{"b", "1"}, {"a", "2"}, {"b", "3"}, {"A", "4"}, {"a", "5"}};
    for (auto& e : input)
        byName.Add(e[0], VbValue(e[1]));
    byName.SortByName();
    // Upper case sorts first: A, a, a, b, b. The values tell equal names apart, so 2 before 5 and
    // 1 before 3 show that ties keep the order of adding.
    EXPECT_EQ(byName.ValuesAsString(), "4\r\n2\r\n5\r\n1\r\n3\r\n");

    NVPList blind;
    blind.CaseSensitive = false;
    for (auto& e : input)
        blind.Add(e[0], VbValue(e[1]));
    blind.SortByName();
    // With case ignored, A ties with both a's and stays between them as added: 2, 4, 5.
    EXPECT_EQ(blind.ValuesAsString(), "2\r\n4\r\n5\r\n1\r\n3\r\n");

    NVPList numbers;
    for (const char* n : {"10", "9", "x", " 9.0", "&H2"})
        numbers.Add(n, VbValue());
    numbers.SortByNameAsValues();
    // Names compare as numbers: &H2 is hexadecimal 2, and "9" and " 9.0" tie and keep their order.
    // A name that is no number comes before 2.
    EXPECT_EQ(names(numbers), QStringList({"x", "&H2", "9", " 9.0", "10"}));

    NVPList values;
    values.Add("p", VbValue("000010"));
    values.Add("q", VbValue("000005"));
    values.Add("r", VbValue(qint32(20)));
    values.Add("s", VbValue(qint32(5)));
    values.Add("t", VbValue(5.0));
    values.SortByValue();
    // Numbers come before texts whatever they hold, so 20 precedes "000005". The Long 5 and the
    // Double 5.0 tie.
    EXPECT_EQ(names(values), QStringList({"s", "t", "r", "q", "p"}));

    NVPList mx;  // mail exchangers by preference, equal ones in found order
    mx.Add("mx2", VbValue(qint32(20)));
    mx.Add("mx1", VbValue(qint32(10)));
    mx.Add("mx3", VbValue(qint32(10)));
    mx.SortByValue();
    EXPECT_EQ(names(mx), QStringList({"mx1", "mx3", "mx2"}));
}

TEST(NVPList, TextForms)
{
    NVPList list;
    EXPECT_EQ(list.AsString(), "");
    list.Add("a", VbValue(qint32(1)));
    list.Add("b", VbValue("x"));
    EXPECT_EQ(list.AsString(), "\"a\",\"1\"\r\n\"b\",\"x\"\r\n");
    EXPECT_EQ(list.NamesAsString(), "a\r\nb\r\n");
    list.Add("n", VbValue::Null());
    // A Null isn't written as an empty text: one such entry makes the whole AsString fail.
    EXPECT_EQ(ErrorOf([&] { list.AsString(); }), 94);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.GrowSize, 10);
    EXPECT_EQ(list.Add("again", VbValue()), 1);
}
