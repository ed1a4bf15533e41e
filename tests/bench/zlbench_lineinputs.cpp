// Benchmark of the web-form input, on SQLite and on a throw-away PostgreSQL
// cluster (scripts/pg-throwaway.sh): form files a second through the file
// pass (1,000 files of one recipient each), as a ratio of the same engine's
// bare insert of the same rows measured in the same run, and serial records
// a second through the real pass from a pty against a 9600-baud line's rate
// (SerialLineRate.h). Then the TAP receiver: pages a second zlgtap takes
// from zlconnector2 over a socat pty pair at 9600 baud (SQLite), beside the
// line-rate limit of the same bytes both ways (bytes x 10 / 9600).
//
//   build/bench/zlbench_lineinputs [tap-pages]
#include "BenchInputHome.h"
#include "tests/bench/BenchConnector.h"
#include "support/FixtureModes.h"
#include "support/PtyPair.h"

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
#include "SerialLineRate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include "support/paths/TestPaths.h"

namespace {

const int kFiles = BenchSmoke::Size(1000, 50);
QString g_home;

std::unique_ptr<DBObject> freshDatabase()
{
    auto db = benchNewDatabase();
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
    FixtureModes::Folder(s.CgiFolder);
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
    return SerialLineRate::measure(engine, *db, g_home) && rows == kFiles;
}

// zlgtap on COM8 and zlconnector2 on COM7, the two ends of one pty pair,
// the connector delivering pages of its TAP carrier on a direct line.
bool tapRate(int pages)
{
    BenchConnector::Home home("ZLBenchTapIn");
    if (!home.ok())
        return false;
    PtyPair pair;
    if (!pair.start(home.path(QStringLiteral("com7")), home.path(QStringLiteral("com8")))) {
        std::fprintf(stderr, "socat pty pair did not start\n");
        return false;
    }
    BenchConnector::reg(mdlZLRegistry::PortsKey, "COM7", home.path(QStringLiteral("com7")));
    BenchConnector::reg(mdlZLRegistry::PortsKey, "COM8", home.path(QStringLiteral("com8")));
    DBObject& db = home.db();
    db.Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"maxchars\", \"tap_service\") "
                              "VALUES ('1234567', 'Pager', '1234567', 240, TRUE)"));
    db.Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                              "\"phone_number\", \"password\", \"retries\", \"message_limit\", \"max_pin_length\", "
                              "\"maxchars\") VALUES ('BTAP', 'tap', '9600,n,8,1', '', '', 0, 0, 0, 240)"));
    db.Execute(QStringLiteral("UPDATE \"settings\" SET \"vedezo_init_string\" = 'direct', "
                              "\"vedezo_modem_settings\" = '9600,n,8,1', \"vedezo_port\" = 8, \"vedezo_sender\" = 'tapin'"));
    db.Execute(QStringLiteral("UPDATE \"control\" SET \"vedezo_run\" = TRUE, \"vedezo_pause\" = FALSE"));
    QProcess receiver;
    receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    receiver.start(BenchConnector::binDir() + QStringLiteral("/zlgtap"), {});
    receiver.waitForStarted(10000);
    QStringList texts;
    qint64 bytes = 0;
    for (int i = 0; i < pages; ++i) {
        texts << QStringLiteral("Page %1 of the benchmark").arg(i + 1);
        // STX, id CR, text CR, ETX, checksum, CR out; CR ACK CR back.
        bytes += 1 + 8 + texts.last().size() + 1 + 1 + 3 + 1 + 3;
    }
    home.queue(QStringLiteral("BTAP"), QStringLiteral("1234567"), texts);
    const double rate = home.Deliver(QStringLiteral("BTAP"), pages, true);
    auto rs = db.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"station\" = 5"));
    const int taken = rs->Fields(0).toCLng().value_or(0);
    rs.reset();
    receiver.kill();
    receiver.waitForFinished(5000);
    const double limit = pages / (bytes * 10.0 / 9600.0);
    std::printf("TAP receiver over a pty: %.1f pages/s, line-rate limit %.1f pages/s, ratio %.2f (%d rows queued)\n",
                rate, limit, limit > 0 ? rate / limit : 0.0, taken);
    // The receiver reads on for 0.5 s after each block's end, as its block
    // wait defines: at most 2 pages a second, whatever the line.
    const double lessReadOn = BenchConnector::LessPause(rate, 500);
    std::printf("TAP receiver: each page waits the block's read-on of 0.5 s; less it %.1f pages/s, ratio to the line "
                "rate %.2f\n",
                lessReadOn, limit > 0 ? lessReadOn / limit : 0.0);
    return rate > 0 && taken == pages;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int tapPages = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;
    const bool tapOk = tapRate(tapPages);
    QTemporaryDir home;
    g_home = home.path();
    const QString dbDir = benchInputHome(g_home, QStringLiteral("ZLBenchLineInputs"));

    bool ok = passRate("SQLite");
    const QString state = g_home + QStringLiteral("/pgstate");
    if (BenchPostgres::startForFolder(state, dbDir).isEmpty())
        return 2;
    ok = passRate("PostgreSQL") && ok;
    BenchPostgres::stop(state);
    return ok && tapOk ? 0 : 1;
}
