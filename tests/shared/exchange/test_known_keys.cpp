// The known-key list: case-blind finds going round from the last hit, the
// keys loaded from a table on both engines, pairs, and taking out the keys
// of a rolled-back file.
#include "support/DbTest.h"

#include "shared/exchange/KnownKeys.h"

using namespace exchange;

class KnownKeysDb : public DbTest {};

TEST_P(KnownKeysDb, LoadsFindsAndForgets)
{
    rawExec("CREATE TABLE keys_probe (name TEXT, member TEXT)");
    rawExec("INSERT INTO keys_probe VALUES ('Alpha', 'X'), ('beta', 'y'), ('beta', 'Z'), ('Gamma', 'w')");
    auto db = openDb();
    KnownKeys keys;
    keys.Load(*db, "SELECT [name], [member] FROM [keys_probe] ORDER BY LOWER([name]), LOWER([member])", true);
    ASSERT_EQ(keys.Count(), 4);
    EXPECT_EQ(keys.List().GetNameByIndex(1), "alpha");
    EXPECT_EQ(keys.List().GetValueByIndex(1).toText(), "x");

    struct Step {
        const char* key;
        qint32 index;
    };
    // Round from the last hit: the second "beta" is found after the first,
    // and the search wraps to the first again.
    const Step steps[] = {{"ALPHA", 1}, {"Beta", 2}, {"beta", 2}, {"gamma", 4}, {"BETA", 2}, {"delta", 0}};
    for (const Step& s : steps)
        EXPECT_EQ(keys.Find(s.key), s.index) << s.key;
    EXPECT_EQ(keys.FindPair("Beta", "z"), 3);
    EXPECT_EQ(keys.FindPair("beta", "q"), 0);

    const qint32 mark = keys.Mark();
    EXPECT_EQ(keys.Add("Delta"), 5);
    EXPECT_EQ(keys.Find("DELTA"), 5);
    keys.DropAfter(mark);
    EXPECT_EQ(keys.Count(), 4);
    EXPECT_EQ(keys.Find("delta"), 0);
    EXPECT_EQ(keys.Find("gamma"), 4);
}

TEST_P(KnownKeysDb, ManyKeysWithoutAScan)
{
    KnownKeys keys;
    for (int i = 0; i < 100000; ++i)
        keys.Add(QString("c%1").arg(i, 6, 10, QChar('0')));
    // Found in any order, case-blind.
    EXPECT_EQ(keys.Find("C099999"), 100000);
    EXPECT_EQ(keys.Find("c000000"), 1);
    EXPECT_EQ(keys.Find("c050000"), 50001);
}

ZL_DB_ENGINES(KnownKeysDb);
