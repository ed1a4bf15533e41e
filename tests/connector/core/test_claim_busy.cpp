// The claim against a database held by another program: sqlite3 holding
// BEGIN EXCLUSIVE makes the claim a lost race (no row, no error line, no
// handler) until the lock goes; a PostgreSQL row lock does the same.
#include "connector/ConnectorDb.h"
#include "support/ZoneAndLocale.h"

#include "connector/core/DialQueue.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QThread>

namespace {

class ClaimBusy : public ConnectorDb {
protected:
    void SetUp() override
    {
        ConnectorDb::SetUp();
        ctx().ModuleName = QStringLiteral("ZLConnector3");
        ctx().Log_Dir = path("Logs/");
        ctx().log_to_disk = true;
        ctx().log_level = 3;
        ctx().exitHook = [](int code) { FAIL() << "process ended with " << code; };
        mdlZLErrorLogging::InitLogQueues();
    }
    QString ownLog()
    {
        mdlZLErrorLogging::FlushLogQueues();
        return QString::fromUtf8(readFile(path("Logs/ZLConnector3.log")));
    }
};
ZL_DB_ENGINES(ClaimBusy);

TEST_P(ClaimBusy, AHeldDatabaseIsALostRaceUntilItIsFree)
{
    addRow(QStringLiteral("C1"));
    QProcess holder;
    if (pg()) {
        // A row lock of another session on the one due row.
        QSqlQuery q(raw());
        ASSERT_TRUE(q.exec("BEGIN"));
        ASSERT_TRUE(q.exec("SELECT * FROM \"messages\" WHERE \"message_id\" = 1 FOR UPDATE"));
    } else {
        holder.start(QStringLiteral("sqlite3"), {dbDir() + QStringLiteral("zephlink.mdb")});
        ASSERT_TRUE(holder.waitForStarted(5000));
        holder.write("BEGIN EXCLUSIVE;\nUPDATE \"counters\" SET \"unique_id\" = \"unique_id\";\nSELECT 'held';\n");
        ASSERT_TRUE(holder.waitForReadyRead(10000));
        ASSERT_TRUE(holder.readAllStandardOutput().contains("held"));
    }
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(DialQueue::GetNextMessage(*db, QStringLiteral("C1"), 0, 3), -1);
    EXPECT_GE(t.elapsed(), 4500) << "gave up before the 5 seconds";
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_FALSE(ownLog().contains("Error in GetNextMessage")) << ownLog().toStdString();
    if (pg()) {
        QSqlQuery q(raw());
        ASSERT_TRUE(q.exec("ROLLBACK"));
    } else {
        holder.write("ROLLBACK;\n.quit\n");
        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(10000));
    }
    EXPECT_EQ(DialQueue::GetNextMessage(*db, QStringLiteral("C1"), 0, 3), 1);
}

}  // namespace
