// The statement builder's exact texts and the engine literals it writes.
#include <gtest/gtest.h>

#include "support/ErrorOf.h"
#include "support/ZlTest.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/QueryObject.h"
#include "shared/log/ZlError.h"
#include "shared/db/mdlDatabase.h"

namespace {

// The cases need the process context that one of them changes through ctx().
class QueryObjectTest : public ZlTest {};

// An INSERT into t of one value of each kind the builder writes; f is the
// value the cases differ in.
void AddOneOfEachKind(QueryObject& q, const VbValue& f, int fType = 0)
{
    // Clear also takes away the statement type, and without one Build returns an empty text, so
    // the type is set after it.
    q.Clear();
    q.QueryType = 1;
    q.TableName = QStringLiteral("t");
    q.Add(QStringLiteral("a"), VbValue(QStringLiteral("it's")));
    q.Add(QStringLiteral("b"), VbValue(true));
    q.Add(QStringLiteral("c"), VbValue(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))));
    q.Add(QStringLiteral("d"), VbValue(2.5));
    // Type 36 marks the text as a column's name: it is written as [user], not as a quoted text.
    q.Add(QStringLiteral("e"), VbValue(QStringLiteral("user")), 36);
    q.Add(QStringLiteral("f"), f, fType);
    // A Null needs a type to be written: under 11, yes/no, it becomes FALSE, and without one it
    // raises error 94.
    q.Add(QStringLiteral("g"), VbValue::Null(), 11);
}

TEST_F(QueryObjectTest, ReleaseOfCarriersHasFourLines)
{
    QueryObject q;
    q.Clear();
    q.QueryType = 0;
    q.TableName = QStringLiteral("dialers");
    q.Add(QStringLiteral("carrier"), VbValue(QString()));
    // The helpers bring their own spaces, so the text before them ends right at the equals sign: "
    // 3 " gives "[num] = 3 )".
    q.Where = QStringLiteral(" ([num] =") + mdlDatabase::SqlNumber(VbValue(qint32(3))) + QStringLiteral(") AND ([dedicated] =") +
              mdlDatabase::SqlFalse() + QStringLiteral(")");
    // Type 2 and the empty arguments leave the object's own type, table, pairs and condition in
    // force. The two spaces before '' are the builder's own and the one SqlText puts in front.
    EXPECT_EQ(q.Build(2, QString(), {}, QString()),
              QStringLiteral("UPDATE [dialers]\r\nSET\r\n[carrier] =  '' \r\nWHERE ( ([num] = 3 ) AND ([dedicated] = FALSE ))"));
}

// The break comes only when another pair follows: four pairs stay on one line, and a fifth starts
// a new one after the comma and space. An INSERT breaks its columns and its values at the same
// places, and leaves out the condition passed to it.
TEST_F(QueryObjectTest, LayoutBreaksAfterEveryFourthPair)
{
    struct Row {
        int type;
        int pairs;
        const char* text;
    } rows[] = {
        {0, 4, "UPDATE [t]\r\nSET\r\n[c1] = 1, [c2] = 2, [c3] = 3, [c4] = 4\r\nWHERE (x = 1)"},
        {0, 5, "UPDATE [t]\r\nSET\r\n[c1] = 1, [c2] = 2, [c3] = 3, [c4] = 4, \r\n[c5] = 5\r\nWHERE (x = 1)"},
        {1, 5, "INSERT INTO [t] (\r\n[c1], [c2], [c3], [c4], \r\n[c5])\r\nVALUES (\r\n1, 2, 3, 4, \r\n5)\r\n"},
        {1, 1, "INSERT INTO [t] (\r\n[c1])\r\nVALUES (\r\n1)\r\n"},
    };
    for (const Row& r : rows) {
        // Names and values alternate in one flat list: c1, 1, c2, 2 and so on.
        QList<VbValue> fields;
        for (int k = 1; k <= r.pairs; ++k)
            fields << VbValue(QStringLiteral("c%1").arg(k)) << VbValue(qint32(k));
        QueryObject q;
        EXPECT_EQ(q.Build(r.type, QStringLiteral("t"), fields, QStringLiteral("x = 1")), QString::fromUtf8(r.text));
    }
}

TEST_F(QueryObjectTest, LiteralsByType)
{
    QueryObject q;
    // Type 1 passes f on as a piece of SQL, so LOWER('X') keeps its quotes as they are, while the
    // quote in a is doubled.
    AddOneOfEachKind(q, VbValue(QStringLiteral("LOWER('X')")), 1);
    EXPECT_EQ(q.Build(),
              QStringLiteral("INSERT INTO [t] (\r\n[a], [b], [c], [d], \r\n[e], [f], [g])\r\nVALUES (\r\n 'it''s' , TRUE, "
                             "'2024-03-05 14:07:09', 2.5, \r\n[user], LOWER('X'), FALSE)\r\n"));
    // The pass-through override changes nothing: the engine's literals stay.
    ctx().PassThroughMode = true;
    // Building again from the same object works, since the first Build doesn't use up its pairs.
    const QString again = q.Build(2, QString(), {}, QString(), VbValue(true));
    EXPECT_TRUE(again.contains(QStringLiteral("TRUE, '2024-03-05 14:07:09'")));
}

// Texts, dates, yes/no and whole numbers travel apart; fractions, columns
// and pieces of SQL stay in the text, as do a Null's rules.
TEST_F(QueryObjectTest, BoundValuesLeaveTheTextAlike)
{
    QueryObject q;
    AddOneOfEachKind(q, VbValue(qint32(12)));
    QVariantList params;
    EXPECT_EQ(q.BuildBound(params),
              QStringLiteral("INSERT INTO [t] (\r\n[a], [b], [c], [d], \r\n[e], [f], [g])\r\nVALUES (\r\n?, ?, ?, 2.5, "
                             "\r\n[user], ?, ?)\r\n"));
    // The parameters stand in the order of the question marks. 2.5 and [user] take no mark, so f
    // comes fourth, as a 64-bit number. The date travels as text, and the Null of type 11 as
    // false.
    EXPECT_EQ(params, QVariantList({QStringLiteral("it's"), true, QStringLiteral("2024-03-05 14:07:09"), qint64(12), false}));
    // An untyped Null is refused here just as Build refuses it, rather than bound as a database
    // NULL.
    QueryObject nul;
    nul.Add(QStringLiteral("a"), VbValue::Null());
    EXPECT_EQ(ErrorOf([&] { nul.BuildBound(params); }), 94);
}

TEST_F(QueryObjectTest, OddCases)
{
    QueryObject fresh;
    fresh.TableName = QStringLiteral("t");
    fresh.Add(QStringLiteral("a"), VbValue(qint32(1)));
    // An empty condition leaves the WHERE out altogether, so such an UPDATE reaches every row of
    // the table.
    EXPECT_TRUE(fresh.Build().startsWith(QStringLiteral("UPDATE [t]")));  // a new object builds an UPDATE
    EXPECT_FALSE(fresh.Build().contains(QStringLiteral("WHERE")));

    QueryObject cleared;
    cleared.Clear();
    cleared.Add(QStringLiteral("a"), VbValue(qint32(1)));
    // No statement type, or an unknown one such as 7, gives an empty text and raises no error.
    EXPECT_EQ(cleared.Build(), QString());
    cleared.QueryType = 7;
    EXPECT_EQ(cleared.Build(), QString());

    QueryObject nul;
    nul.Add(QStringLiteral("a"), VbValue::Null());
    EXPECT_EQ(ErrorOf([&] { nul.Build(); }), 94);
    QueryObject num;
    // A number declared as text isn't converted but raises error 13, unlike NVPList, which reads a
    // Long 7 of type 8 as "7".
    num.Add(QStringLiteral("a"), VbValue(qint32(5)), 8);
    EXPECT_EQ(ErrorOf([&] { num.Build(); }), 13);
    // Null as a date is the corrected now.
    QueryObject date;
    date.Add(QStringLiteral("a"), VbValue::Null(), 7);
    // Only the day is compared, because the clock moves on between the two calls.
    EXPECT_TRUE(date.Build().contains(QLatin1Char('\'') + mdlDatabase::NowCorrected().toString(QStringLiteral("yyyy-MM-dd"))));
}

TEST_F(QueryObjectTest, DialectHelpers)
{
    using namespace mdlDatabase;
    struct Row {
        QString got;
        QString want;
    } rows[] = {
        {SqlText(QStringLiteral("it's")), QStringLiteral(" 'it''s' ")},
        {SqlText(QString()), SqlEmptyText()},
        {SqlText(QStringLiteral("a") + QChar(0) + QStringLiteral("b\\")), QStringLiteral(" 'ab\\' ")},
        {SqlLike(QStringLiteral("a*b?c")), QStringLiteral(" 'a%b_c' ESCAPE '\\' ")},
        {SqlLike(QStringLiteral("50%_off'\\")), QStringLiteral(" '50\\%\\_off''\\\\' ESCAPE '\\' ")},
        {SqlNumber(VbValue(qint32(42))), QStringLiteral(" 42 ")},
        {SqlNumber(VbValue(qint32(-7))), QStringLiteral(" -7 ")},
        {SqlNumber(VbValue(1.5)), QStringLiteral(" 1.5 ")},
        {SqlNumber(VbValue(QStringLiteral("12"))), QStringLiteral(" 12 ")},
        {SqlNumber(VbValue(true)), QStringLiteral(" TRUE ")},
        {SqlTrue() + SqlFalse() + SqlZero() + SqlLower(), QStringLiteral(" TRUE  FALSE  0  LOWER")},
        {JetDateLiteral(VbValue(QDateTime(QDate(2024, 1, 1), QTime(0, 0)))), QStringLiteral("'2024-01-01 00:00:00'")},
        {SqlIsoDate(VbValue(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)))), QStringLiteral("'2024-03-05 14:07:09'")},
        {NzText(VbValue::Null()), QString()},
        {NzText(VbValue(qint32(12))), QStringLiteral("12")},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.got, r.want);
    const QString now = QLatin1Char('\'') + NowCorrected().toString(QStringLiteral("yyyy-MM-dd"));
    // An empty value, a Null and a text that is no date all become the corrected now instead of
    // raising an error.
    for (const VbValue& v : {VbValue(), VbValue::Null(), VbValue(QStringLiteral("abc"))})
        EXPECT_TRUE(JetDateLiteral(v).startsWith(now));
    // 30 December 1899 is Visual Basic's date zero, so it counts as no date and also becomes now.
    EXPECT_TRUE(SqlDate(VbValue(QDateTime(QDate(1899, 12, 30), QTime(0, 0)))).startsWith(QStringLiteral(" ") + now));
    EXPECT_TRUE(SqlNow().startsWith(QStringLiteral(" ") + now));

    auto number = [](const VbValue& v) { return ErrorOf([&] { SqlNumber(v); }); };
    EXPECT_EQ(number(VbValue::Null()), 94);
    // A text passes only if all of it is a number: "12" is written as 12 in the table above, but
    // digits followed by SQL raise error 13 and don't reach the statement.
    EXPECT_EQ(number(VbValue(QStringLiteral("1; DROP TABLE x"))), 13);
    auto text = [](const VbValue& v) { return ErrorOf([&] { SqlText(v); }); };
    EXPECT_EQ(text(VbValue::Null()), 94);
    // SqlText takes texts only: the Long 3 is refused, while NzText turns a number into text and a
    // Null into an empty one.
    EXPECT_EQ(text(VbValue(qint32(3))), 13);
}

}  // namespace
