// The file transaction of the data layer on both engines: a body that
// succeeds commits together, a failing statement rolls back every row of
// the file and is raised, and on SQLite a database held by another writer
// past the repeats raises the lock error without running the body.
#include "support/DbTest.h"

#include "shared/db/RecordSet.h"
#include "shared/process/ProcessContext.h"

#include <QSqlQuery>

class FileTransactionDb : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        rawExec("CREATE TABLE ft_probe (k TEXT PRIMARY KEY, v INTEGER)");
    }
    int rows() { return rawValue("SELECT COUNT(*) FROM ft_probe").toInt(); }
};

TEST_P(FileTransactionDb, CommitsTogetherOrNotAtAll)
{
    auto db = openDb();
    int runs = 0;
    db->FileTransaction([&] {
        ++runs;
        db->BulkExecute(QStringList{"INSERT INTO [ft_probe] ([k], [v]) VALUES ('a', 1)",
                                    "INSERT INTO [ft_probe] ([k], [v]) VALUES ('b', 2)"},
                        false, 30);
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(rows(), 2);

    runs = 0;
    try {
        db->FileTransaction([&] {
            ++runs;
            db->BulkExecute(QStringList{"INSERT INTO [ft_probe] ([k], [v]) VALUES ('c', 3)",
                                        "INSERT INTO [ft_probe] ([k], [v]) VALUES ('a', 4)"},
                            false, 30);
        });
        FAIL() << "the duplicate key was taken";
    } catch (const ZlError& e) {
        EXPECT_NE(e.number, 0);
    }
    // The body ran once (it reads a file) and left no row behind.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(rows(), 2);
    // The connection is usable afterwards.
    db->Execute("INSERT INTO [ft_probe] ([k], [v]) VALUES ('d', 5)");
    EXPECT_EQ(rows(), 3);
}

TEST_P(FileTransactionDb, HeldDatabaseRaisesBeforeTheBody)
{
    if (pg())
        GTEST_SKIP() << "the write lock of the whole file is SQLite's";
    ctx().DB_Retries = 1;
    ctx().DB_Timeout = 1;
    QSqlDatabase holder = raw("holder");
    QSqlQuery q(holder);
    ASSERT_TRUE(q.exec("BEGIN IMMEDIATE"));
    auto db = openDb();
    bool ran = false;
    try {
        db->FileTransaction([&] { ran = true; });
        FAIL() << "no lock error";
    } catch (const ZlError& e) {
        EXPECT_EQ(e.number, 3260);
    }
    EXPECT_FALSE(ran);
    q.exec("ROLLBACK");
}

ZL_DB_ENGINES(FileTransactionDb);
