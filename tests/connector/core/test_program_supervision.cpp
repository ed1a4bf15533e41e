// The connector program's supervision tick end to end: the pause handshake
// at start ("Module resumed"), a pause while running ("Running cleanup
// routine" and the stop), a stop by the run flag or by SIGTERM inside a run
// (the message in work is finished, no more is claimed, nothing stays
// claimed), a connector restarted alone outside a pause handshake (it
// reports itself ready), and a connector without a dialers row of its own
// (instance text without digits: connector 0), which stops once; a stop
// while a slow filter program works, which ends the run at once.
#include "connector/ConnectorProgram.h"
#include "connector/EchoFilter.h"
#include "support/FixtureModes.h"
#include "support/TestSignal.h"
#include "support/ZoneAndLocale.h"

#include "shared/db/mdlDatabaseTemplates.h"

#include <QElapsedTimer>
#include <QFile>

#include <csignal>

namespace {

class Supervision : public ConnectorProgram {
protected:
    bool dialerFlag(int n, const char* column)
    {
        auto rs = db->OpenRecordset(
            QStringLiteral("SELECT \"%1\" FROM \"dialers\" WHERE \"num\" = %2").arg(QLatin1String(column)).arg(n));
        return !rs->Eof() && rs->Fields(0).toCBool().value_or(false);
    }
    // Carrier C1, whose every delivery takes 1.5 s and is journalled, and
    // eight due rows for it; the journal's path.
    QString eightSlowRows()
    {
        const QString jr = path("journal.txt");
        addCarrier("C1", "tst", "accept delay=1500", jr);
        db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\") VALUES ('bob', 'Bob B')");
        for (int i = 0; i < 8; ++i)
            db->Execute("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"scheduled\", \"sent\", "
                        "\"lock\", \"dialer\", \"last_try\", \"station\") VALUES ('bob', 'alice', 'm', 'C1', TRUE, FALSE, "
                        "FALSE, 0, '2000-01-01 00:00:00', 1)");
        return jr;
    }
    // A run stopped inside its work: every message that went out has its
    // outcome, not all went, none stays locked or claimed, the log ends.
    void expectTheRunEndedCleanly(const QString& jr)
    {
        const int sent = value("SELECT COUNT(*) FROM \"messages\" WHERE \"sent\" = TRUE").toInt();
        EXPECT_EQ(sent, int(journal(jr).size())) << "a message went out without its outcome";
        EXPECT_LT(sent, 8) << "the stop did not end the run";
        EXPECT_EQ(value("SELECT COUNT(*) FROM \"messages\" WHERE \"lock\" = TRUE"), "0");
        EXPECT_EQ(value("SELECT COUNT(*) FROM \"messages\" WHERE \"sent\" = FALSE AND \"dialer\" <> 0"), "0");
        EXPECT_TRUE(log("ZLConnector1.log").trimmed().endsWith("Module Stopped"));
    }
};
ZL_DB_ENGINES(Supervision);

TEST_P(Supervision, PauseAtStartThenWhileRunning)
{
    db->Execute("UPDATE \"dialers\" SET \"run\" = TRUE, \"pause\" = TRUE, \"state\" = TRUE WHERE \"num\" = 2");
    QProcess* p = start(2);
    // The handshake's answer: state false while paused.
    ASSERT_TRUE(waitFor([&] { return !dialerFlag(2, "state"); }, 10000));
    EXPECT_FALSE(log("ZLConnector2.log").contains("Module resumed"));
    db->Execute("UPDATE \"dialers\" SET \"pause\" = FALSE WHERE \"num\" = 2");
    ASSERT_TRUE(waitFor([&] { return dialerFlag(2, "state"); }, 10000));
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector2.log").contains("Module resumed"); }, 5000));
    EXPECT_EQ(p->state(), QProcess::Running);

    // A pause while running stops the connector (the supervisor restarts it).
    db->Execute("UPDATE \"dialers\" SET \"pause\" = TRUE WHERE \"num\" = 2");
    ASSERT_TRUE(finished(p, 35000));
    const QString own = log("ZLConnector2.log");
    EXPECT_EQ(own.count("Running cleanup routine"), 1);
    EXPECT_TRUE(own.trimmed().endsWith("Module Stopped")) << own.toStdString();
    EXPECT_FALSE(dialerFlag(2, "state"));
}

TEST_P(Supervision, AConnectorWithoutItsRowStopsOnce)
{
    // An instance text without leading digits is connector 0, which has no
    // dialers row.
    const QString link = path("bin/zlconnectorab");
    FixtureModes::Folder(path("bin"));
    ASSERT_TRUE(QFile::link(QDir::cleanPath(binDir() + "/../peers-bin/zlconnector_test"), link));
    QProcess p;
    QProcessEnvironment env = environment();
    env.insert("TZ", "UTC");
    p.setProcessEnvironment(env);
    p.start(link, {});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(p.waitForFinished(45000)) << "kept running without a row";
    const QString own = log("ZLConnectorab.log");
    EXPECT_EQ(own.count("No dialers row for connector 0"), 1) << own.toStdString();
    EXPECT_TRUE(own.trimmed().endsWith("Module Stopped")) << own.toStdString();
    EXPECT_FALSE(own.contains("Program Halted")) << own.toStdString();
}

TEST_P(Supervision, AStopDuringARunFinishesTheMessageInWorkAndClaimsNoMore)
{
    const QString jr = eightSlowRows();
    setDialer(1, true, true, "C1");
    QProcess* p = start(1);
    ASSERT_TRUE(waitFor([&] { return !journal(jr).isEmpty(); }, 20000));
    setDialer(1, false, true, "C1");
    ASSERT_TRUE(finished(p, 40000));
    expectTheRunEndedCleanly(jr);
}

TEST_P(Supervision, SigtermInsideARunFinishesTheMessageInWorkAndReleasesTheRest)
{
    const QString jr = eightSlowRows();
    // A row of another carrier still claimed by this connector from before
    // (a message whose line was lost): the stop gives it back.
    db->Execute("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"scheduled\", \"sent\", "
                "\"lock\", \"dialer\", \"last_try\", \"station\") VALUES ('bob', 'alice', 'held', 'C9', TRUE, FALSE, "
                "TRUE, 1, '2000-01-01 00:00:00', 1)");
    setDialer(1, true, true, "C1");
    QProcess* p = start(1);
    ASSERT_TRUE(waitFor([&] { return !journal(jr).isEmpty(); }, 20000));
    p->terminate();
    ASSERT_TRUE(finished(p, 40000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    expectTheRunEndedCleanly(jr);
    EXPECT_FALSE(dialerFlag(1, "state"));
}

// A process that is gone (a zombie nobody reaps counts as gone).
bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = stat.readAll();
    const qsizetype close = s.lastIndexOf(')');
    return close < 0 || s.mid(close + 2, 1) != "Z";
}

// The filter program of a message takes minutes: meanwhile the connector
// keeps its heartbeat and writes its log, and a stop ends the run at once,
// the filter and what it started killed, the message neither sent nor
// charged and given back to the queue.
TEST_P(Supervision, AStopWhileASlowFilterWorksEndsTheRunAtOnce)
{
    const QString jr = path("journal.txt");
    addCarrier("C1", "tst", "accept", jr);
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\") VALUES ('bob', 'Bob B')");
    db->Execute("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"scheduled\", \"sent\", "
                "\"lock\", \"dialer\", \"last_try\", \"station\") VALUES ('bob', 'alice', 'm', 'C1', TRUE, FALSE, "
                "FALSE, 0, '2000-01-01 00:00:00', 1)");
    const QString settings = path("slow.txt");
    writeFile(settings, "slow");
    // The sleeper's pid beside the settings file, once it runs.
    writeFile(path("prog/zlfilter"), "#!/bin/sh\n"
                                     "s=\"${1#settingsfile=}\"\n"
                                     "sleep 120 &\n"
                                     "echo $! > \"$s.tmp\" && mv \"$s.tmp\" \"$s.pid\"\n"
                                     "wait\n");
    QFile::setPermissions(path("prog/zlfilter"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    mdlDatabase::SaveTemplate(30, "C1", EchoFilter::TemplateSettings(settings), "", "", *db);
    setDialer(1, true, true, "C1");
    QProcess* p = start(1);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(settings + ".pid"); }, 20000)) << log("ZLConnector1.log").toStdString();
    const qint64 sleeper = readFile(settings + ".pid").trimmed().toLongLong();
    ASSERT_GT(sleeper, 0);
    // Known by its start time now, while the filter holds it: the stop ends
    // it, and its id may pass on before the test's own end.
    const TestSignal::Process sleeperFound = TestSignal::Now(sleeper);
    // While the filter works: two heartbeats, and the log still reaches the
    // disk (the run began on a timer, never inside a flush).
    const QString running = QStringLiteral("^ZLConnector1\\|[^|]+\\|running\\|");
    const int before = countMatching(datagrams(), running);
    EXPECT_TRUE(waitFor([&] { return countMatching(datagrams(), running) >= before + 2; }, 15000))
        << "no heartbeat while the filter works";
    EXPECT_TRUE(waitFor([&] { return log("ZLConnector1.log").contains("Applying filter: " + settings); }, 15000))
        << "the log is not written while the filter works";
    ASSERT_TRUE(processAlive(sleeper));
    QElapsedTimer stopping;
    stopping.start();
    p->terminate();
    // The filter sleeps 120 s: a stop that waited for it takes that long,
    // one that did not ends within a minute however loaded the machine is.
    ASSERT_TRUE(finished(p, 60000)) << "the stop waited for the filter";
    EXPECT_LT(stopping.elapsed(), 60000);
    EXPECT_TRUE(waitFor([&] { return !processAlive(sleeper); }, 30000)) << "the filter's child outlived the stop";
    EXPECT_TRUE(journal(jr).isEmpty()) << "the message went out";
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"messages\" WHERE \"sent\" = FALSE AND \"lock\" = FALSE AND \"dialer\" = 0"),
              "1");
    EXPECT_EQ(value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'C1'"), "0");
    const QString own = log("ZLConnector1.log");
    const qsizetype applying = own.indexOf("Applying filter: " + settings);
    EXPECT_GE(applying, 0) << own.toStdString();
    EXPECT_GT(own.indexOf("Unable to apply Filter: stopped", applying), applying) << own.toStdString();
    EXPECT_FALSE(own.contains("Sending message")) << own.toStdString();
    EXPECT_TRUE(own.trimmed().endsWith("Module Stopped")) << own.toStdString();
    TestSignal::Send(sleeperFound, SIGKILL);
}

TEST_P(Supervision, AConnectorRestartedAloneReportsItselfReady)
{
    // After the scheduler's start-up maintenance every state is false and no
    // pause is set; the connector starts alone, with no supervisor to watch
    // it, and must still count as free for the carrier assignment.
    db->Execute("UPDATE \"dialers\" SET \"pause\" = FALSE, \"state\" = FALSE");
    setDialer(5, true, false, QString());
    QProcess* p = start(5);
    ASSERT_TRUE(waitFor([&] { return dialerFlag(5, "state"); }, 15000)) << log("ZLConnector5.log").toStdString();
    EXPECT_FALSE(log("ZLConnector5.log").contains("Module resumed"));
    EXPECT_EQ(p->state(), QProcess::Running);
    // The assignment's test of a free connector holds for its row.
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"dialers\" WHERE \"num\" = 5 AND \"run\" = TRUE AND \"state\" = TRUE AND "
                    "\"carrier\" = ''"),
              "1");
    // A stopped connector is no longer ready.
    setDialer(5, false, false, QString());
    ASSERT_TRUE(finished(p, 40000));
    EXPECT_FALSE(dialerFlag(5, "state"));
}

TEST_P(Supervision, SigtermRunsTheClosingSequence)
{
    setDialer(4, true, false, QString());
    db->Execute("UPDATE \"dialers\" SET \"state\" = TRUE WHERE \"num\" = 4");
    QProcess* p = start(4);
    ASSERT_TRUE(waitFor([&] { return countMatching(datagrams(), "^ZLConnector4\\|[^|]+\\|running\\|") >= 1; }, 15000));
    p->terminate();
    ASSERT_TRUE(finished(p, 20000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(log("ZLConnector4.log").trimmed().endsWith("Module Stopped")) << log("ZLConnector4.log").toStdString();
    EXPECT_FALSE(dialerFlag(4, "state"));
    EXPECT_EQ(countMatching(datagrams(), "^ZLConnector4\\|[^|]+\\|stopped\\|"), 1);
}

TEST_P(Supervision, NoDatabaseToOpen)
{
    db->CloseDb();
    closeRaw();
    for (const char* f : {"zephlink.mdb", "zephlink.mdb-wal", "zephlink.mdb-shm", "SqlServerConnectionString.txt"})
        QFile::remove(dbDir() + f);
    if (pg())
        writeFile(dbDir() + "SqlServerConnectionString.txt", "host=127.0.0.1 port=1 dbname=none user=none\r\n");
    QProcess* p = start(6);
    ASSERT_TRUE(finished(p, 60000));
    EXPECT_NE(p->exitCode(), 0);
    const QString own = log("ZLConnector6.log");
    EXPECT_TRUE(own.contains("Failed to open database")) << own.toStdString();
    EXPECT_EQ(countMatching(datagrams(), "^ZLConnector6\\|[^|]+\\|stopped\\|"), 1);
    EXPECT_FALSE(QFile::exists(dbDir() + "zephlink.mdb")) << "an empty database was made";
}

TEST_P(Supervision, TheShippedProgramHasNoTestProtocol)
{
    addCarrier("C1", "tst", "accept", path("journal.txt"));
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\") VALUES ('bob', 'Bob B')");
    db->Execute("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"scheduled\", \"sent\", \"lock\", "
                "\"dialer\", \"last_try\", \"station\") VALUES ('bob', 'alice', 'm', 'C1', TRUE, FALSE, FALSE, 0, "
                "'2000-01-01 00:00:00', 1)");
    setDialer(3, true, true, "C1");
    QProcess p;
    QProcessEnvironment env = environment();
    env.insert("TZ", "UTC");
    p.setProcessEnvironment(env);
    p.start(program("zlconnector3"), {});
    ASSERT_TRUE(p.waitForStarted(10000));
    // The pass ran (last_dialer written) and delivered nothing.
    EXPECT_TRUE(waitFor([&] { return value("SELECT \"last_dialer\" FROM \"carriers\" WHERE \"carrier\" = 'C1'") == "3"; },
                        15000));
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_FALSE(QFile::exists(path("journal.txt")));
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"messages\" WHERE \"sent\" = TRUE OR \"lock\" = TRUE"), "0");
}

}  // namespace
