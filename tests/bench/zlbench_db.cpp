// Benchmark of the shared database on both engines, on the schema that
// `zldiag db create` makes: transaction numbers drawn and rows claimed a
// second through the connector's claim, by 1 and by 8 zldiag processes at
// once. The claimers connect first and start together on a go, so no
// process start or connection is in the time. The queue holds the due rows
// of one carrier among delivered rows kept until the purge and another
// carrier's due rows, as a live queue does. Rounds of 1 and 8 alternate, as
// the machine's load moves; printed are the median rates and the median and
// range of the ratio 8 : 1, against 3 on PostgreSQL (claimers pass over one
// another's rows); SQLite has one writer and no target. On PostgreSQL a
// plain client, pgbench, runs the same claim statement with 1 and with 8
// connections in each round: its own 8 : 1 is what the server and the
// machine allow any claimer. A number drawn
// twice, a row claimed twice, a due row left or another carrier's row taken
// fails the run (exit 1), and so does a PostgreSQL ratio below the limit;
// exit 2 when a setup step failed.
//
//   build/bench/zlbench_db [rows] [rounds]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "BenchPostgres.h"
#include "BenchSmoke.h"
#include "support/FixtureModes.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

QString g_zldiag;
QString g_home;
bool g_failed = false;

[[noreturn]] void setupFailed(const QString& what)
{
    std::fprintf(stderr, "setup failed: %s\n", qPrintable(what));
    std::exit(2);
}

std::unique_ptr<QProcess> zldiag(const QStringList& args)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEPHLINK_HOME"), g_home);
    env.insert(QStringLiteral("HOME"), g_home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), g_home);
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(g_zldiag, args);
    if (!p->waitForStarted(10000))
        setupFailed(QStringLiteral("zldiag did not start"));
    return p;
}

// What a run of workers printed: their lines other than the clock's, and
// the longest worker's milliseconds from the go to its last line.
struct Work {
    QStringList lines;
    double ms = 0;
};

// processes zldiag workers with args (%N: the worker's number from 1),
// started together once every one has opened the database.
Work runTogether(int processes, const QStringList& args)
{
    std::vector<std::unique_ptr<QProcess>> ps;
    for (int i = 0; i < processes; ++i) {
        QStringList a = args;
        a.replaceInStrings(QStringLiteral("%N"), QString::number(i + 1));
        ps.push_back(zldiag(a << QStringLiteral("--ready")));
    }
    for (auto& p : ps) {
        while (!p->canReadLine() && p->state() == QProcess::Running)
            p->waitForReadyRead(60000);
        if (p->readLine().trimmed() != "ready")
            setupFailed(QStringLiteral("a worker did not get ready"));
    }
    // The go goes out to all at once: QProcess writes only when asked to.
    for (auto& p : ps)
        p->write("go\n");
    for (auto& p : ps)
        p->waitForBytesWritten(10000);
    Work out;
    for (auto& p : ps) {
        p->waitForFinished(600000);
        for (const QString& l : QString::fromUtf8(p->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (l.startsWith(QLatin1String("ms ")))
                out.ms = std::max(out.ms, l.mid(3).toDouble());
            else
                out.lines << l;
        }
    }
    return out;
}

void exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        setupFailed(sql + QStringLiteral(": ") + q.lastError().text());
}

int count(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        setupFailed(sql + QStringLiteral(": ") + q.lastError().text());
    return q.value(0).toInt();
}

// n rows of carrier with the given state, numbered from first in their text.
void queueRows(QSqlDatabase& db, int n, const char* carrier, bool sent)
{
    exec(db, QStringLiteral("INSERT INTO \"messages\" (\"user\", \"pin\", \"frm\", \"message\", \"carrier\", "
                            "\"scheduled\", \"sent\", \"lock\", \"dialer\", \"last_try\", \"date_time_requested\", "
                            "\"station\", \"priority\") SELECT 'ops', '1234567', 'desk', 'Row ' || i || ' of the "
                            "claims benchmark', '%1', TRUE, %2, FALSE, 0, '2000-01-01 00:00:00', '2026-12-01 "
                            "08:00:00', 9, 100 FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                            "WHERE i < %3) SELECT i FROM n) AS numbers")
                 .arg(QLatin1String(carrier), sent ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
                 .arg(n));
}

// A fresh queue: rows due for c1, as many due for c2, twice as many of c1
// delivered; the planner's figures brought up to date.
void freshQueue(QSqlDatabase& db, bool pg, int rows)
{
    exec(db, QStringLiteral("DELETE FROM \"messages\""));
    queueRows(db, 2 * rows, "c1", true);
    queueRows(db, rows, "c1", false);
    queueRows(db, rows, "c2", false);
    exec(db, pg ? QStringLiteral("VACUUM ANALYZE \"messages\"") : QStringLiteral("ANALYZE"));
}

struct Round {
    double numbers = 0;
    double claims = 0;
    double plain = 0;  // pgbench's claims a second (PostgreSQL)
};

QString g_pgInfo;  // the PostgreSQL leg's connection text

QString part(const QString& info, const char* key)
{
    for (const QString& p : info.split(QLatin1Char(' ')))
        if (p.section(QLatin1Char('='), 0, 0) == QLatin1String(key))
            return p.section(QLatin1Char('='), 1);
    return {};
}

// The claim as one statement with its sync left out, as a plain client
// writes it: the first due row of c1, passed over while another holds it.
const char* const kPlainClaim =
    "WITH c AS (UPDATE messages SET lock = TRUE, dialer = :client_id + 1 WHERE message_id = (SELECT message_id "
    "FROM messages WHERE carrier = 'c1' AND dialer = 0 AND sent = FALSE AND scheduled = TRUE AND lock = FALSE AND "
    "last_try <= LOCALTIMESTAMP ORDER BY priority, message_id LIMIT 1 FOR UPDATE SKIP LOCKED) AND carrier = 'c1' "
    "AND dialer = 0 AND sent = FALSE AND scheduled = TRUE AND lock = FALSE RETURNING message_id, \"user\", pin, "
    "message, carrier, frm, ascii_file, station, retries, date_time_requested, creator_name, creator_machine, "
    "original_recipient, last_recipient) SELECT c.* FROM c, (SELECT set_config('synchronous_commit', 'off', "
    "true)) AS l;\n";

// pgbench's claims a second with procs connections over a fresh queue of
// rows, rows attempts in all; 0 when it did not run.
double plainClaims(QSqlDatabase& db, int procs, int rows)
{
    freshQueue(db, true, rows);
    const QString script = g_home + QStringLiteral("/claim.sql");
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write(kPlainClaim);
    f.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), part(g_pgInfo, "password"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("pgbench"),
            {QStringLiteral("-n"), QStringLiteral("-M"), QStringLiteral("prepared"), QStringLiteral("-f"), script,
             QStringLiteral("-c"), QString::number(procs), QStringLiteral("-j"), QString::number(procs),
             QStringLiteral("-t"), QString::number(rows / procs), QStringLiteral("-h"), part(g_pgInfo, "host"),
             QStringLiteral("-p"), part(g_pgInfo, "port"), QStringLiteral("-U"), part(g_pgInfo, "user"),
             part(g_pgInfo, "dbname")});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return 0;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("tps = "))
            return line.mid(6).split(' ').value(0).toDouble();
    return 0;
}

// One round of procs workers: numbers drawn a second, rows claimed a second.
Round round(QSqlDatabase& db, bool pg, const char* engine, int procs, int rows)
{
    Round r;
    const int each = rows / procs;
    const Work drawn = runTogether(procs, {QStringLiteral("db"), QStringLiteral("next-id"), QStringLiteral("--count"),
                                           QString::number(each)});
    const QSet<QString> distinct(drawn.lines.begin(), drawn.lines.end());
    const bool ok = distinct.size() == drawn.lines.size() && drawn.lines.size() == each * procs;
    g_failed |= !ok;
    r.numbers = drawn.lines.size() * 1000.0 / std::max(drawn.ms, 1.0);
    if (!ok)
        std::printf("%-10s numbers  %d process(es): DOUBLE OR MISSING DRAW (%lld drawn, %lld distinct)\n", engine,
                    procs, static_cast<long long>(drawn.lines.size()), static_cast<long long>(distinct.size()));

    freshQueue(db, pg, rows);
    const Work claimed = runTogether(procs, {QStringLiteral("db"), QStringLiteral("claim-next"), QStringLiteral("--carrier"),
                                             QStringLiteral("c1"), QStringLiteral("--dialer"), QStringLiteral("%N")});
    const QSet<QString> once(claimed.lines.begin(), claimed.lines.end());
    const int held = count(db, QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"carrier\" = 'c1' AND "
                                              "\"sent\" = FALSE AND \"lock\" = TRUE AND \"dialer\" BETWEEN 1 AND 8"));
    const int others = count(db, QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"lock\" = TRUE AND "
                                                "(\"carrier\" <> 'c1' OR \"sent\" = TRUE)"));
    const bool cok = once.size() == claimed.lines.size() && claimed.lines.size() == rows && held == rows && others == 0;
    g_failed |= !cok;
    r.claims = claimed.lines.size() * 1000.0 / std::max(claimed.ms, 1.0);
    if (!cok)
        std::printf("%-10s claims   %d process(es): DOUBLE OR MISSING CLAIM (%lld claimed, %lld distinct, %d held of "
                    "%d, %d not due taken)\n",
                    engine, procs, static_cast<long long>(claimed.lines.size()), static_cast<long long>(once.size()),
                    held, rows, others);
    if (pg)
        r.plain = plainClaims(db, procs, rows);
    return r;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// Rounds of 1 and 8 workers in turn; the medians and the ratio's range.
void bench(QSqlDatabase& db, bool pg, const char* engine, int rows, int rounds, double limit)
{
    QList<double> numbers1, numbers8, claims1, claims8, ratios, plain1, plain8, plainRatios;
    for (int i = 0; i < rounds; ++i) {
        const Round one = round(db, pg, engine, 1, rows);
        const Round eight = round(db, pg, engine, 8, rows);
        numbers1 << one.numbers;
        numbers8 << eight.numbers;
        claims1 << one.claims;
        claims8 << eight.claims;
        ratios << eight.claims / std::max(one.claims, 1.0);
        plain1 << one.plain;
        plain8 << eight.plain;
        plainRatios << eight.plain / std::max(one.plain, 1.0);
    }
    std::printf("%-10s numbers  1 process: %6.0f per second   8 processes: %6.0f per second\n", engine,
                median(numbers1), median(numbers8));
    std::printf("%-10s claims   1 process: %6.0f per second   8 processes: %6.0f per second\n", engine,
                median(claims1), median(claims8));
    if (pg) {
        const auto [plo, phi] = std::minmax_element(plainRatios.begin(), plainRatios.end());
        std::printf("%-10s pgbench  1 client:  %6.0f per second   8 clients:   %6.0f per second   8 : 1 = %.2f (%.2f "
                    ".. %.2f), the bound of the server and the machine\n",
                    engine, median(plain1), median(plain8), median(plainRatios), *plo, *phi);
    }
    const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    const double ratio = median(ratios);
    if (limit <= 0) {
        std::printf("%-10s claims   8 : 1 = %.2f (%.2f .. %.2f over %d rounds; one writer, no limit)\n", engine, ratio,
                    *lo, *hi, rounds);
        return;
    }
    const bool ok = ratio >= limit;
    g_failed |= !BenchSmoke::Limit(ok);
    std::printf("%-10s claims   8 : 1 = %.2f (%.2f .. %.2f over %d rounds; limit %.1f) %s\n", engine, ratio, *lo, *hi,
                rounds, limit, ok ? "ok" : "BELOW LIMIT");
}

void createDatabase()
{
    auto p = zldiag({QStringLiteral("db"), QStringLiteral("create")});
    p->waitForFinished(120000);
    if (p->readAllStandardOutput().trimmed() != "True")
        setupFailed(QStringLiteral("zldiag db create"));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(16, std::atoi(argv[1])) : BenchSmoke::Size(4000, 200);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : BenchSmoke::Size(3, 1);
    g_zldiag = QDir(app.applicationDirPath()).absoluteFilePath(QStringLiteral("../bin/zldiag"));
    QTemporaryDir home(QStringLiteral("/tmp/zlb-XXXXXX"));
    g_home = home.path();
    const QString dbDir = g_home + QStringLiteral("/Database/");
    FixtureModes::Folder(dbDir);
    FixtureModes::Folder(g_home + QStringLiteral("/Logs"));

    createDatabase();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lite"));
        db.setDatabaseName(dbDir + QStringLiteral("zephlink.mdb"));
        if (!db.open())
            setupFailed(db.lastError().text());
        bench(db, false, "SQLite", rows, rounds, 0);
        db.close();
    }

    const QString state = g_home + QStringLiteral("/pgstate");
    const QString info = BenchPostgres::start(state);
    if (info.isEmpty())
        setupFailed(QStringLiteral("could not start the PostgreSQL cluster"));
    // The family's own file, closed to the group whatever the umask.
    FixtureModes::File(dbDir + QStringLiteral("SqlServerConnectionString.txt"), info.toUtf8());
    createDatabase();
    g_pgInfo = info;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("pg"));
        BenchPostgres::applyConnInfo(db, info);
        if (!db.open())
            setupFailed(db.lastError().text());
        bench(db, true, "PostgreSQL", rows, rounds, 3.0);
        db.close();
    }
    BenchPostgres::stop(state);
    return g_failed ? 1 : 0;
}
