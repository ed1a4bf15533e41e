// Benchmark of the scheduler's routing and connector assignment on both
// engines: plain rows routed per second (1,000 rows), member rows routed
// per second for one group of 200 members, and the time of one assignment
// over 50 carriers and 16 connectors. Starts its own throw-away PostgreSQL
// cluster through scripts/pg-throwaway.sh; no target, numbers only.
#include "database/DatabaseCreation.h"
#include "scheduler/SchedRouting.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "support/FixtureModes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "BenchPostgres.h"
#include "BenchSmoke.h"
#include "support/FixtureModes.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Any error handed to this reporter ends the whole run with exit code 2, so a statement that
// failed is never timed as if it had done its work.
class FailingReporter : public ErrorReporter {
public:
    void HandleError(const ZlError& e, const QString& procedureText) override
    {
        std::fprintf(stderr, "%s: %d %s\n", qPrintable(procedureText), e.number, qPrintable(e.description));
        std::exit(2);
    }
};

QString dt(const QDateTime& d) { return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Set by routeAll on a wrong row count and turned into exit code 1 by main. The run goes on after
// it is set, so later figures are still printed.
bool g_failed = false;
// Used both for the rows inserted and for the count routeAll expects, so the check holds at either
// size.
const int kRows = BenchSmoke::Size(1000, 100);
const int kMembers = BenchSmoke::Size(200, 20);

// Routes until nothing is left; the rows routed per second. Fewer or more
// routed rows than expected fail the run.
double routeAll(SchedRouting& r, DBObject& db, const QString& countWhere, int expected)
{
    QElapsedTimer t;
    t.start();
    // The work is done in the condition: each call routes some rows and returns true while another
    // call is needed. The time is read before the COUNT query, which therefore stays out of the
    // rate.
    while (r.schedule_messages()) {
    }
    // Milliseconds to seconds: 1,000 rows in 250 ms give 1000 / 0.25 = 4,000 per second.
    const double s = t.elapsed() / 1000.0;
    auto rs = db.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE ") + countWhere);
    const int routed = rs->Fields(0).toCLng().value_or(0);
    if (routed != expected) {
        std::printf("ROUTED %d ROWS of %d\n", routed, expected);
        g_failed = true;
    }
    return routed / s;
}

// Runs three measurements in a fixed order on one database. The later ones build on the earlier
// rows: the group's members use carrier c1 and the assignment uses c0 to c49, all inserted for the
// first measurement.
void bench(DBObject& db, const char* engine)
{
    // A minute in the past, so the requested time has already come when routing starts.
    const QDateTime due = QDateTime::currentDateTime().addSecs(-60);
    SchedRouting routing(db);
    routing.retry_interval = 10;
    routing.dialer_threshold = 10;
    db.Execute(QStringLiteral("DELETE FROM \"users\""));
    db.Execute(QStringLiteral("DELETE FROM \"messages\""));
    db.Execute(QStringLiteral("DELETE FROM \"carriers\""));
    for (int i = 0; i < 50; ++i) {
        db.Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"carrier\", \"ascii_service\") VALUES (?, ?, TRUE)"),
                   -1, {QStringLiteral("u%1").arg(i), QStringLiteral("c%1").arg(i)});
        // Every third carrier is "tap": i = 0, 3, ... 48 gives 17 of them, the other 33 are "eml".
        db.Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\") VALUES (?, ?)"), -1,
                   {QStringLiteral("c%1").arg(i), i % 3 ? QStringLiteral("eml") : QStringLiteral("tap")});
    }
    // One transaction for the whole filling, so that it does not pay for a commit per row. At
    // 1,000 rows each of the 50 users gets 20.
    db.Transaction([&] {
        for (int i = 0; i < kRows; ++i)
            db.Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"date_time_requested\", \"transaction\")"
                                      " VALUES (?, ?, ?)"),
                       -1, {QStringLiteral("u%1").arg(i % 50), dt(due), i + 1});
    });
    std::printf("%-10s plain rows routed:  %7.0f per second\n", engine,
                routeAll(routing, db, QStringLiteral("\"scheduled\" = TRUE"), kRows));

    // The plain rows have to go first: they are scheduled and not for 'G', so the next count would
    // take them for member rows.
    db.Execute(QStringLiteral("DELETE FROM \"messages\""));
    db.Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"carrier\", \"group\") VALUES ('G', 'gc', TRUE)"));
    db.Transaction([&] {
        for (int i = 0; i < kMembers; ++i) {
            db.Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"carrier\") VALUES (?, 'c1')"), -1,
                       {QStringLiteral("m%1").arg(i)});
            db.Execute(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('G', ?)"), -1,
                       {QStringLiteral("m%1").arg(i)});
        }
    });
    // A single message to the group; routing has to turn it into one row per member. The count
    // below leaves out the row of 'G' itself.
    db.Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"date_time_requested\", \"transaction\")"
                              " VALUES ('G', ?, 5000)"),
               -1, {dt(due)});
    std::printf("%-10s group member rows:  %7.0f per second\n", engine,
                routeAll(routing, db, QStringLiteral("\"scheduled\" = TRUE AND \"user\" <> 'G'"), kMembers));

    db.Execute(QStringLiteral("DELETE FROM \"messages\""));
    db.Transaction([&] {
        // These rows are inserted as already scheduled, 20 for each of the 50 carriers, so only
        // the assignment is left to do.
        for (int i = 0; i < 50 * 20; ++i)
            db.Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"carrier\", \"scheduled\", \"priority\")"
                                      " VALUES ('u', ?, TRUE, 100)"),
                       -1, {QStringLiteral("c%1").arg(i % 50)});
    });
    db.Execute(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE, \"state\" = TRUE, \"dedicated\" = FALSE,"
                              " \"port\" = \"num\" % 2"));
    QElapsedTimer t;
    const int calls = BenchSmoke::Size(20, 2);
    qint64 total = 0;
    for (int i = 0; i < calls; ++i) {
        // Every call starts with no connector assigned; otherwise the second call would find the
        // first one's result. The reset runs before the timer starts and is not counted.
        db.Execute(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = ''"));
        t.start();
        routing.schedule_dialers();
        total += t.nsecsElapsed();
    }
    // Nanoseconds to milliseconds per call: 50,000,000 ns over 20 calls print as 2.50 ms.
    std::printf("%-10s one assignment:     %7.2f ms (50 carriers, 16 connectors)\n", engine, total / 1e6 / calls);
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home(QStringLiteral("/tmp/zlbr-XXXXXX"));
    // Both variables point into the temporary folder before any database is created, so the files
    // of the run stay out of the user's own home.
    qputenv("ZEPHLINK_HOME", home.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    FailingReporter reporter;
    SetErrorReporter(&reporter);
    ctx().ModuleName = QStringLiteral("ZLSched");
    ctx().LogEnabled = false;
    ctx().Prog_Dir = QDir(app.applicationDirPath()).absoluteFilePath(QStringLiteral("../bin")) + QLatin1Char('/');
    // The closing slash is needed, since file and folder names are appended to these paths as they
    // are.
    ctx().DB_Dir = home.path() + QStringLiteral("/Database/");
    ctx().Log_Dir = home.path() + QStringLiteral("/Logs/");
    FixtureModes::Folder(ctx().DB_Dir + QStringLiteral("MailIn"));
    FixtureModes::Folder(ctx().DB_Dir + QStringLiteral("MailOut"));

    {
        // The block closes the SQLite database before the connection file for the second engine is
        // written.
        DBObject db;
        CreateNewDatabase(db);
        bench(db, "SQLite");
    }

    const QString state = home.path() + QStringLiteral("/pgstate");
    const QString info = BenchPostgres::StartSaying(state);
    if (info.isEmpty())
        return 2;
    // The family's own file, closed to the group whatever the umask.
    FixtureModes::File(ctx().DB_Dir + QStringLiteral("SqlServerConnectionString.txt"), info.toUtf8());
    {
        DBObject db;
        db.OpenDb(1, false);
        CreateNewDatabase(db);
        bench(db, "PostgreSQL");
    }
    BenchPostgres::stop(state);
    // 0 when the counts were right, 1 when a count was off; 2 is kept for a failed setup or a
    // reported error.
    return g_failed ? 1 : 0;
}
