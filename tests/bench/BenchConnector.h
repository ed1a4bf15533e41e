// The delivery benchmarks' connector: a throw-away home with a new SQLite
// database and the registry keys the programs read, and zlconnector2 run
// dedicated to one carrier until that carrier's rows are sent. Deliver
// gives rows per second from the first sent row to the last (0 when not
// all were sent in ten minutes, said on stderr); the bench's own event
// loop runs meanwhile, so a peer served in process keeps answering.
#pragma once

#include "tests/bench/BenchSmoke.h"
#include "support/FixtureModes.h"
#include "support/ports/TestPorts.h"

#include "database/DatabaseCreation.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/VbValue.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <unistd.h>

namespace BenchConnector {

inline QString binDir() { return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../bin")); }

// Runs the bench's events for about ms.
inline void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline const QString kPython = QStringLiteral("/usr/bin/python3");

inline bool HaveAiosmtpd() { return QProcess::execute(kPython, {"-c", "import aiosmtpd"}) == 0; }

// HaveAiosmtpd() for a bench that cannot run without it: says so on stderr.
inline bool NeedAiosmtpd()
{
    if (HaveAiosmtpd())
        return true;
    std::fprintf(stderr, "python3-aiosmtpd is not installed (scripts/install-deps.sh)\n");
    return false;
}

// The plain SMTP client: argv port and mails, one mail per connection; its
// CPU milliseconds a mail on the line before the last, its rate on the last.
inline const char* const kSmtpClient = R"(
import smtplib, sys, time
port, n = int(sys.argv[1]), int(sys.argv[2])
msg = "Subject: Alert\r\nFrom: <desk@example.test>\r\nTo: <ops@example.test>\r\n\r\nBench mail\r\n"
start, cpu = time.monotonic(), time.process_time()
for i in range(n):
    with smtplib.SMTP("127.0.0.1", port) as s:
        s.ehlo("mail.example.test")
        s.sendmail("desk@example.test", ["ops@example.test"], msg)
elapsed = time.monotonic() - start
print((time.process_time() - cpu) * 1000 / n)
print(n / elapsed)
)";

// aiosmtpd on a free loopback port with the handler and its arguments
// (e.g. "aiosmtpd.handlers.Sink"), answering when this returns; its port.
inline quint16 StartSmtpSink(QProcess& sink, const QStringList& handler)
{
    const quint16 port = ZlTestPorts::FreePort();
    sink.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sink.start(kPython, QStringList{"-m", "aiosmtpd", "-n", "-c"} + handler +
                            QStringList{"-l", QStringLiteral("127.0.0.1:%1").arg(port)});
    sink.waitForStarted(10000);
    QTcpSocket probe;
    for (int i = 0; i < 200; ++i) {
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (probe.waitForConnected(100))
            break;
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    probe.abort();
    return port;
}

// What the connector spent per delivered row from its first sent row to its
// last: disk syncs (counted by libzlsyncshim.so preloaded into it) and CPU
// milliseconds (user and system, from /proc/<pid>/stat).
struct DeliveryCost {
    double syncsPerRow = -1;
    double cpuMsPerRow = -1;
};

// The process's CPU so far in milliseconds, -1 when unreadable: the time on
// a CPU its live threads report in nanoseconds (/proc/<pid>/task/*/schedstat),
// not the 10 ms clock ticks of /proc/<pid>/stat, which read a quiet program's
// few milliseconds a second as 0 or 10.
inline double cpuMs(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (ids.isEmpty())
        return -1;
    double ns = 0;
    for (const QString& id : ids) {
        QFile stat(tasks.filePath(id + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            ns += stat.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e6;
}

// One durable commit a record, as a connector makes for each outcome: a
// database file of its own (WAL, synchronous=FULL) beside the connector's,
// for the plain clients that stand beside a road.
class DurableCommits {
public:
    explicit DurableCommits(const QString& file)
    {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), file);
        db_.setDatabaseName(file);
        db_.open();
        QSqlQuery q(db_);
        for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "CREATE TABLE t (n INTEGER)",
                                "INSERT INTO t VALUES (0)"})
            q.exec(QLatin1String(sql));
    }
    void commit() { QSqlQuery(db_).exec(QStringLiteral("UPDATE t SET n = n + 1")); }

private:
    QSqlDatabase db_;
};

// The connector's own cost a delivered row, which bounds a road whose peer
// answers at once.
inline void PrintCost(const char* road, const DeliveryCost& c)
{
    std::printf("%s: the connector spends %.2f ms of CPU and %.2f durable syncs a row\n", road, c.cpuMsPerRow,
                c.syncsPerRow);
}

// A rate of rows a second with a pause of pauseMs a row that the road
// defines taken out (0 when the pause is all of it).
inline double LessPause(double rate, double pauseMs)
{
    const double msPerRow = rate > 0 ? 1000.0 / rate - pauseMs : 0;
    return msPerRow > 0 ? 1000.0 / msPerRow : 0;
}

// Mails in a Maildir per row number, for mails whose text holds
// "Row <n> ".
inline std::map<int, int> MailsPerRow(const QString& maildir)
{
    std::map<int, int> out;
    QDirIterator it(maildir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = f.readAll();
        const int at = text.indexOf("Row ");
        if (at >= 0)
            ++out[text.mid(at + 4, text.indexOf(' ', at + 4) - at - 4).toInt()];
    }
    return out;
}

inline double syncCount(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toDouble() : 0;
}

inline void reg(const QString& key, const char* name, const QString& value)
{
    mdlZLRegistry::SetValue(key, QLatin1String(name), VbValue(value), REG_SZ);
}

class Home {
public:
    // A failing statement would otherwise only pause and halt in silence.
    struct Loud : ErrorReporter {
        void HandleError(const ZlError& e, const QString& where) override
        {
            std::fprintf(stderr, "%s: %d %s\n", qPrintable(where), e.number, qPrintable(e.description));
            std::exit(2);
        }
    };

    // pgConnInfo: the home's database is that PostgreSQL database (its
    // SqlServerConnectionString.txt); empty: a new SQLite file.
    explicit Home(const char* module, const QString& pgConnInfo = QString()) : dir_(QStringLiteral("/tmp/zlbench-XXXXXX"))
    {
        qputenv("ZEPHLINK_HOME", dir_.path().toUtf8());
        qputenv("TZ", "UTC");
        const QString dbDir = path("Database/");
        for (const char* sub : {"Database/MailOut", "Logs", "prog"})
            FixtureModes::Folder(path(QLatin1String(sub)));
        ProcessContext& c = ctx();
        c.ModuleName = QLatin1String(module);
        c.DB_Dir = dbDir;
        c.Log_Dir = path("Logs/");
        c.Prog_Dir = binDir() + QLatin1Char('/');  // the creation scripts
        c.log_to_disk = false;
        mdlZLErrorLogging::InitLogQueues();
        SetErrorReporter(&loud_);
        using namespace mdlZLRegistry;
        for (const QString& k : {ProductKey, ServicesKey, PortsKey})
            CreateKey(k, HKEY_LOCAL_MACHINE);
        reg(ProductKey, "DB_Dir", dbDir);
        reg(ProductKey, "Log_Dir", c.Log_Dir);
        reg(ProductKey, "Prog_Dir", c.Prog_Dir);
        reg(ServicesKey, "Run_Type", QStringLiteral("Application"));
        if (!pgConnInfo.isEmpty()) {
            // The family's own file, closed to the group whatever the umask.
            FixtureModes::File(dbDir + QStringLiteral("SqlServerConnectionString.txt"), pgConnInfo.toUtf8());
        }
        db_ = std::make_unique<DBObject>();
        ok_ = CreateNewDatabase(*db_);
        if (!ok_) {
            std::fprintf(stderr, "database creation failed\n");
            return;
        }
        db_->Execute(QStringLiteral("UPDATE \"settings\" SET \"dialers_poll\" = 2, \"retry_interval\" = 0, "
                                    "\"log_level\" = 1, \"log_to_disk\" = FALSE"));
    }
    ~Home()
    {
        if (db_)
            db_->CloseDb();
    }

    bool ok() const { return ok_; }
    DBObject& db() { return *db_; }
    // The home stays on disk after the bench (for a look at a failed run);
    // its path.
    QString Keep()
    {
        dir_.setAutoRemove(false);
        return dir_.path();
    }
    QString path(const QString& rel) const { return dir_.path() + QLatin1Char('/') + rel; }

    // Queues rows pending rows for carrier, to the recipient user.
    void queue(const QString& carrier, const QString& user, const QStringList& texts)
    {
        for (const QString& text : texts)
            db_->Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", "
                                        "\"scheduled\", \"sent\", \"lock\", \"dialer\", \"last_try\", \"station\") "
                                        "VALUES (?, 'desk', ?, ?, TRUE, FALSE, FALSE, 0, '2000-01-01 00:00:00', 9)"),
                         -1, {user, text, carrier});
    }

    // The recipient "ops" (ops@example.test, pin 1234567, routed to
    // opsCarrier) and no operator delay between commands (the plain clients
    // have none).
    void RecipientSetUp(const QString& opsCarrier = QString())
    {
        db_->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"emailto\", \"id\", \"maxchars\", "
                                    "\"carrier\") VALUES ('ops', 'Operations', 'ops@example.test', '1234567', 160, ?)"),
                     -1, {opsCarrier});
        db_->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                    "VALUES (0, 'global', 'InternetDomain = example.test\r\nInterCommandDelay = 0', '', '')"));
    }
    // zlsched may run (it ends at once while control.sched_run is off).
    void SchedulerMayRun()
    {
        db_->Execute(QStringLiteral("UPDATE \"control\" SET \"sched_run\" = TRUE, \"sched_state\" = FALSE"));
    }
    // The mail carrier BMAIL relaying to 127.0.0.1:port.
    void MailCarrier(quint16 port)
    {
        db_->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                    "\"relay_mail\", \"relay_server\", \"message_limit\", \"max_pin_length\", "
                                    "\"maxchars\", \"phone_number\") VALUES ('BMAIL', 'eml', ?, TRUE, '127.0.0.1', 0, 0, "
                                    "0, '')"),
                     -1, {QString::number(port)});
    }

    qint32 sent(const QString& carrier)
    {
        auto rs = db_->OpenRecordset(
            QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"carrier\" = ? AND \"sent\" = TRUE"), 8, true, true,
            -1, {carrier});
        return rs->Fields(0).toCLng().value_or(0);
    }

    // zlconnector<n> (2 unless told) on COM<port>, dedicated to carrier
    // (direct line when asked), until its rows rows are sent; rows per
    // second from the first to the last.
    double Deliver(const QString& carrier, int rows, bool direct = false, int n = 2, int port = 7,
                   DeliveryCost* cost = nullptr)
    {
        return DeliverWith(carrier, rows, {n}, direct, port, cost);
    }

    // The connectors numbered in numbers, each dedicated to carrier, until
    // its rows rows are sent; rows per second from the first to the last.
    // The cost, when asked, is the first connector's.
    double DeliverWith(const QString& carrier, int rows, const QList<int>& numbers, bool direct = false, int port = 7,
                       DeliveryCost* cost = nullptr)
    {
        std::vector<std::unique_ptr<QProcess>> connectors;
        const QString syncFile = path(QStringLiteral("syncs-%1.txt").arg(numbers.value(0)));
        for (int n : numbers) {
            db_->Execute(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE, \"dedicated\" = TRUE, \"carrier\" = ?, "
                                        "\"pause\" = FALSE, \"port\" = ?, \"direct\" = ? WHERE \"num\" = ?"),
                         -1, {carrier, port, direct, n});
            auto connector = std::make_unique<QProcess>();
            connector->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            if (cost && connectors.empty()) {
                QFile::remove(syncFile);
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("LD_PRELOAD"),
                           QCoreApplication::applicationDirPath() + QStringLiteral("/libzlsyncshim.so"));
                env.insert(QStringLiteral("ZL_SYNC_COUNT_FILE"), syncFile);
                connector->setProcessEnvironment(env);
            }
            connector->start(binDir() + QStringLiteral("/zlconnector") + QString::number(n), {});
            connector->waitForStarted(10000);
            connectors.push_back(std::move(connector));
        }
        const qint64 pid = connectors.empty() ? 0 : connectors.front()->processId();
        QElapsedTimer overall, t;
        overall.start();
        int done = 0, first = 0;
        double syncsAtFirst = 0, cpuAtFirst = 0;
        while (done < rows && overall.elapsed() < 600000) {
            done = sent(carrier);
            if (done >= 1 && !t.isValid()) {
                t.start();
                first = done;
                syncsAtFirst = syncCount(syncFile);
                cpuAtFirst = cpuMs(pid);
            }
            spin(20);
        }
        const double seconds = t.isValid() ? t.elapsed() / 1000.0 : 0;
        const double sinceStart = overall.elapsed() / 1000.0;
        if (cost && done > first) {
            // Rows are counted for the first connector alone when several
            // share the carrier: its own sent rows.
            const double own = numbers.size() == 1 ? done - first : -1;
            if (own > 0) {
                cost->syncsPerRow = (syncCount(syncFile) - syncsAtFirst) / own;
                cost->cpuMsPerRow = (cpuMs(pid) - cpuAtFirst) / own;
            }
        }
        for (int n : numbers)
            db_->Execute(QStringLiteral("UPDATE \"dialers\" SET \"run\" = FALSE WHERE \"num\" = ?"), -1, {n});
        QElapsedTimer ending;
        ending.start();
        for (auto& connector : connectors) {
            while (connector->state() != QProcess::NotRunning && ending.elapsed() < 30000)
                spin(20);
            if (connector->state() != QProcess::NotRunning) {
                connector->kill();
                connector->waitForFinished(5000);
            }
        }
        if (done < rows) {
            std::fprintf(stderr, "%s: %d of %d rows sent\n", qPrintable(carrier), done, rows);
            return 0;
        }
        // A few rows may all be sent by the first look: their rate is then
        // taken from the connectors' start, a lower bound.
        if (first >= rows || seconds <= 0)
            return rows / std::max(sinceStart, 0.001);
        return (rows - first) / seconds;
    }

    // Rows each connector sent (messages.dialer), in the order of numbers.
    QList<int> SentBy(const QString& carrier, const QList<int>& numbers)
    {
        QList<int> out;
        for (int n : numbers) {
            auto rs = db_->OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"carrier\" = ? AND "
                                                        "\"sent\" = TRUE AND \"dialer\" = ?"),
                                         8, true, true, -1, {carrier, n});
            out << rs->Fields(0).toCLng().value_or(0);
        }
        return out;
    }

private:
    QTemporaryDir dir_;
    Loud loud_;
    std::unique_ptr<DBObject> db_;
    bool ok_ = false;
};

}  // namespace BenchConnector
