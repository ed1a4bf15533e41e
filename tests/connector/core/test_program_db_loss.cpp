// The connector program when its server database goes away: a private
// PostgreSQL cluster of this test alone is stopped under a running
// connector, which must halt with the database error (after the data
// layer's own retries, without a warning round) and end.
#include "connector/ConnectorProgram.h"
#include "support/ZoneAndLocale.h"

#include <QTemporaryDir>
#include "support/paths/TestPaths.h"

namespace {

class DatabaseLoss : public ConnectorProgram {
protected:
    void SetUp() override
    {
        stateDir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/zlpgs-XXXXXX"));
        ASSERT_TRUE(stateDir->isValid());
        ASSERT_EQ(cluster(QStringLiteral("start")), 0) << "private cluster did not start";
        oldState = qgetenv("ZL_PG_STATE");
        qputenv("ZL_PG_STATE", stateDir->path().toUtf8());
        ConnectorProgram::SetUp();
    }
    void TearDown() override
    {
        ConnectorProgram::TearDown();
        cluster(QStringLiteral("stop"));
        if (oldState.isEmpty())
            qunsetenv("ZL_PG_STATE");
        else
            qputenv("ZL_PG_STATE", oldState);
    }
    int cluster(const QString& action)
    {
        QProcess p;
        p.start(QStringLiteral("bash"),
                {ZlTestPaths::SourceDir() + QStringLiteral("/scripts/pg-throwaway.sh"), action, stateDir->path()});
        if (!p.waitForFinished(120000))
            return -1;
        return p.exitCode();
    }
    std::unique_ptr<QTemporaryDir> stateDir;
    QByteArray oldState;
};
INSTANTIATE_TEST_SUITE_P(Server, DatabaseLoss, ::testing::Values(SqlEngine::Postgres),
                         [](const ::testing::TestParamInfo<SqlEngine>&) { return "PostgreSQL"; });

TEST_P(DatabaseLoss, StoppedServerHaltsTheConnector)
{
    setDialer(1, true, true, QStringLiteral("C1"));
    QProcess* p = start(1);
    ASSERT_TRUE(waitFor([&] { return countMatching(datagrams(), QStringLiteral("\\|running\\|")) >= 2; }, 20000));
    db.reset();
    closeRaw();
    ASSERT_EQ(cluster(QStringLiteral("stop")), 0);
    ASSERT_TRUE(finished(p, 120000)) << "the connector did not end";
    const QString own = log(QStringLiteral("ZLConnector1.log"));
    const QRegularExpression halt(
        QStringLiteral("Program Halted\\. Database error: \\d+ [^\\r\\n]* in Procedure: (repeat_timer|Send)\\r\\n"));
    EXPECT_TRUE(halt.match(own).hasMatch()) << own.toStdString();
    EXPECT_FALSE(own.contains(QStringLiteral("Warning. Unable to access database"))) << own.toStdString();
    const QStringList dg = datagrams();
    EXPECT_EQ(countMatching(dg, QStringLiteral("^ZLConnector1\\|[^|]+\\|general\\|Program Halted\\. Database error: ")), 1)
        << dg.join(QLatin1Char('\n')).toStdString();
    // The halt's stop line, then the closing sequence's own.
    EXPECT_GE(countMatching(dg, QStringLiteral("^ZLConnector1\\|[^|]+\\|stopped\\|")), 1);
}

}  // namespace
