// zlbench_upgrade: a version-500 database with 100,000 messages, 5,000
// recipients and 20 carriers upgraded to 1000 through the start-up (copy,
// every step with its row checks, the settings upgrade), beside a yardstick
// on the same database in the same program: one full rewrite of messages
// (CREATE TABLE ... AS SELECT and one UPDATE of every row). Printed: both
// times, their ratio against the limit of 25 rewrites, and the upgrade's
// peak memory with 10,000 messages and with 100,000, which stays flat when
// nothing holds the rows. On PostgreSQL also the rewrites counted, read in
// the upgrade's own transaction before it commits: the rows of messages it
// wrote, in whole tables, and the steps that wrote the table anew (it has a
// new file after them), with its whole scans beside. SQLite, then PostgreSQL.
#include "bench/BenchAdmin.h"

#include "admin/shell/AdminDatabaseStart.h"
#include "admin/shell/mdlZLAdmin.h"
#include "database/DatabaseVersions.h"
#include "database/upgrade/UpgradeSteps.h"
#include "shared/db/RecordSet.h"

#include <QElapsedTimer>
#include <QSqlQuery>

#include <sys/resource.h>

#include <cstdio>

namespace {

using namespace BenchAdmin;

// The process's peak resident size since the last reset (VmHWM), so that
// the figure is the upgrade's own and not the filling's before it.
void ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double PeakMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// The server's work on messages inside the upgrade's transaction.
struct MessagesWork {
    qint64 written = -1;  // rows updated or inserted
    qint64 scans = -1;    // whole-table scans begun
    qint64 rewrites = -1; // steps that gave the table a new file
};

qint64 RawNumber(DBObject& db, const QString& sql)
{
    QSqlQuery q(db.GetDb());
    return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
}

// Every step of the chain, watched: a rewrite gives messages a new file, and
// after the last step the transaction's own figures are read.
void WatchTheSteps(MessagesWork& work)
{
    work.rewrites = 0;
    const QString file = QStringLiteral("SELECT relfilenode FROM pg_class WHERE oid = 'messages'::regclass");
    for (const mdlZLAdmin::StepInfo& step : mdlZLAdmin::UpgradeStepList())
        mdlZLAdmin::RegisterUpgradeStep(
            step.name,
            [run = step.run, last = step.name == QLatin1String("UpdateSettings90to100"), &work, file](DBObject& db) {
                const qint64 before = RawNumber(db, file);
                const bool ok = run(db);
                if (RawNumber(db, file) != before)
                    ++work.rewrites;
                QSqlQuery q(db.GetDb());
                if (last &&
                    q.exec(QStringLiteral("SELECT n_tup_upd + n_tup_ins, seq_scan FROM pg_stat_xact_user_tables "
                                          "WHERE relname = 'messages' AND schemaname = current_schema()")) &&
                    q.next()) {
                    work.written = q.value(0).toLongLong();
                    work.scans = q.value(1).toLongLong();
                }
                return ok;
            },
            step.changes);
}

void MakeOld(DBObject& db, int messages)
{
    // The new database the frame made gives way to an old one.
    if (db.Engine() == SqlEngine::Postgres) {
        db.ExecuteOnce(QStringLiteral("DROP SCHEMA public CASCADE"));
        db.ExecuteOnce(QStringLiteral("CREATE SCHEMA public"));
        db.CloseDb();
    } else {
        db.CloseDb();
        for (const char* f : {"zephlink.mdb", "zephlink.mdb-wal", "zephlink.mdb-shm"})
            QFile::remove(ctx().DB_Dir + QLatin1String(f));
    }
    DatabaseVersions::CreateOldDatabase(db, 500);
    Fill(db, QStringLiteral("carriers"), QStringLiteral("\"carrier\", \"dial_type\", \"password\", \"phone_number\""),
         QStringLiteral("('carrier%1', 'eml', 'user%1|pw%1', 'smtp%1.example')"), 20);
    Fill(db, QStringLiteral("users"), QStringLiteral("\"user\", \"full_name\", \"id\", \"carrier\""),
         QStringLiteral("('User%1', 'Recipient %1', '555%1', 'carrier1')"), 5000);
    Fill(db, QStringLiteral("messages"),
         QStringLiteral("\"user\", \"pin\", \"message\", \"carrier\", \"sent\", \"date_time_requested\""),
         QStringLiteral("('User%1', '555%1', 'A message of some length for the rewrite, number %1', 'carrier1', "
                        "TRUE, '2026-01-01 10:00:00')"),
         messages);
}

double Yardstick(DBObject& db)
{
    QElapsedTimer t;
    t.start();
    db.ExecuteOnce(QStringLiteral("CREATE TABLE \"messages_copy\" AS SELECT * FROM \"messages\""));
    db.ExecuteOnce(QStringLiteral("UPDATE \"messages\" SET \"pin\" = \"pin\""));
    const double ms = double(t.elapsed());
    db.ExecuteOnce(QStringLiteral("DROP TABLE \"messages_copy\""));
    return ms;
}

// One upgrade; its time in ms, or a negative value when it did not reach 1000.
double Upgrade(const QString& root, const QString& pgInfo, int messages, double* yardstick, double* peak,
               MessagesWork* work)
{
    const bool made = Prepare(root, pgInfo, [&](DBObject& db) {
        MakeOld(db, messages);
        if (yardstick)
            *yardstick = Yardstick(db);
    });
    if (!made)
        return -1;
    QuietPrompt prompt;
    SetPrompt(&prompt);
    mdlZLAdmin::OwnFolderForTest = ctx().Prog_Dir;
    mdlZLAdmin::ClearUpgradeSteps();
    if (!pgInfo.isEmpty() && work)
        WatchTheSteps(*work);
    ResetPeak();
    QElapsedTimer t;
    t.start();
    int code = -1;
    try {
        mdlZLAdmin::main();
    } catch (const Ended& e) {
        code = e.code;
    }
    const double ms = double(t.elapsed());
    *peak = PeakMb();
    mdlZLAdmin::AdminDb.reset();
    mdlZLAdmin::ClearUpgradeSteps();
    SetPrompt(nullptr);
    DBObject db;
    auto rs = db.OpenRecordset(QStringLiteral("SELECT \"dbversion\" FROM \"settings\""));
    const bool upgraded = !rs->Eof() && rs->Fields(0).toText() == QLatin1String("1000");
    rs.reset();
    // The next run's frame makes its new database in the same server database.
    if (db.Engine() == SqlEngine::Postgres) {
        db.ExecuteOnce(QStringLiteral("DROP SCHEMA public CASCADE"));
        db.ExecuteOnce(QStringLiteral("CREATE SCHEMA public"));
    }
    db.CloseDb();
    if (code != 0 || !upgraded) {
        std::printf("  the upgrade did not complete (end %d)\n", code);
        return -1;
    }
    return ms;
}

bool RunEngine(const QString& name, const QString& pgInfo)
{
    std::printf("%s\n", qPrintable(name));
    std::fflush(stdout);
    double smallPeak = 0, bigPeak = 0;
    {
        QTemporaryDir small(QStringLiteral("/tmp/zlbench-upgrade-XXXXXX"));
        if (Upgrade(small.path() + QLatin1Char('/'), pgInfo, BenchSmoke::Size(10000, 200), nullptr, &smallPeak,
                    nullptr) < 0)
            return false;
    }
    QTemporaryDir home(QStringLiteral("/tmp/zlbench-upgrade-XXXXXX"));
    double yard = 0;
    MessagesWork work;
    const int rows = BenchSmoke::Size(100000, 1000);
    const double ms = Upgrade(home.path() + QLatin1Char('/'), pgInfo, rows, &yard, &bigPeak, &work);
    if (ms < 0)
        return false;
    Report("one rewrite of messages, 100000 rows (ms)", yard, "ms", 0);
    Report("upgrade 500 -> 1000, 100000 messages (ms)", ms, "ms", 0);
    Report("upgrade in rewrites of messages", ms / qMax(1.0, yard), "rewrites", 25);
    if (!pgInfo.isEmpty()) {
        if (work.written < 0 || work.rewrites < 0) {
            std::printf("  the upgrade's work on messages could not be read\n");
            return false;
        }
        Report("rows of messages written, in whole tables", double(work.written) / rows, "tables", 0);
        Report("steps that rewrote messages (a new file)", double(work.rewrites), "rewrites", 0);
        Report("rewrites of messages counted (the two above)", double(work.written) / rows + work.rewrites,
               "rewrites", 25);
        Report("whole scans of messages", double(work.scans), "scans", 0);
    }
    Report("peak memory of the upgrade, 10000 messages (MB)", smallPeak, "MB", 0);
    Report("peak memory of the upgrade, 100000 messages (MB)", bigPeak, "MB", 0);
    return BenchSmoke::Limit(ms / qMax(1.0, yard) <= 25);
}

}  // namespace

int main(int argc, char** argv)
{
    return BenchAdmin::RunBothEngines(argc, argv, "upgrade", RunEngine);
}
