// The monitor in process with the real family on both engines: zlsched,
// zlconnector1 (accepting carrier) and zlconnector3 (permanently failing
// carrier) as the connector's test build, and zlgascii with its desktop
// hand-over on. Seen on the board: the counters of the connectors and the
// totals, the scheduler's routed and pending counts, the greens of the
// heartbeats, the log rows; the failed-message alert once a minute, queued
// by the real zlgascii as a page for ops from "ZL_Monitor"; a connector
// stopped by SIGSTOP stalls and comes back once, and a scheduler ended by
// SIGTERM says so in a stop alert and raises no stall alert.
#include "MonitorFixture.h"

#include "service/DeliveringFamily.h"

#include <QFile>

#include <csignal>

namespace {

using namespace ZLMonitor_Module;
using zlmonitor::status_monitor;
using zlmonitor::status_board;

class FamilyBoard : public MonitorOn<DeliveringFamily> {
protected:
    void SetUp() override
    {
        MonitorOn<DeliveringFamily>::SetUp();
        if (HasFatalFailure())
            return;
        copy(peers() + QStringLiteral("/zlconnector_test"), QStringLiteral("zlconnector3"));
        copy(binDir() + QStringLiteral("/zlgascii"), QStringLiteral("zlgascii"));
        // The family reports to the monitor under test, not to the catcher.
        put(mdlZLRegistry::MonitorKey, "ZLM_Port", QString::number(port));
        drop = path(QStringLiteral("Ascii/"));
        for (const char* sub : {"Ascii/process", "Ascii/good", "Ascii/bad", "Logs"})
            QDir().mkpath(path(QLatin1String(sub)));
        const auto sql = [&](const QString& s, const QVariantList& p = {}) { db->Execute(s, -1, p); };
        sql(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"phone_number\", \"modem_settings\", "
                           "\"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\") "
                           "VALUES ('permc', 'tst', ?, 'permanent', 0, 0, 0, 160), "
                           "('idle', 'tst', ?, 'accept', 0, 0, 0, 160)"),
            {journal(), path(QStringLiteral("idle.txt"))});
        sql(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\", \"ascii_service\") VALUES "
                           "('bob', 'Bob B', 'permc', FALSE), ('ops', 'Operators', 'idle', TRUE)"));
        sql(QStringLiteral("UPDATE \"dialers\" SET \"run\" = FALSE, \"carrier\" = '', \"dedicated\" = FALSE"));
        sql(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE, \"carrier\" = 'testc', \"dedicated\" = TRUE "
                           "WHERE \"num\" = 1"));
        sql(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE, \"carrier\" = 'permc', \"dedicated\" = TRUE "
                           "WHERE \"num\" = 3"));
        sql(QStringLiteral("UPDATE \"settings\" SET \"rizedavi_poll\" = 1, \"rizedavi_reg_int\" = TRUE, \"rizedavi_enabled\" = TRUE, "
                           "\"rizedavi_path\" = ?"),
            {drop});
        sql(QStringLiteral("UPDATE \"control\" SET \"rizedavi_run\" = TRUE, \"rizedavi_pause\" = FALSE, "
                           "\"zephlink_run\" = TRUE, \"sched_run\" = TRUE, \"sched_pause\" = FALSE"));
        using namespace mdlZLRegistry;
        put(ServicesKey, "Connector3_Run", QStringLiteral("true"));
        put(ServicesKey, "RizEdavi_Run", QStringLiteral("true"));
        SetUserText("QCP_Recipient", "ops");
        SetUserText("Alert_Failed", "True");
        SetUserText("Alert_Start_Stop", "True");
        SetUserText("Alert_Stalled", "True");
    }
    void TearDown() override
    {
        for (qint64 pid : ourProcesses())
            ::kill(pid_t(pid), SIGCONT);
        MonitorOn<DeliveringFamily>::TearDown();
    }
    // The one process of that module in this home, 0 while there is none.
    qint64 Pid(const QString& name) const
    {
        const QList<qint64> pids = ourProcesses(name);
        return pids.size() == 1 ? pids[0] : 0;
    }
    void queueFor(const QString& user, const QString& text)
    {
        static int transaction = 7000;
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        db->Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"message\", \"frm\", \"date_time_requested\", "
                                   "\"last_try\", \"station\", \"transaction\", \"original_recipient\", "
                                   "\"last_recipient\") VALUES (?, ?, 'ops', ?, '2000-01-01 00:00:00', 10, ?, ?, ?)"),
                    -1, {user, text, now, ++transaction, user, user});
    }
    int count(const QString& sql) { return value(sql).toInt(); }
    static bool Stopped(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray s = stat.readAll();
        const int close = s.lastIndexOf(')');
        return close > 0 && s.mid(close + 2, 1) == "T";
    }
    // What the socket already holds, handed over now.
    void Drain()
    {
        udp().udp_control_DataArrival();
        udp().tmrData_Timer();
    }
    QStringList SchedulerRows()
    {
        QStringList rows;
        zlmonitor::ModuleLogWindow* w = board->logWindow(zlmonitor::LogWindowIndex("scheduler_monitor"));
        for (int i = 0; w && i < w->ListCount(); ++i)
            rows << w->RowText(i);
        return rows;
    }

    // The family's log files, for a failure's message.
    QString Logs() const
    {
        QString out;
        for (const QString& f : QDir(path(QStringLiteral("Logs"))).entryList(QDir::Files))
            out += f + QStringLiteral(":\n") +
                   QString::fromLatin1(readFile(path(QStringLiteral("Logs/")) + f)).right(3000) + QLatin1Char('\n');
        return out;
    }

    QString OpsRows()
    {
        QString out;
        auto rs = db->OpenRecordset(QStringLiteral("SELECT \"user\", \"frm\", \"message\" FROM \"messages\""));
        for (; !rs->Eof(); rs->MoveNext())
            out += rs->Fields(0).toText() + "|" + rs->Fields(1).toText() + "|" + rs->Fields(2).toText() + "\n";
        return out;
    }

    QString drop;
};
ZL_DB_ENGINES(FamilyBoard);

TEST_P(FamilyBoard, TheFamilyOnTheBoardItsAlertsPagedAndAStallWithItsComeback)
{
    Start();
    for (int i = 0; i < 4; ++i)
        queueFor(QStringLiteral("alice"), QStringLiteral("good %1").arg(i));
    for (int i = 0; i < 2; ++i)
        queueFor(QStringLiteral("bob"), QStringLiteral("bad %1").arg(i));
    // The supervisor starts the modules and starts again those that the
    // scheduler's first cleanup ends.
    startZephlink();

    ASSERT_TRUE(waitFor([&] { return Box("d1_good") == "4" && Box("d3_bad") == "2"; }, 40000))
        << "d1_good " << Box("d1_good").toStdString() << " d3_bad " << Box("d3_bad").toStdString() << "\n"
        << Logs().toStdString();
    EXPECT_EQ(Box("dialers_good"), "4");
    EXPECT_EQ(Box("dialers_bad"), "2");
    EXPECT_EQ(Box("zl_good"), "4");
    EXPECT_EQ(Box("zl_bad"), "2");
    // Every row was routed, and came from a desktop client's station.
    // The scheduler routes the monitor's own pages as well.
    EXPECT_EQ(Box("gui_good"), "6");
    EXPECT_TRUE(waitFor([&] {
        return Box("sd_good").toInt() == count("SELECT COUNT(*) FROM \"messages\" WHERE \"scheduled\" = TRUE");
    }));
    const QList<qint32> greens = {status_monitor::kBrightGreen, status_monitor::kDarkGreen};
    for (const char* label : {"d1_label", "d3_label", "sd_label", "ga_label"})
        EXPECT_TRUE(greens.contains(Color(label))) << label;
    ASSERT_TRUE(waitFor([&] { return !SchedulerRows().filter("Module Started (v10.0.0)").isEmpty(); }));
    zlmonitor::ModuleLogWindow* c1Window = board->logWindow(zlmonitor::ConnectorWindowIndex(1));
    ASSERT_TRUE(c1Window);
    bool successful = false;
    for (int i = 0; i < c1Window->ListCount(); ++i)
        successful = successful || c1Window->RowText(i).mid(21).startsWith("SUCCESSFUL");
    EXPECT_TRUE(successful);

    // Two failures, one alert in the minute; the real zlgascii pages it.
    EXPECT_EQ(AlertTexts().count("Message failed on ZLConnector3") +
                  count("SELECT COUNT(*) FROM \"messages\" WHERE \"message\" = 'Message failed on ZLConnector3'"),
              1);
    ASSERT_TRUE(waitFor([&] {
        return count("SELECT COUNT(*) FROM \"messages\" WHERE \"user\" = 'ops' AND \"frm\" = 'ZL_Monitor' AND "
                     "\"message\" = 'Message failed on ZLConnector3'") == 1;
    }, 60000)) << OpsRows().toStdString() << AlertTexts().join(" / ").toStdString() << notices.join(" / ").toStdString();
    EXPECT_TRUE(waitFor([&] {
        return Box("ga_good") == QString::number(count("SELECT COUNT(*) FROM \"messages\" WHERE \"user\" = 'ops'"));
    }));
    Screenshot(*board, "status_monitor_family");

    // SIGSTOP of connector 1 after a heartbeat: three ticks to its stall.
    const qint64 pid = Pid(QStringLiteral("zlconnector1"));
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(waitFor([&] { return status_board().connector(1).heard; }));
    ::kill(pid_t(pid), SIGSTOP);
    ASSERT_TRUE(waitFor([&] { return Stopped(pid); }));
    Drain();  // loopback datagrams sent before the stop are in the socket
    status_board().connector(1).heard = true;
    // Virtual minutes: each tick comes once the live modules have beaten.
    const auto tick = [&] {
        ASSERT_TRUE(waitFor([&] {
            for (const char* m : {"Zephlink", "ZLSched", "ZLGAscii", "ZLConnector3"})
                if (!status_board().modules[zlmonitor::WatchedIndex(QLatin1String(m))].heard)
                    return false;
            return true;
        }, 60000));
        board->Inactivity_Timer_Timer();
    };
    tick();
    tick();
    EXPECT_NE(Color("d1_label"), status_monitor::kDarkRed);
    EXPECT_NE(Color("dialers_label"), status_monitor::kDarkRed);  // connector 3 still beats
    tick();
    EXPECT_EQ(Color("d1_label"), status_monitor::kDarkRed);
    tick();
    EXPECT_EQ(AlertTexts().count("ZL Connector1 module has stalled") +
                  count("SELECT COUNT(*) FROM \"messages\" WHERE \"message\" = 'ZL Connector1 module has stalled'"),
              1);
    ::kill(pid_t(pid), SIGCONT);
    ASSERT_TRUE(waitFor([&] {
        return count("SELECT COUNT(*) FROM \"messages\" WHERE \"frm\" = 'ZL_Monitor' AND "
                     "\"message\" = 'Connector1 module is running'") == 1;
    }, 60000));

    // SIGTERM of the scheduler, with the supervisor gone so that nobody
    // starts it again: its stop alert, dark red, and no stall alert.
    zephlink->kill();
    zephlink->waitForFinished(5000);
    const qint64 sched = Pid(QStringLiteral("zlsched"));
    ASSERT_NE(sched, 0);
    ::kill(pid_t(sched), SIGTERM);
    ASSERT_TRUE(waitFor([&] { return Pid(QStringLiteral("zlsched")) == 0; }, 60000));
    const auto paged = [&](const char* text) {
        return count(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"frm\" = 'ZL_Monitor' AND "
                                    "\"message\" = '%1'")
                         .arg(QLatin1String(text)));
    };
    ASSERT_TRUE(waitFor([&] { return paged("ZLSched Module Stopped") == 1; }, 60000)) << OpsRows().toStdString();
    EXPECT_EQ(Color("sd_label"), status_monitor::kDarkRed);
    for (int i = 0; i < 3; ++i)
        board->Inactivity_Timer_Timer();
    EXPECT_EQ(AlertTexts().count("ZL Scheduler module has stalled") + paged("ZL Scheduler module has stalled"), 0);
}

}  // namespace
