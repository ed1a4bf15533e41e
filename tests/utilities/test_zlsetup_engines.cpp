// zlsetup on both engines: a home whose database folder names a PostgreSQL
// server gets the schema there, as the SQLite file gets it, and a second run
// keeps it; a server it cannot prepare ends with its reason on standard
// error and a status that is not 0.
#include "support/DbTest.h"

#include <QProcess>

namespace {

class ZlSetupEngines : public DbTest {
protected:
    void createTables() override {}
    RunResult setup() const
    {
        // The registry names the fixture's folders; zlsetup keeps them.
        return run(QStringLiteral("zlsetup"), {}, 60000);
    }
};
ZL_DB_ENGINES(ZlSetupEngines);

TEST_P(ZlSetupEngines, CreatesTheSchemaOnceAndSetsTheDropFolder)
{
    prepareCreation();
    RunResult r = setup();
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(pg() ? "created the schema in the server database" : "created ")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("drop files go into ")) << r.out.toStdString();
    closeRaw();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"dbversion\" FROM \"settings\"")), QStringLiteral("1000"));
    EXPECT_TRUE(rawValue(QStringLiteral("SELECT \"rizedavi_path\" FROM \"settings\"")).endsWith(QStringLiteral("/Ascii/")));

    r = setup();
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("created")) << r.out.toStdString();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"control\"")), QStringLiteral("1"));
}

TEST_P(ZlSetupEngines, AServerItCannotReachFailsTheSetup)
{
    if (!pg())
        GTEST_SKIP() << "a server database only";
    writeFile(dbDir() + QStringLiteral("SqlServerConnectionString.txt"),
              "host=127.0.0.1 port=1 dbname=nothing user=nobody connect_timeout=2\r\n");
    const RunResult r = setup();
    EXPECT_NE(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("zlsetup: server database not prepared (" + dbDir().toUtf8() +
                               "SqlServerConnectionString.txt)"))
        << r.err.toStdString();
}

}  // namespace
