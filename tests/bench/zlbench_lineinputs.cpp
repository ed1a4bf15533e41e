// Benchmark of the web-form input, on SQLite and on a throw-away PostgreSQL
// cluster (scripts/pg-throwaway.sh): form files a second through the file
// pass (1,000 files of one recipient each), as a ratio of the same engine's
// bare insert of the same rows measured in the same run. The TAP and serial
// line rates are not measured here yet.
#include "database/DatabaseCreation.h"
#include "inputs/web/WebReader.h"
#include "inputs/web/WebState.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/input/InputQueueRow.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"

#include "BenchPostgres.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kFiles = 1000;
QString g_home;

std::unique_ptr<DBObject> freshDatabase()
{
    for (const char* f : {"zephlink.mdb", "zephlink.mdb-wal", "zephlink.mdb-shm"})
        QFile::remove(ctx().DB_Dir + QLatin1String(f));
    auto db = std::make_unique<DBObject>();
    if (!CreateNewDatabase(*db))
        qFatal("database creation failed");
    db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"web_service\") VALUES ('alice', TRUE)"));
    return db;
}

// The same rows through the shared queue-row writer alone: what the engine
// costs, without the files, their parsing and the recipient lookup.
double bareRowsPerSecond(DBObject& db)
{
    InputQueueRow::QueueRow row;
    row.station = 4;
    row.creator_name = QStringLiteral("ZovEra");
    row.user = row.original_recipient = QStringLiteral("alice");
    row.frm = QStringLiteral("web desk");
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kFiles; ++i) {
        row.message = QStringLiteral("Tank %1 level 95%\r\n").arg(i);
        row.transaction = i;
        InputQueueRow::InsertQueueRow(db, row, "bench");
    }
    const qint64 ms = qMax<qint64>(1, t.elapsed());
    db.Execute(QStringLiteral("DELETE FROM \"messages\""));
    return kFiles * 1000.0 / double(ms);
}

bool passRate(const char* engine)
{
    auto db = freshDatabase();
    const double bare = bareRowsPerSecond(*db);
    WebState s;
    s.db = db.get();
    s.CgiFolder = g_home + QStringLiteral("/Cgi/");
    s.MailOutDir = ctx().DB_Dir + QStringLiteral("MailOut/");
    s.RetryInterval = 60;
    s.ExchangeFolder = g_home + QStringLiteral("/tmp/");
    QDir().mkpath(s.CgiFolder);
    for (int i = 0; i < kFiles; ++i) {
        QFile f(s.CgiFolder + QStringLiteral("%1.msg").arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("# formdock\r\n\r\nUSER=alice\r\nSUBJECT=\r\nFRM=web desk\r\nMSG=Tank %1 level 95%\r\n")
                    .arg(i)
                    .toUtf8());
    }
    QElapsedTimer t;
    t.start();
    while (!QDir(s.CgiFolder).entryList({QStringLiteral("*.msg")}, QDir::Files).isEmpty())
        ZLGWeb::check_for_messages(s);
    const qint64 ms = qMax<qint64>(1, t.elapsed());
    const int rows = mdlDatabase::NzText(db->OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM \"messages\""))->Fields(0)).toInt();
    const double files = kFiles * 1000.0 / double(ms);
    std::printf("%-10s web-form pass: %.0f files/s, the queue-row writer alone: %.0f rows/s, ratio %.2f (%d rows)\n",
                engine, files, bare, files / bare, rows);
    return rows == kFiles;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    g_home = home.path();
    qputenv("ZEPHLINK_HOME", g_home.toUtf8());
    qputenv("HOME", g_home.toUtf8());
    const QString dbDir = g_home + QStringLiteral("/Database/");
    for (const char* sub : {"Database", "Logs", "tmp"})
        QDir().mkpath(g_home + QLatin1Char('/') + QLatin1String(sub));
    ProcessContext& c = ctx();
    c.ModuleName = QStringLiteral("ZLBenchLineInputs");
    c.DB_Dir = dbDir;
    c.Log_Dir = g_home + QStringLiteral("/Logs/");
    c.Prog_Dir = QStringLiteral(ZL_SOURCE_DIR "/database/");
    c.log_to_disk = false;
    c.pauseHook = [](double) {};
    mdlZLErrorLogging::InitLogQueues();

    bool ok = passRate("SQLite");
    const QString state = g_home + QStringLiteral("/pgstate");
    const QString info = BenchPostgres::start(state);
    if (info.isEmpty()) {
        std::fprintf(stderr, "could not start the PostgreSQL cluster\n");
        return 2;
    }
    for (const char* f : {"zephlink.mdb", "zephlink.mdb-wal", "zephlink.mdb-shm"})
        QFile::remove(dbDir + QLatin1String(f));
    {
        QFile conn(dbDir + QStringLiteral("SqlServerConnectionString.txt"));
        conn.open(QIODevice::WriteOnly);
        conn.write(info.toUtf8());
    }
    ok = passRate("PostgreSQL") && ok;
    BenchPostgres::stop(state);
    return ok ? 0 : 1;
}
