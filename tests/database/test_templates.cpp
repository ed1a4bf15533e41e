// Template rows on both engines: the loaders' levels, names and edge cases,
// the saver's one row per object, the administration chain's precedence.
#include "SchemaTest.h"

#include "database/TemplateChain.h"
#include "shared/db/QueryObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"

using namespace mdlDatabase;

namespace {

// Each test starts from a created database with the seeded template rows removed, so a loader can
// find only what the test planted.
class TemplateRowsTest : public SchemaTest {
protected:
    void SetUp() override
    {
        SchemaTest::SetUp();
        db = created();
        db->Execute(QStringLiteral("DELETE FROM [templates]"));
    }
    // Inserts directly instead of through SaveTemplate, which keeps one row per object: some tests
    // need duplicate pairs or an empty name.
    void row(int type, const QString& name, const QString& settings, const QString& subject = QString(),
             const QString& body = QString())
    {
        db->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    -1, {type, name, settings, subject, body});
    }
    // SqlText makes the name a quoted literal, which the names containing apostrophes depend on.
    int rows(int type, const QString& name)
    {
        return one(*db, QStringLiteral("SELECT COUNT(*) FROM [templates] WHERE [type] = %1 AND [name] = %2")
                            .arg(type)
                            .arg(SqlText(name)))
            .toInt();
    }
    std::unique_ptr<DBObject> db;
};

// Each record is filled from its own level alone: type 30 by carrier name, type 20 by the
// connector number as text, type 0 for global. The levels are combined only by the merge at the
// end.
TEST_P(TemplateRowsTest, CarrierLoaderReadsItsThreeLevels)
{
    row(30, "O'Brien", "PauseTime = 30");
    row(20, "7", "PauseTime = 20\r\nPauseChar = ,");
    row(0, "global", "PauseTime = 0\r\nReplyTo = g@x", "GS");
    row(40, "O'Brien", "ReplyTo = recipient");  // another type of the same name
    TemplateSettings c, n, g;
    LoadCarrierTemplates("o'brien", 7, *db, c, n, g);
    // The row is found in any case, but the record keeps the caller's spelling, not the stored
    // one.
    EXPECT_EQ(c.Carrier, "o'brien");
    EXPECT_EQ(n.Connector, "7");
    EXPECT_TRUE(c.HasSettings);
    EXPECT_EQ(c.PauseTime.Value, 30);
    EXPECT_FALSE(c.ReplyTo.Set);
    EXPECT_EQ(n.PauseTime.Value, 20);
    EXPECT_EQ(n.PauseChar.Value, ",");
    EXPECT_EQ(g.ReplyTo.Value, "g@x");
    EXPECT_EQ(g.SubjectTemplate.Value, "GS");
    TemplateSettings merged;
    DefaultTemplateSettings(merged);
    // The merge order is the precedence, since a value already set stays. PauseTime is 30 from the
    // carrier, not 20 or 0; PauseChar is unset there and so comes from the connector.
    for (auto* r : {&c, &n, &g})
        MergeTemplateSettings(merged, *r);
    EXPECT_EQ(merged.PauseTime.Value, 30);
    EXPECT_EQ(merged.PauseChar.Value, ",");
}

TEST_P(TemplateRowsTest, MissingRowsLeaveResetRecordsWithTheirNames)
{
    TemplateSettings c, n, g;
    c.PauseTime.Set = true;  // a loader resets first
    LoadCarrierTemplates("acme", 3, *db, c, n, g);
    // Writing a record back yields three empty texts only if no setting is left in it, which also
    // shows that the stale PauseTime mark was cleared.
    for (auto* r : {&c, &n, &g}) {
        EXPECT_FALSE(r->HasSettings);
        QString s, sub, body;
        WriteTemplateSettings(*r, s, sub, body);
        EXPECT_EQ(s + sub + body, QString());
    }
    EXPECT_EQ(c.Carrier, "acme");
    EXPECT_EQ(n.Connector, "3");
}

TEST_P(TemplateRowsTest, InterfaceLoadersNameTheInterfaceByStation)
{
    row(10, "gui", "ReplyTo = gui");
    row(10, "roverid", "ReplyTo = mail");
    row(40, "bob", "PauseTime = 4");
    row(30, "bob", "PauseTime = 99");
    row(0, "global", "PauseChar = ;");
    struct Case {
        int station;
        QString word;
        QString replyTo;
    } cases[] = {{0, "gui", "gui"}, {3, "gui", "gui"}, {2, "roverid", "mail"}, {6, "dazazuzaz", ""}, {-1, "gui", "gui"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.station);
        TemplateSettings r, i;
        LoadInterfaceTemplates("BOB", k.station, *db, r, i);
        EXPECT_EQ(r.Recipient, "BOB");
        EXPECT_EQ(r.PauseTime.Value, 4);  // the carrier row of that name is not read
        EXPECT_EQ(i.Interface, k.word);
        EXPECT_EQ(i.ReplyTo.Value, k.replyTo);
        TemplateSettings i2, g;
        // For this loader the caller puts the records to their defaults first.
        DefaultTemplateSettings(i2);
        DefaultTemplateSettings(g);
        LoadInterfaceAndGlobalTemplates(k.station, *db, i2, g);
        EXPECT_EQ(i2.ReplyTo.Value, k.replyTo);
        EXPECT_EQ(g.PauseChar.Value, ";");
    }
}

TEST_P(TemplateRowsTest, SeveralRowsOfOnePairAreReadInTurn)
{
    row(30, "c", "PauseTime = 1\r\nPauseChar = a", "S1");
    row(30, "c", "PauseTime = 2", " ");
    TemplateSettings c, n, g;
    LoadCarrierTemplates("c", 1, *db, c, n, g);
    EXPECT_EQ(c.PauseChar.Value, "a");
    EXPECT_EQ(c.SubjectTemplate.Value, "S1");  // a blank later subject does not replace it
    // The test assumes no order between the two rows, so either PauseTime may win. PauseChar and
    // the subject are certain because only one row gives each of them.
    EXPECT_TRUE(c.PauseTime.Value == 1 || c.PauseTime.Value == 2);
}

TEST_P(TemplateRowsTest, SaveKeepsOneRowPerObject)
{
    row(20, "5", "PauseTime = 1");
    row(20, "5", "PauseTime = 2");
    SaveTemplate(20, "5", "GSMUseWscl = True\r\n", "", "", *db);
    // Both planted rows give way to the saved one; updating them in place would have left two.
    EXPECT_EQ(rows(20, "5"), 1);
    EXPECT_EQ(one(*db, "SELECT [settings] FROM [templates] WHERE [type] = 20"), "GSMUseWscl = True\r\n");
    EXPECT_EQ(one(*db, "SELECT [subject] & '|' & [body] FROM [templates] WHERE [type] = 20"), "|");
    // The texts go in unchanged, quotes and all; the name matches in any case.
    SaveTemplate(30, "O'Brien'); DROP TABLE \"users\"; --", " x = '1' ", "s'", "b", *db);
    // Differs from the name above only in case, so it must replace that row: the count stays 1 and
    // the settings become "y". That users can still be counted shows the name was stored as data
    // and not run.
    SaveTemplate(30, "o'brien'); drop table \"users\"; --", "y", "", "", *db);
    EXPECT_EQ(rows(30, "O'Brien'); DROP TABLE \"users\"; --"), 1);
    EXPECT_EQ(one(*db, "SELECT [settings] FROM [templates] WHERE [type] = 30"), "y");
    EXPECT_EQ(one(*db, "SELECT COUNT(*) FROM [users]"), "0");
}

TEST_P(TemplateRowsTest, TypeNames)
{
    // 15 stands for any number without a level, which gives an empty name.
    const std::pair<int, const char*> cases[] = {{0, "global"}, {10, "interface"}, {20, "connector"},
                                                 {30, "carrier"}, {40, "recipient"}, {15, ""}};
    for (auto [t, w] : cases)
        EXPECT_EQ(TemplateTypeName(t), w);
}

TEST_P(TemplateRowsTest, ChainGivesTheMostSpecificTemplateFirst)
{
    // Within one row the first of two equal keys wins, so PauseTime is 5, not 7, and the carrier's
    // 9 comes too late. The blank subject does not count as set, which lets the global "X"
    // through.
    row(40, "bob", "InternetDomain = r.example\r\nPauseTime = 5\r\nPauseTime = 7", " ");
    row(30, "acme", "PauseTime = 9\r\nPauseChar = *");
    row(10, "roverid", "ReplyTo = mail", "", "%subject% %ORDINIX%");
    row(10, "gui", "ReplyTo = gui");
    // A trap for an empty recipient: if the chain looked up an empty name, ReplyTo in the loop
    // below would be "nameless" instead of "gui".
    row(40, "", "ReplyTo = nameless");
    row(0, "global", "InternetDomain = g.example\r\nNonsense = 1", "X");
    TemplateSettings r;
    DefaultTemplateSettings(r);
    r.Recipient = "bob";
    r.Carrier = "acme";
    r.Station = 2;
    LoadTemplateChain(r, *db);
    EXPECT_EQ(r.Interface, "roverid");
    EXPECT_EQ(r.InternetDomain.Value, "r.example");
    EXPECT_EQ(r.PauseTime.Value, 5);
    EXPECT_EQ(r.PauseChar.Value, "*");
    EXPECT_EQ(r.ReplyTo.Value, "mail");
    EXPECT_EQ(r.SubjectTemplate.Value, "X");
    // Set by the %ORDINIX% in the body of the roverid row. The chain run for "gui" never meets
    // that body, so there the mark stays False.
    EXPECT_TRUE(r.UsesOrdinix);

    // No names: only the interface ("gui" for station 0 and 3) and global.
    for (int station : {0, 3}) {
        TemplateSettings e;
        DefaultTemplateSettings(e);
        e.Station = station;
        LoadTemplateChain(e, *db);
        EXPECT_EQ(e.ReplyTo.Value, "gui");
        EXPECT_EQ(e.InternetDomain.Value, "g.example");
        EXPECT_FALSE(e.UsesOrdinix);
    }
}

ZL_DB_ENGINES(TemplateRowsTest);

}  // namespace
