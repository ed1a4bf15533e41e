// A halt inside a delivery run of the connector program, on both engines:
// the users table the run reads after its claim is taken away, so that the
// run halts on a database error with its row claimed. As a service (the run
// mode "NTService", started by systemd) the halt asks systemctl to stop the
// unit, and systemctl is a stand-in that answers as the service manager
// does, with SIGTERM: the Stop event that comes back while the halt waits
// runs the closing at once, well before the halt's 30 s are out. Either
// way, as a service or by the window's unload, the halt ends with one
// closing ("Module Stopped" once, the closing's "stopped" datagram after
// the halt's own) and leaves its row as the closing leaves every row the
// connector holds unsent: given back, without an outcome.
//
// The other order: SIGTERM comes while the run retries its failing read, so
// that the Stop event waits for the run, and the run then halts. The
// service manager is stopping the unit already and sends nothing more
// (systemctl is a stand-in that answers nothing): the halt runs the closing
// itself, after its line, at once instead of after the stop timer's 21 s.
#include "connector/ConnectorProgram.h"
#include "support/SignalOnText.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

class ServiceHalt : public ConnectorProgram {
protected:
    void SetUp() override
    {
        ConnectorProgram::SetUp();
        if (HasFatalFailure())
            return;
        // The service manager's answer to "systemctl stop": SIGTERM to the
        // program that asked.
        const QString fake = path("systemctl");
        writeFile(fake, QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\nkill -TERM $PPID\n").arg(calls()).toUtf8());
        QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        addCarrier("C1", "tst", "accept", path("journal.txt"));
        db->Execute("ALTER TABLE \"users\" RENAME TO \"users_gone\"");
    }
    QString calls() const { return path("systemctl.calls"); }
    QProcess* startAs(const QString& runType)
    {
        reg(mdlZLRegistry::ServicesKey, "Run_Type", runType);
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = environment();
        env.insert("TZ", "UTC");
        env.insert("ZL_TEST_SYSTEMCTL", path("systemctl"));
        // Started by systemd: the Start event runs the module start.
        env.remove("INVOCATION_ID");
        if (runType == QLatin1String("NTService"))
            env.insert("INVOCATION_ID", "0123456789abcdef");
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(connectorProgram(1), {});
        EXPECT_TRUE(p->waitForStarted(10000));
        procs.push_back(std::move(p));
        return procs.back().get();
    }
};
ZL_DB_ENGINES(ServiceHalt);

TEST_P(ServiceHalt, AHaltInADeliveryEndsWithOneClosingAndGivesItsRowBack)
{
    const struct {
        const char* runType;
        bool service;
    } modes[] = {{"NTService", true}, {"Application", false}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.runType);
        QFile::remove(calls());
        QFile::remove(path("Logs/ZLConnector1.log"));
        const qsizetype earlier = catcher->take(0, 0).size();
        db->Execute("DELETE FROM \"messages\"");
        addRow("C1");
        const int id = value("SELECT MAX(\"message_id\") FROM \"messages\"").toInt();
        setDialer(1, true, true, "C1");

        QProcess* p = startAs(QLatin1String(m.runType));
        ASSERT_TRUE(finished(p, 60000)) << log("ZLConnector1.log").toStdString();
        // From the halt's stop request to the end.
        const qint64 afterTheRequest = QFileInfo(calls()).lastModified().msecsTo(QDateTime::currentDateTime());
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << "ended by the halt's own end, not the closing";

        const QStringList l = logLines("ZLConnector1.log");
        const QString text = l.join('\n');
        const QStringList halts = l.filter("Program Halted. Database error: 3078 ");
        ASSERT_EQ(halts.size(), 1) << text.toStdString();
        EXPECT_TRUE(halts[0].endsWith(" in Procedure: SendTst")) << halts[0].toStdString();
        EXPECT_EQ(l.filter(QRegularExpression("Module Stopped$")).size(), 1) << text.toStdString();
        EXPECT_TRUE(text.endsWith("Module Stopped")) << text.toStdString();
        if (m.service) {
            EXPECT_EQ(readFile(calls()), "stop --no-block zlconnector1.service\n");
            EXPECT_LT(afterTheRequest, 10000);
        } else {
            EXPECT_FALSE(QFile::exists(calls()));
        }
        // The halt's "stopped" and the closing's.
        EXPECT_EQ(countMatching(datagrams().mid(earlier), "^ZLConnector1\\|[^|]+\\|stopped\\|"), 2);
        // Nothing went out; the row waits for the next connector as it was.
        EXPECT_TRUE(journal(path("journal.txt")).isEmpty());
        EXPECT_FALSE(flag(id, "sent"));
        EXPECT_FALSE(flag(id, "lock"));
        EXPECT_EQ(msg(id, "dialer"), "0");
        EXPECT_EQ(msg(id, "retries"), "0");
        const QString state = value("SELECT \"state\" FROM \"dialers\" WHERE \"num\" = 1").toLower();
        EXPECT_TRUE(state == "0" || state == "false") << state.toStdString();
    }
}

TEST_P(ServiceHalt, AStopThatWaitsForTheRunIsClosedByTheHaltThatEndsIt)
{
    // A stop job already under way: a second request gets no second SIGTERM.
    writeFile(path("systemctl"), QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(calls()).toUtf8());
    QFile::setPermissions(path("systemctl"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    addRow("C1");
    const int id = value("SELECT MAX(\"message_id\") FROM \"messages\"").toInt();
    setDialer(1, true, true, "C1");

    QProcess* p = startAs(QStringLiteral("NTService"));
    {
        // SIGTERM once the run's read has failed and waits to be tried again.
        SignalOnText stop(path("Logs/ZLConnector1.log"), " - Retrying...", TestSignal::ChildOf(*p));
        ASSERT_TRUE(finished(p, 60000)) << log("ZLConnector1.log").toStdString();
        ASSERT_TRUE(stop.Sent()) << log("ZLConnector1.log").toStdString();
        // The data layer's last tries and the closing; the stop timer's 21
        // ticks and the halt's 30 s pause would both lie past this.
        EXPECT_LT(stop.MsSinceSent(), 15000);
    }
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0) << "ended by the closing";
    const QStringList l = logLines("ZLConnector1.log");
    const QString text = l.join('\n');
    const QStringList halts = l.filter("Program Halted. Database error: 3078 ");
    ASSERT_EQ(halts.size(), 1) << text.toStdString();
    EXPECT_TRUE(halts[0].endsWith(" in Procedure: SendTst")) << halts[0].toStdString();
    EXPECT_EQ(l.filter(QRegularExpression("Module Stopped$")).size(), 1) << text.toStdString();
    EXPECT_TRUE(text.endsWith("Module Stopped")) << text.toStdString();
    EXPECT_FALSE(QFile::exists(calls())) << "asked the service manager again: " << readFile(calls()).toStdString();
    EXPECT_EQ(countMatching(datagrams(), "^ZLConnector1\\|[^|]+\\|stopped\\|"), 2);
    EXPECT_TRUE(journal(path("journal.txt")).isEmpty());
    EXPECT_FALSE(flag(id, "sent"));
    EXPECT_FALSE(flag(id, "lock"));
    EXPECT_EQ(msg(id, "dialer"), "0");
}

}  // namespace
