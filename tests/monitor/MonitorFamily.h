// The monitor in process beside the real family on both engines: DeliveringFamily's program folder
// with zlsched, zlconnector1 (carrier testc, accepting), zlconnector3 (permc, failing for good) and
// zlgascii with its desktop hand-over, started by zephlink; recipients alice (testc), bob (permc)
// and ops (ascii_service, an idle carrier), who gets the alerts for failures, starts, stops and
// stalls. Helpers queue rows, count, find pids and drain the socket.
#pragma once

#include "MonitorFixture.h"

#include "service/DeliveringFamily.h"
#include "support/FixtureModes.h"

#include <QFile>

#include <csignal>

#include <sys/stat.h>

using zlmonitor::status_board;
using zlmonitor::status_monitor;

class MonitorFamily : public MonitorOn<DeliveringFamily> {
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
            FixtureModes::Folder(path(QLatin1String(sub)));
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
        TestSignal::SendEach(ourRunning(), SIGCONT);
        MonitorOn<DeliveringFamily>::TearDown();
    }
    // The one process of that module in this home, with its start time (a
    // pid of 0 while there is none).
    TestSignal::Process Found(const QString& name) const
    {
        const QList<TestSignal::Process> found = ourRunning(name);
        return found.size() == 1 ? found[0] : TestSignal::Process{};
    }
    qint64 Pid(const QString& name) const { return Found(name).pid; }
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
    // Whether pid holds a write lock on the database file or its WAL index
    // (the writers' lock lives there).
    bool HoldsDatabaseWriteLock(qint64 pid) const
    {
        QList<QByteArray> inodes;
        for (const char* suffix : {"", "-shm", "-wal", "-journal"}) {
            struct stat st {};
            if (::stat((dbDir() + QStringLiteral("zephlink.mdb") + QLatin1String(suffix)).toLocal8Bit().constData(),
                       &st) == 0)
                inodes << QByteArray::number(quint64(st.st_ino));
        }
        for (const QByteArray& line : readFile(QStringLiteral("/proc/locks")).split('\n')) {
            if (line.contains("->"))
                continue;  // waiting for a lock, not holding it
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() >= 8 && f[1] == "POSIX" && f[3] == "WRITE" && f[4] == QByteArray::number(pid) &&
                inodes.contains(f[5].mid(f[5].lastIndexOf(':') + 1)))
                return true;
        }
        return false;
    }
    // Whether a session of the family's database waits inside a transaction
    // (as one of a stopped program would, holding its row locks).
    bool TransactionLeftOpen()
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                    "AND pid <> pg_backend_pid() AND state LIKE 'idle in transaction%'")) > 0;
    }
    // Stops the processes at a moment none of them is writing: a program
    // stopped inside a write would stop every other program's writes, the
    // scheduler's beat among them, which is another failure than the one
    // under test. On PostgreSQL no session may be left inside a transaction
    // (a running program's passes soon; a stopped one's would stay).
    void StopOutsideWrites(const QList<TestSignal::Process>& found)
    {
        ASSERT_TRUE(waitFor([&] {
            TestSignal::SendEach(found, SIGSTOP);
            const bool stopped = waitFor([&] {
                for (const TestSignal::Process& p : found)
                    if (!Stopped(p.pid))
                        return false;
                return true;
            });
            bool writing = pg() && TransactionLeftOpen();
            for (const TestSignal::Process& p : found)
                writing = writing || HoldsDatabaseWriteLock(p.pid);
            if (stopped && !writing)
                return true;
            TestSignal::SendEach(found, SIGCONT);
            return false;
        }, 60000));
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

    // One virtual minute: the tick comes once each of the live modules has
    // beaten since the last one.
    void TickAfterBeats(const QStringList& live)
    {
        QStringList silent;
        ASSERT_TRUE(waitFor([&] {
            silent.clear();
            for (const QString& m : live)
                if (!status_board().modules[zlmonitor::WatchedIndex(m)].heard)
                    silent << m;
            return silent.isEmpty();
        }, 60000)) << "not heard: " << silent.join(',').toStdString() << "\n" << Logs().toStdString();
        board->Inactivity_Timer_Timer();
    }
    // A hand-over value as the interface publishes it.
    static QString TransferValue(const char* name)
    {
        return mdlZLRegistry::QueryValueLM(InputHandOver::TransferKey, QLatin1String(name));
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

