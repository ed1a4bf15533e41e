// The scheduler's idle cost as delivered rows pile up: zlsched runs on a
// queue with nothing to route, once with no kept rows and once with 50,000
// delivered rows kept (until the nightly purge would take them), on SQLite
// and on PostgreSQL (its own throw-away cluster). Prints the share of one
// core it used over 30 seconds once its start's maintenance is over, and the
// ratio of the two (target: within 1.5 x). Exit 2 when a setup step failed.
//
//   build/bench/zlbench_sched_idle [seconds]
#include "tests/bench/BenchConnector.h"
#include "tests/bench/BenchPostgres.h"
#include "tests/support/Wait.h"

#include <QFileInfo>

#include <cstdio>

namespace {

bool g_failed = false;
const int kKept = BenchSmoke::Size(50000, 1000);

// Share of one core zlsched used over seconds, with kept delivered rows.
double idleShare(const QString& pgInfo, int kept, int seconds)
{
    const QString info =
        pgInfo.isEmpty() ? QString() : BenchPostgres::FreshDatabase(pgInfo, QStringLiteral("zlidle%1").arg(kept));
    BenchConnector::Home home("ZLBenchSchedIdle", info);
    if (!home.ok())
        std::exit(2);
    home.RecipientSetUp();
    home.SchedulerMayRun();
    for (int done = 0; done < kept; done += 500) {
        QString sql = QStringLiteral("INSERT INTO \"messages\" (\"user\", \"message\", \"carrier\", \"scheduled\", \"sent\", "
                                     "\"lock\", \"dialer\", \"last_try\", \"date_time_requested\", \"date_time_sent\") VALUES ");
        for (int i = 0; i < 500 && done + i < kept; ++i)
            sql += QStringLiteral("%1('ops', 'delivered', 'BMAIL', TRUE, TRUE, FALSE, 2, '2000-01-01 00:00:00', "
                                  "'2099-01-01 00:00:00', '2099-01-01 00:00:00')")
                       .arg(i ? QStringLiteral(", ") : QString());
        home.db().Execute(sql);
    }
    // The filling's log is folded into the file now: the scheduler's first
    // write would otherwise copy it and count as its idle cost.
    if (pgInfo.isEmpty())
        home.db().Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // The start's maintenance (compacting the kept rows among it) ends when
    // the scheduler writes its connect flag again; the idle cost is what
    // follows. A fixed warm-up let a slow compaction fall into the window.
    const QString flag = home.path(QStringLiteral("Database/connect.flg"));
    QFile::remove(flag);
    QProcess sched;
    sched.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sched.start(BenchConnector::binDir() + QStringLiteral("/zlsched"), {});
    sched.waitForStarted(10000);
    if (!waitFor([&] { return QFileInfo::exists(flag); }, 120000)) {
        std::printf("ZLSCHED WROTE NO CONNECT FLAG in 120 s\n");
        g_failed = true;
    }
    BenchConnector::spin(2000);
    const double before = BenchConnector::cpuMs(sched.processId());
    BenchConnector::spin(seconds * 1000);
    const double used = BenchConnector::cpuMs(sched.processId()) - before;
    sched.kill();
    sched.waitForFinished(5000);
    return before < 0 ? -1 : used / (seconds * 1000.0);
}

void engine(const char* name, const QString& pgInfo, int seconds)
{
    const double empty = idleShare(pgInfo, 0, seconds);
    const double full = idleShare(pgInfo, kKept, seconds);
    std::printf("%-10s scheduler idle: %6.3f %% of a core with 0 kept rows, %6.3f %% with %d   ratio %5.2f "
                "(target 1.5)\n",
                name, empty * 100, full * 100, kKept, empty > 0 ? full / empty : 0.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(BenchSmoke::Size(5, 1), std::atoi(argv[1])) : 30;
    engine("SQLite", QString(), seconds);
    QTemporaryDir state(QStringLiteral("/tmp/zlbsi-XXXXXX"));
    const QString info = BenchPostgres::StartSaying(state.path() + QStringLiteral("/pg"));
    if (info.isEmpty())
        return 2;
    engine("PostgreSQL", info, seconds);
    BenchPostgres::stop(state.path() + QStringLiteral("/pg"));
    return g_failed ? 1 : 0;
}
