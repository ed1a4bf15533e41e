// The connector program (the file road) on a PostgreSQL server reached
// through a proxy that loses the connection around the COMMIT of a page's
// outcome (tests/peers/pg/pg_cut_proxy.py): the COMMIT lands and the
// connection drops before its answer; or the connection goes silent after
// it, as a server whose host is gone (no FIN, no reset); or it drops and the
// fresh connection is lost again. The page goes out once every time: the
// row found already holding the outcome after the reconnect is taken as
// written and the rest follows (the SUCCESSFUL line), a silent loss is met
// by the client library's own bounds with a line and the reconnect well
// within two minutes, and a second loss in a row halts with a line that
// says the connection was lost, the outcome kept and written at the next
// start.
#include "connector/ConnectorProgram.h"
#include "support/FixtureModes.h"
#include "support/PythonPeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

class DatabaseConnectionCut : public ConnectorProgram {
protected:
    // The connector's own connection text, through the proxy on port.
    void throughProxy(quint16 port)
    {
        QString text = connectionText();
        text.replace(QRegularExpression(QStringLiteral("port=\\d+")), QStringLiteral("port=%1").arg(port));
        writeFile(dbDir() + QStringLiteral("SqlServerConnectionString.txt"), text.toUtf8() + "\r\n");
    }
    QString upstreamPort() const
    {
        return QRegularExpression(QStringLiteral("port=(\\d+)")).match(connectionText()).captured(1);
    }
    // One page for alice on the file carrier, to connector 1 alone; its row.
    int queuePage()
    {
        addCarrier(QStringLiteral("files"), QStringLiteral("fil"), QStringLiteral(".txt"), folder());
        db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\") VALUES ('alice', 'Alice A', 'files')");
        db->Execute("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"scheduled\", \"sent\", "
                    "\"lock\", \"dialer\", \"last_try\", \"priority\", \"station\", \"original_recipient\", "
                    "\"last_recipient\") VALUES ('alice', 'ops', 'Server down', 'files', TRUE, FALSE, FALSE, 0, "
                    "'2000-01-01 00:00:00', 100, 1, 'alice', 'alice')");
        setDialer(1, true, true, QStringLiteral("files"));
        return value("SELECT MAX(\"message_id\") FROM \"messages\"").toInt();
    }
    QString folder() const { return path("out/"); }
    int pages() const { return int(QDir(folder()).entryList({QStringLiteral("ZLConnector1*.txt")}, QDir::Files).size()); }
    QString cuts() const { return QString::fromUtf8(readFile(path("cuts"))); }
    bool startProxy(PythonPeer& proxy, const QStringList& args)
    {
        if (!proxy.start("pg/pg_cut_proxy.py",
                         QStringList{"--upstream-port", upstreamPort(), "--arm", "\"sent\" = TRUE", "--mark", path("cuts")} +
                             args))
            return false;
        throughProxy(proxy.port);
        return true;
    }
    void stopConnector(QProcess* p)
    {
        db->Execute("UPDATE \"dialers\" SET \"run\" = FALSE WHERE \"num\" = 1");
        ASSERT_TRUE(finished(p, 60000)) << log("ZLConnector1.log").toStdString();
    }
    void SetUp() override
    {
        ConnectorProgram::SetUp();
        if (HasFatalFailure())
            return;
        FixtureModes::Folder(folder());
    }
};
INSTANTIATE_TEST_SUITE_P(Server, DatabaseConnectionCut, ::testing::Values(SqlEngine::Postgres),
                         [](const ::testing::TestParamInfo<SqlEngine>&) { return "PostgreSQL"; });

// The COMMIT landed, its answer never came: after the reconnect the row is
// found written with this outcome, and its lines follow.
TEST_P(DatabaseConnectionCut, ACommitWhoseAnswerWasLostIsTakenAsWritten)
{
    PythonPeer proxy;
    ASSERT_TRUE(startProxy(proxy, {"--mode", "drop"})) << proxy.errors().toStdString();
    const int id = queuePage();
    QProcess* p = startShipped(1);
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector1.log").contains("SUCCESSFUL Stn:"); }, 60000))
        << log("ZLConnector1.log").toStdString() << cuts().toStdString();
    ASSERT_NO_FATAL_FAILURE(stopConnector(p));
    const QString own = log("ZLConnector1.log");
    EXPECT_EQ(cuts(), "dropped\n");
    EXPECT_TRUE(flag(id, "sent"));
    EXPECT_FALSE(flag(id, "error"));
    EXPECT_FALSE(flag(id, "lock"));
    EXPECT_EQ(pages(), 1);
    EXPECT_TRUE(own.contains("Warning - DbObject.Execute: 3151")) << own.toStdString();
    EXPECT_FALSE(own.contains("matches no row")) << own.toStdString();
    EXPECT_FALSE(own.contains("Program Halted")) << own.toStdString();
}

// The connection goes silent after the COMMIT (the host gone without a
// word): keepalive and the user time-out of the connection meet it with a
// line and the reconnect, well within two minutes, and the page's outcome
// is taken as written there.
TEST_P(DatabaseConnectionCut, ASilentConnectionLossIsMetWithALineAndTheReconnect)
{
    PythonPeer proxy;
    ASSERT_TRUE(startProxy(proxy, {"--mode", "silent"})) << proxy.errors().toStdString();
    const int id = queuePage();
    QProcess* p = startShipped(1);
    ASSERT_TRUE(waitFor([&] { return cuts().contains("silent"); }, 60000)) << log("ZLConnector1.log").toStdString();
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector1.log").contains("SUCCESSFUL Stn:"); }, 110000))
        << log("ZLConnector1.log").toStdString();
    EXPECT_LT(took.elapsed(), 60000);
    ASSERT_NO_FATAL_FAILURE(stopConnector(p));
    const QString own = log("ZLConnector1.log");
    EXPECT_TRUE(own.contains("Warning - DbObject.Execute: 3151")) << own.toStdString();
    EXPECT_TRUE(flag(id, "sent"));
    EXPECT_FALSE(flag(id, "lock"));
    EXPECT_EQ(pages(), 1);
    EXPECT_FALSE(own.contains("matches no row")) << own.toStdString();
}

// The answer lost, and the fresh connection lost too before the outcome's
// statement reached the server: the connector halts, and its line says the
// connection was lost (no "Database locked"); the outcome is kept and the
// next start writes it (the row already holds it), so the page goes once.
TEST_P(DatabaseConnectionCut, ASecondLossInARowHaltsWithALineThatSaysSo)
{
    PythonPeer proxy;
    ASSERT_TRUE(startProxy(proxy, {"--mode", "drop", "--times", "2", "--arm-again", "\"sent\" = TRUE"}))
        << proxy.errors().toStdString();
    const int id = queuePage();
    QProcess* p = startShipped(1);
    ASSERT_TRUE(finished(p, 120000)) << log("ZLConnector1.log").toStdString() << cuts().toStdString();
    QString own = log("ZLConnector1.log");
    EXPECT_EQ(cuts(), "dropped\ncut-before\n");
    EXPECT_TRUE(own.contains("Program Halted. Database error: 3151")) << own.toStdString();
    EXPECT_TRUE(own.contains(QStringLiteral("Database connection lost: outcome of message %1 kept").arg(id)))
        << own.toStdString();
    EXPECT_FALSE(own.contains("Database locked")) << own.toStdString();
    EXPECT_TRUE(QFile::exists(dbDir() + "zlconnector1.outcomes"));
    EXPECT_EQ(pages(), 1);

    QProcess* next = startShipped(1);
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector1.log").contains(
                                         QStringLiteral("Kept outcome of message %1 written").arg(id)); },
                        60000))
        << log("ZLConnector1.log").toStdString();
    ASSERT_NO_FATAL_FAILURE(stopConnector(next));
    own = log("ZLConnector1.log");
    EXPECT_TRUE(own.contains("SUCCESSFUL Stn:")) << own.toStdString();
    EXPECT_FALSE(own.contains("matches no row")) << own.toStdString();
    EXPECT_TRUE(flag(id, "sent"));
    EXPECT_FALSE(flag(id, "lock"));
    EXPECT_EQ(pages(), 1);
}

}  // namespace
