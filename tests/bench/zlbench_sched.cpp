// Benchmark of the scheduler's maintenance: MB/s of trimming and of
// archiving (with zip) a 50 MB log, and seconds of the purge and resets over
// 100,000 messages rows on SQLite and on PostgreSQL (its own throw-away
// cluster through scripts/pg-throwaway.sh). No target; exit 2 when a setup
// step fails.
#include "database/DatabaseCreation.h"
#include "scheduler/MaintenancePurge.h"
#include "scheduler/trim_log.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "BenchPostgres.h"
#include "BenchSmoke.h"
#include "support/FixtureModes.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// 50 * 1024 * 1024 = 52,428,800 bytes at the larger size.
const qint64 kLogBytes = BenchSmoke::Size<qint64>(50, 1) * 1024 * 1024;
// Both sizes are even, so kRows / 2 in the purge check is exactly the number of unsent rows.
const int kRows = BenchSmoke::Size(100000, 2000);
bool g_failed = false;

// Does not return, so callers go on without a check of their own after it.
[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "setup failed: %s\n", qPrintable(what));
    std::exit(2);
}

// Half yesterday's lines, half today's, 100 bytes each with CR LF.
void writeLog(const QString& file, const QDate& today)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(file);
    // 52,428,800 / 100 = 524,288 lines. A remainder is dropped: at 1 MB it is 10,485 lines, 76
    // bytes short of kLogBytes.
    const qint64 lines = kLogBytes / 100;
    for (qint64 i = 0; i < lines; ++i) {
        const QDate d = i < lines / 2 ? today.addDays(-1) : today;
        QByteArray l = (d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 12:00:00  line %1 ").arg(i))
                           .toLatin1();
        l += QByteArray(98 - l.size(), 'x') + "\r\n";
        f.write(l);
    }
}

void benchLogs(const QString& logs)
{
    const QDate today = QDate::currentDate();
    const QString log = logs + QStringLiteral("ZLBench.log");

    writeLog(log, today);
    zlsched::TrimLogSettings trim;
    // Half the file's size, 26,214,400 at 50 MB, which fits the 32-bit setting.
    trim.log_length = qint32(kLogBytes / 2);
    QElapsedTimer t;
    t.start();
    // Only the bare name is passed; the file was written to the folder main gives as logs, which
    // is ctx().Log_Dir.
    zlsched::trim_log(QStringLiteral("ZLBench.log"), trim);
    const double trimS = t.nsecsElapsed() / 1e9;
    const double mb = double(kLogBytes) / (1024 * 1024);
    // The rate counts the whole file and not just the part kept: 50 MB in 0.5 s print as 100 MB/s.
    std::printf("trim %.0f MB log to %.1f MB:        %8.1f MB/s (%.2f s)\n", mb, mb / 2, mb / trimS, trimS);

    // The trim has changed the file, so it is written anew; opening with Truncate drops what was
    // left of it.
    writeLog(log, today);
    zlsched::TrimLogSettings archive;
    archive.ArchiveLogs = true;
    archive.ZipLogArchive = true;
    t.restart();
    zlsched::trim_log(QStringLiteral("ZLBench.log"), archive);
    const double archS = t.nsecsElapsed() / 1e9;
    std::printf("archive %.0f MB log (half zipped):  %8.1f MB/s (%.2f s)\n", mb, mb / archS, archS);
}

void seed(DBObject& db)
{
    QSqlQuery q(db.GetDb());
    // 40 days back, beyond the 30 that benchPurge passes in its settings.
    const QString old = mdlDatabase::NowCorrected().addDays(-40).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString ahead = mdlDatabase::NowCorrected().addDays(1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Half old sent rows (purged), half unsent claimed rows (reset).
    const QString sql = db.Engine() == SqlEngine::Postgres
                            ? QStringLiteral("INSERT INTO \"messages\" (\"message\", \"sent\", \"lock\", \"dialer\", "
                                             "\"date_time_requested\", \"last_try\") SELECT 'bench', x %% 2 = 0, "
                                             "TRUE, 3, '%1', '%2' FROM generate_series(1, %3) AS x")
                            : QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < "
                                             "%3) INSERT INTO \"messages\" (\"message\", \"sent\", \"lock\", \"dialer\", "
                                             "\"date_time_requested\", \"last_try\") SELECT 'bench', x %% 2 = 0, 1, 3, "
                                             "'%1', '%2' FROM c");
    // The first call fills %1 and %2 together, the second takes the lowest marker left, %3. Only
    // then is "x %% 2" turned into "x % 2", which makes even x sent and odd x unsent.
    QString text = sql.arg(old, ahead).arg(kRows);
    text.replace(QStringLiteral("%%"), QStringLiteral("%"));
    if (!q.exec(text))
        fail(q.lastError().text());
}

// Creates, fills, purges, checks and closes one database. The engine name is only a label; which
// engine is used depends on what main has set up before the call.
void benchPurge(const char* engine)
{
    auto db = std::make_unique<DBObject>();
    if (!CreateNewDatabase(*db))
        fail(QStringLiteral("database creation"));
    seed(*db);
    QElapsedTimer t;
    t.start();
    zlsched::PurgeAndResetFlags(*db, zlsched::PurgeSettings{VbValue(qint32(30)), false});
    // The time is read here, before the check below runs its query.
    std::printf("%-10s purge and resets over %d rows: %6.2f s\n", engine, kRows, t.nsecsElapsed() / 1e9);
    // The old sent half is gone; the claimed unsent half is free again.
    auto rs = db->OpenRecordset(QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN \"lock\" = TRUE OR \"dialer\" <> 0 "
                                               "THEN 1 ELSE 0 END) FROM \"messages\""));
    // A null result becomes -1, which fails the check. SUM gives null over an empty table, so a
    // purge that removed every row cannot pass as 0 still claimed.
    const int left = rs->Fields(0).toCLng().value_or(-1), held = rs->Fields(1).toCLng().value_or(-1);
    // The recordset is released before CloseDb closes the database it reads from.
    rs.reset();
    // With 100,000 rows, 50,000 must be left and none of them may have a lock or a dialer.
    if (left != kRows / 2 || held != 0) {
        std::printf("%-10s THE PURGE LEFT %d ROWS of %d, %d STILL CLAIMED\n", engine, left, kRows / 2, held);
        g_failed = true;
    }
    db->CloseDb();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // in order with the cluster script's lines
    QTemporaryDir home(QStringLiteral("/tmp/zlbs-XXXXXX"));
    qputenv("ZEPHLINK_HOME", home.path().toUtf8());
    for (const char* sub : {"Database", "Logs"})
        FixtureModes::Folder(home.path() + QLatin1Char('/') + QLatin1String(sub));
    ctx().ModuleName = QStringLiteral("ZLSched");
    ctx().Prog_Dir = QDir(app.applicationDirPath()).absoluteFilePath(QStringLiteral("../bin")) + QLatin1Char('/');
    ctx().DB_Dir = home.path() + QStringLiteral("/Database/");
    ctx().Log_Dir = home.path() + QStringLiteral("/Logs/");
    // Pauses that go through this hook return at once and add nothing to the measured times.
    ctx().pauseHook = [](double) {};
    // Comes after the folders and ctx() are set and before the first trim_log call.
    mdlZLErrorLogging::InitLogQueues();

    benchLogs(ctx().Log_Dir);
    benchPurge("SQLite");

    const QString state = home.path() + QStringLiteral("/pgstate");
    const QString info = BenchPostgres::start(state);
    if (info.isEmpty())
        fail(QStringLiteral("could not start the PostgreSQL cluster"));
    // Removes the database file of the SQLite run, already closed by benchPurge, before the second
    // engine is set up.
    QFile::remove(ctx().DB_Dir + QStringLiteral("zephlink.mdb"));
    // The family's own file, closed to the group whatever the umask.
    FixtureModes::File(ctx().DB_Dir + QStringLiteral("SqlServerConnectionString.txt"), info.toUtf8() + "\r\n");
    benchPurge("PostgreSQL");
    BenchPostgres::stop(state);
    // 1 means a purge left the wrong rows; failed setup steps have already ended the run with 2
    // through fail.
    return g_failed ? 1 : 0;
}
