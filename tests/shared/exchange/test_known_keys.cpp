// The known-key list: case-blind finds going round from the last hit (keys
// one by their lower case, never by a wider fold), the keys loaded from a
// table on both engines, pairs, and taking out the keys of a rolled-back
// file.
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

// Keys are one when their lower case is, as every road stores them: keys
// that only case folding makes one ("ſam" and "sam", final and medial
// sigma, the beta symbol) are two rows on both engines and two entries here.
TEST_P(KnownKeysDb, KeysAreOneByTheirLowerCaseNeverByAWiderFold)
{
    KnownKeys keys;
    const QStringList stored = {QStringLiteral("sam"), QString::fromUtf8("σam"), QString::fromUtf8("ϐeta"),
                                QString::fromUtf8("müller"), QString::fromUtf8("jose\u0301")};
    for (const QString& key : stored)
        keys.Add(key, VbValue(key));
    struct Step {
        const char* key;
        qint32 index;  // 0: another key
    };
    const Step steps[] = {{"SAM", 1},    {"ſam", 0},  {"ςam", 0},      {"ΣAM", 2},     {"βeta", 0},
                          {"ϐETA", 3},   {"MÜLLER", 4}, {"josé", 0},   {"JOSE\u0301", 5}, {"ｓａｍ", 0}};
    for (const Step& s : steps)
        EXPECT_EQ(keys.Find(QString::fromUtf8(s.key)), s.index) << s.key;
    EXPECT_EQ(keys.FindPair(QStringLiteral("sam"), QString::fromUtf8("ſam")), 0);
    EXPECT_EQ(keys.FindPair(QString::fromUtf8("σam"), QString::fromUtf8("ΣAM")), 2);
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
