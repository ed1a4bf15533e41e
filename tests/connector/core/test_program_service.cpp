// The connector program in service mode (Run_Type "NTService"): without a
// database it refuses to start; started by hand (not by systemd) the Start
// event never comes and the entry ends after its wait; started by systemd
// (INVOCATION_ID set) the Start event runs the module start.
#include "connector/ConnectorProgram.h"
#include "support/ZoneAndLocale.h"

#include <QElapsedTimer>

namespace {

class ServiceMode : public ConnectorProgram {
protected:
    void SetUp() override
    {
        ConnectorProgram::SetUp();
        reg(mdlZLRegistry::ServicesKey, "Run_Type", "NTService");
        setDialer(5, true, false, QString());
    }
    QProcess* startWith(int n, const QString& invocationId)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = environment();
        env.remove("INVOCATION_ID");
        if (!invocationId.isEmpty())
            env.insert("INVOCATION_ID", invocationId);
        p->setProcessEnvironment(env);
        p->start(connectorProgram(n), {});
        EXPECT_TRUE(p->waitForStarted(10000));
        procs.push_back(std::move(p));
        return procs.back().get();
    }
};
INSTANTIATE_TEST_SUITE_P(Embedded, ServiceMode, ::testing::Values(SqlEngine::Sqlite),
                         [](const ::testing::TestParamInfo<SqlEngine>&) { return "SQLite"; });

TEST_P(ServiceMode, NoDatabaseNoStart)
{
    db->CloseDb();
    for (const char* f : {"zephlink.mdb", "zephlink.mdb-wal", "zephlink.mdb-shm"})
        QFile::remove(dbDir() + f);
    QProcess* p = startWith(5, "abc");
    ASSERT_TRUE(finished(p, 20000));
    EXPECT_NE(p->exitCode(), 0);
    EXPECT_TRUE(log("ZLConnector5.log").contains("Unable to start. Database not found... exiting"));
}

TEST_P(ServiceMode, StartedByHandTheEntryWaitsOutItsFiveSeconds)
{
    QElapsedTimer t;
    t.start();
    QProcess* p = startWith(5, QString());
    ASSERT_TRUE(finished(p, 20000));
    EXPECT_GE(t.elapsed(), 4500);
    EXPECT_FALSE(log("ZLConnector5.log").contains("Module Started")) << log("ZLConnector5.log").toStdString();
}

TEST_P(ServiceMode, StartedBySystemdTheStartEventRunsTheModule)
{
    QProcess* p = startWith(5, "0123456789abcdef");
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector5.log").contains("Module Started (v"); }, 15000));
    ASSERT_TRUE(waitFor([&] { return countMatching(datagrams(), "^ZLConnector5\\|[^|]+\\|running\\|") >= 1; }, 15000));
    EXPECT_EQ(p->state(), QProcess::Running);
    p->terminate();
    ASSERT_TRUE(finished(p, 20000));
    EXPECT_TRUE(log("ZLConnector5.log").trimmed().endsWith("Module Stopped"));
}

}  // namespace
