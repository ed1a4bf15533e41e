// TAP delivery throughput of the shipped connector: 200 single-block pages
// claimed from the database (SQLite) and delivered by zlconnector2 to the
// paging-terminal simulator, over loopback TCP and over a direct pty line
// with the simulator pacing at 9600 baud, then over TCP unpaced. Prints
// pages per second from the first delivered page to the last, the line-rate
// limit for those pages (bytes both ways x 10 / 9600) and their ratio.
//
//   build/bench/zlbench_tap_connector [pages]
#include "database/DatabaseCreation.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/text/VbValue.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

constexpr double kBaud = 9600;

QString binDir() { return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../bin")); }

QByteArray startSim(QProcess& sim, const QStringList& args)
{
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../peers-bin/tapsim"), args);
    QByteArray out;
    if (!sim.waitForStarted())
        return out;
    for (int i = 0; i < 100 && !out.contains("READY"); ++i) {
        sim.waitForReadyRead(100);
        out += sim.readAllStandardOutput();
    }
    return out;
}

void reg(const QString& key, const char* name, const QString& value)
{
    mdlZLRegistry::SetValue(key, QLatin1String(name), VbValue(value), REG_SZ);
}

qint32 count(DBObject& db, const QString& carrier)
{
    auto rs = db.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"carrier\" = ? AND \"sent\" = TRUE"),
                               8, true, true, -1, {carrier});
    return rs->Fields(0).toCLng().value_or(0);
}

// One leg: the carrier's rows, the connector started, the time from the
// first delivered page to the last; pages per second (0 when not all went).
double leg(DBObject& db, const QString& carrier, const QString& dialType, const QString& settings, bool direct,
           int pages, qint64& lineBytes)
{
    db.Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"phone_number\", "
                              "\"password\", \"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\") VALUES "
                              "(?, ?, ?, '127.0.0.1', 'secret', 0, 0, 0, 240)"),
               -1, {carrier, dialType, settings});
    lineBytes = 0;
    for (int i = 0; i < pages; ++i) {
        const QString text = QStringLiteral("Page %1 of the benchmark").arg(i + 1);
        db.Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"scheduled\", "
                                  "\"sent\", \"lock\", \"dialer\", \"last_try\", \"station\") VALUES ('ops', 'desk', ?, ?, "
                                  "TRUE, FALSE, FALSE, 0, '2000-01-01 00:00:00', 9)"),
                   -1, {text, carrier});
        // STX, id CR, text, CR ETX, checksum, CR out; ACK CR back.
        lineBytes += 1 + 8 + text.size() + 2 + 3 + 1 + 2;
    }
    db.Execute(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE, \"dedicated\" = TRUE, \"carrier\" = ?, "
                              "\"pause\" = FALSE, \"port\" = 7, \"direct\" = ? WHERE \"num\" = 2"),
               -1, {carrier, direct});
    QProcess connector;
    connector.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connector.start(binDir() + QStringLiteral("/zlconnector2"), {});
    connector.waitForStarted(10000);
    QElapsedTimer overall, t;
    overall.start();
    int done = 0;
    while (done < pages && overall.elapsed() < 600000) {
        done = count(db, carrier);
        if (done >= 1 && !t.isValid())
            t.start();
        QThread::msleep(20);
    }
    const double seconds = t.isValid() ? t.elapsed() / 1000.0 : 0;
    db.Execute(QStringLiteral("UPDATE \"dialers\" SET \"run\" = FALSE WHERE \"num\" = 2"));
    if (!connector.waitForFinished(30000)) {
        connector.kill();
        connector.waitForFinished(5000);
    }
    if (done < pages || seconds <= 0) {
        std::fprintf(stderr, "%s: %d of %d pages delivered\n", qPrintable(carrier), done, pages);
        return 0;
    }
    return (pages - 1) / seconds;
}

void report(const char* name, double rate, qint64 lineBytes, int pages, bool paced)
{
    if (!paced) {
        std::printf("%-18s %8.1f pages/s (unpaced)\n", name, rate);
        return;
    }
    const double limit = pages / (lineBytes * 10.0 / kBaud);
    std::printf("%-18s %8.1f pages/s   line-rate limit %6.1f pages/s   ratio %5.2f\n", name, rate, limit,
                limit > 0 ? rate / limit : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;
    QTemporaryDir home(QStringLiteral("/tmp/zlbtap-XXXXXX"));
    qputenv("ZEPHLINK_HOME", home.path().toUtf8());
    qputenv("TZ", "UTC");
    const QString dbDir = home.path() + QStringLiteral("/Database/");
    for (const char* sub : {"Database/MailOut", "Logs", "prog"})
        QDir().mkpath(home.path() + QLatin1Char('/') + QLatin1String(sub));
    ProcessContext& c = ctx();
    c.ModuleName = QStringLiteral("ZLBenchTap");
    c.DB_Dir = dbDir;
    c.Log_Dir = home.path() + QStringLiteral("/Logs/");
    c.Prog_Dir = binDir() + QLatin1Char('/');  // the creation scripts
    c.log_to_disk = false;
    mdlZLErrorLogging::InitLogQueues();
    // A failing statement would otherwise only pause and halt in silence.
    struct Loud : ErrorReporter {
        void HandleError(const ZlError& e, const QString& where) override
        {
            std::fprintf(stderr, "%s: %d %s\n", qPrintable(where), e.number, qPrintable(e.description));
            std::exit(2);
        }
    } loud;
    SetErrorReporter(&loud);
    using namespace mdlZLRegistry;
    for (const QString& k : {ProductKey, ServicesKey, PortsKey})
        CreateKey(k, HKEY_LOCAL_MACHINE);
    reg(ProductKey, "DB_Dir", dbDir);
    reg(ProductKey, "Log_Dir", c.Log_Dir);
    reg(ProductKey, "Prog_Dir", c.Prog_Dir);
    reg(ServicesKey, "Run_Type", QStringLiteral("Application"));

    DBObject db;
    if (!CreateNewDatabase(db)) {
        std::fprintf(stderr, "database creation failed\n");
        return 2;
    }
    db.Execute(QStringLiteral("UPDATE \"settings\" SET \"dialers_poll\" = 2, \"retry_interval\" = 0, \"log_level\" = 1, "
                              "\"log_to_disk\" = FALSE"));
    db.Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"maxchars\") VALUES "
                              "('ops', 'Operations', '1234567', 160)"));

    int failed = 0;
    qint64 bytes = 0;
    {
        QProcess sim;
        const QByteArray out = startSim(sim, {"--tcp", "0", "--baud", "9600"});
        const qsizetype at = out.indexOf("PORT ");
        const QString port = QString::fromLatin1(out.mid(at + 5, out.indexOf('\n', at) - at - 5)).trimmed();
        const double r = leg(db, QStringLiteral("BTCP"), QStringLiteral("tip"), port, false, pages, bytes);
        failed += r <= 0;
        report("TCP, 9600 baud", r, bytes, pages, true);
        sim.kill();
        sim.waitForFinished(3000);
    }
    {
        QProcess sim;
        const QString link = home.path() + QStringLiteral("/com7");
        startSim(sim, {"--pty", link, "--baud", "9600"});
        reg(PortsKey, "COM7", link);
        const double r = leg(db, QStringLiteral("BPTY"), QStringLiteral("tap"), QStringLiteral("9600,n,8,1"), true,
                             pages, bytes);
        failed += r <= 0;
        report("pty, 9600 baud", r, bytes, pages, true);
        sim.kill();
        sim.waitForFinished(3000);
    }
    {
        QProcess sim;
        const QByteArray out = startSim(sim, {"--tcp", "0"});
        const qsizetype at = out.indexOf("PORT ");
        const QString port = QString::fromLatin1(out.mid(at + 5, out.indexOf('\n', at) - at - 5)).trimmed();
        const double r = leg(db, QStringLiteral("BFAST"), QStringLiteral("tip"), port, false, pages, bytes);
        failed += r <= 0;
        report("TCP, unpaced", r, bytes, pages, false);
        sim.kill();
        sim.waitForFinished(3000);
    }
    db.CloseDb();
    return failed ? 1 : 0;
}
