// The delivery's crash test: four zlconnector processes dedicated to one SMTP
// carrier and the scheduler zlsched beside them are killed with SIGKILL at
// random moments (one every 0.3 to 1.5 s, restarted at once; the last kill
// always the scheduler's; a program that ends by itself is started again,
// as the service's watch does) while 20,000 rows go to an aiosmtpd sink that
// keeps every mail (Maildir), on SQLite and on PostgreSQL (its own
// throw-away cluster). After the last kill everything runs on until the
// queue is empty, or until it has not shrunk for longer than the
// stale-claim release time (two minutes). Prints per engine: rows, kills (of
// connectors, of the scheduler), rows delivered once, twice (or more) and
// never, failed, rows still claimed, and programs that ended by themselves
// (connectors asked to pause by a start of the scheduler). A row sent twice
// is one whose connector was killed between the peer's acceptance and the
// outcome's commit, which the at-least-once rule allows; there can be no
// more of them than kills of a connector. Exit 1 when a row was lost, stayed
// claimed or went out twice more often than a connector was killed, 2 when
// a setup step failed. A failed leg's home stays on disk, named in the last
// line: the programs' logs (written to disk at detail level) and standard
// error, the kills in order, and, taken while the family still ran, the
// process list and the rows, dialers and control row as they stood.
//
//   build/bench/zlbench_chaos [rows] [kills]
#include "tests/bench/BenchConnector.h"
#include "tests/bench/BenchPostgres.h"

#include "shared/db/mdlDatabase.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

namespace {

using BenchConnector::kPython;

struct Family {
    BenchConnector::Home& home;
    std::vector<std::unique_ptr<QProcess>> procs;  // 0..3 connectors, 4 the scheduler
    QFile kills{home.path(QStringLiteral("Logs/kills.txt"))};
    QString program(size_t i) const
    {
        return BenchConnector::binDir() +
               (i < 4 ? QStringLiteral("/zlconnector") + QString::number(i + 1) : QStringLiteral("/zlsched"));
    }
    // The program's file name, as the notes and log files name it.
    QString name(size_t i) const { return QFileInfo(program(i)).fileName(); }
    // The note of a program found ended without a kill.
    void noteEnded(size_t i)
    {
        note(QStringLiteral("found %1 ended by itself (status %2)").arg(name(i)).arg(procs[i]->exitCode()));
    }
    void note(const QString& line)
    {
        if (!kills.isOpen())
            kills.open(QIODevice::WriteOnly | QIODevice::Append);
        kills.write((QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + line +
                     QLatin1Char('\n'))
                        .toUtf8());
        kills.flush();
    }
    void start(size_t i)
    {
        auto p = std::make_unique<QProcess>();
        p->setStandardOutputFile(home.path(QStringLiteral("Logs/%1.out").arg(name(i))),
                                 QIODevice::Append);
        p->setStandardErrorFile(home.path(QStringLiteral("Logs/%1.err").arg(name(i))),
                                QIODevice::Append);
        p->start(program(i), {});
        p->waitForStarted(10000);
        note(QStringLiteral("started %1 pid %2").arg(name(i)).arg(p->processId()));
        procs[i] = std::move(p);
    }
    // The service's watch: a program that ended by itself is started
    // again. The scheduler's start-up maintenance (every start of it) asks
    // the connectors to pause, and a running connector asked so ends,
    // leaving its next start to the supervisor; without one the queue
    // would stand still after the scheduler's last start.
    int selfEnded = 0;
    void watch()
    {
        for (size_t i = 0; i < procs.size(); ++i) {
            if (procs[i]->state() != QProcess::NotRunning)
                continue;
            ++selfEnded;
            noteEnded(i);
            start(i);
        }
    }
    // Runs the bench's events for about ms, watching the programs.
    void run(int ms)
    {
        QElapsedTimer t;
        t.start();
        for (qint64 left = ms; left > 0; left = ms - t.elapsed()) {
            BenchConnector::spin(int(std::min<qint64>(left, 100)));
            watch();
        }
    }
    void kill(size_t i)
    {
        const qint64 pid = procs[i]->processId();
        const bool running = procs[i]->state() == QProcess::Running;
        procs[i]->kill();
        procs[i]->waitForFinished(5000);
        if (running)
            note(QStringLiteral("killed %1 pid %2").arg(name(i)).arg(pid));
        else
            noteEnded(i);
    }
    // Each program's pid and whether it still runs, then the machine's
    // process list.
    QString processes() const
    {
        QString out;
        for (size_t i = 0; i < procs.size(); ++i) {
            const QProcess& p = *procs[i];
            out += QStringLiteral("%1 pid %2 %3\n")
                       .arg(name(i))
                       .arg(p.processId())
                       .arg(p.state() == QProcess::Running ? QStringLiteral("running")
                                                             : QStringLiteral("ended, status %1").arg(p.exitCode()));
        }
        QProcess ps;
        ps.start(QStringLiteral("/bin/ps"), {"-eo", "pid,ppid,stat,lstart,etime,wchan:20,args"});
        ps.waitForFinished(10000);
        return out + QLatin1Char('\n') + QString::fromLocal8Bit(ps.readAllStandardOutput());
    }
};

// The rows of a statement as tab-separated text, with a head line.
QString table(DBObject& db, const QString& sql)
{
    auto rs = db.OpenRecordset(sql);
    QString out;
    for (int i = 0; i < rs->FieldCount(); ++i)
        out += rs->FieldName(i) + (i + 1 < rs->FieldCount() ? QLatin1Char('\t') : QLatin1Char('\n'));
    for (; !rs->Eof(); rs->MoveNext())
        for (int i = 0; i < rs->FieldCount(); ++i)
            out += rs->Fields(i).toText() + (i + 1 < rs->FieldCount() ? QLatin1Char('\t') : QLatin1Char('\n'));
    return out;
}

void write(const QString& file, const QString& text)
{
    QFile f(file);
    if (f.open(QIODevice::WriteOnly))
        f.write(text.toUtf8());
}

// What a failed leg leaves for a look, taken while its programs still run.
void KeepState(BenchConnector::Home& home, const Family& family)
{
    DBObject& db = home.db();
    write(home.path(QStringLiteral("processes.txt")), family.processes());
    write(home.path(QStringLiteral("unsent.txt")),
          table(db, QStringLiteral("SELECT \"message_id\", \"sent\", \"error\", \"lock\", \"dialer\", \"scheduled\", "
                                   "\"last_try\", \"retries\", \"carrier\", \"user\", \"server\" FROM \"messages\" "
                                   "WHERE \"sent\" = FALSE ORDER BY \"message_id\"")));
    write(home.path(QStringLiteral("dialers.txt")), table(db, QStringLiteral("SELECT * FROM \"dialers\" ORDER BY \"num\"")));
    write(home.path(QStringLiteral("control.txt")), table(db, QStringLiteral("SELECT * FROM \"control\"")));
    write(home.path(QStringLiteral("carriers.txt")), table(db, QStringLiteral("SELECT * FROM \"carriers\"")));
}

bool leg(const char* engine, const QString& pgInfo, int rows, int kills, QStringList& kept)
{
    BenchConnector::Home home("ZLBenchChaos", pgInfo);
    if (!home.ok())
        std::exit(2);
    DBObject& db = home.db();
    const QString maildir = home.path(QStringLiteral("Maildir"));
    QProcess sink;
    const quint16 port = BenchConnector::StartSmtpSink(sink, {QStringLiteral("aiosmtpd.handlers.Mailbox"), maildir});
    home.RecipientSetUp(QStringLiteral("BMAIL"));
    home.MailCarrier(port);
    home.SchedulerMayRun();
    // The logs a failed leg keeps: every program's lines down to detail.
    db.Execute(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 2, \"log_to_disk\" = TRUE"));
    // Rows routed to the carrier already: the scheduler's part while they
    // go out is the dialer assignment and its own passes, killed as well.
    // Requested now: the scheduler's purge takes sent rows requested before
    // its keeping time, and the count of rows left to send must not drop.
    const QVariant now = mdlDatabase::BindValue(VbValue(mdlDatabase::NowCorrected()));
    db.Transaction([&] {
        for (int i = 1; i <= rows; ++i)
            db.Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", "
                                      "\"scheduled\", \"sent\", \"lock\", \"dialer\", \"last_try\", \"station\", "
                                      "\"date_time_requested\") VALUES ('ops', 'desk', ?, 'BMAIL', TRUE, FALSE, FALSE, 0, "
                                      "'2000-01-01 00:00:00', 9, ?)"),
                       -1, {QStringLiteral("Row %1 of the crash test").arg(i), now});
    });
    for (int n = 1; n <= 4; ++n)
        db.Execute(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE, \"dedicated\" = TRUE, \"carrier\" = 'BMAIL', "
                                  "\"pause\" = FALSE, \"port\" = ? WHERE \"num\" = ?"),
                   -1, {6 + n, n});
    Family family{home, {}};
    family.procs.resize(5);
    for (size_t i = 0; i < 5; ++i)
        family.start(i);
    auto* random = QRandomGenerator::global();
    int done = 0, connectorKills = 0;
    for (int k = 0; k < kills; ++k) {
        family.run(300 + int(random->bounded(1200)));
        // The last kill is the scheduler's: every leg ends with the
        // family's way back from its start-up maintenance, which pauses
        // (and so ends) the running connectors.
        const size_t victim = k + 1 == kills ? 4 : random->bounded(5);
        connectorKills += victim < 4;
        family.kill(victim);
        family.start(victim);
    }
    QElapsedTimer after;
    after.start();
    auto count = [&](const char* where) {
        auto rs = db.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE ") + QLatin1String(where));
        return rs->Fields(0).toCLng().value_or(-1);
    };
    // The queue runs on until it is empty. A row a killed connector held
    // comes back with the stale-claim release two minutes later, so only a
    // queue that has not shrunk for longer than that is given up on (its
    // rows count as never delivered).
    QElapsedTimer still;
    still.start();
    for (int left = count("\"sent\" = FALSE"), last = left; left > 0 && still.elapsed() < 150000;
         left = count("\"sent\" = FALSE")) {
        if (left < last) {
            last = left;
            still.restart();
        }
        family.run(200);
    }
    done = count("\"sent\" = TRUE");
    const int claimed = count("\"lock\" = TRUE");
    const int failed = count("\"error\" = TRUE");
    const bool stuck = count("\"sent\" = FALSE") > 0 || claimed > 0 || failed > 0;
    if (stuck)
        KeepState(home, family);
    for (size_t i = 0; i < 5; ++i)
        family.kill(i);
    BenchConnector::spin(500);
    const auto got = BenchConnector::MailsPerRow(maildir);
    int once = 0, twice = 0, never = 0;
    for (int i = 1; i <= rows; ++i) {
        const auto it = got.find(i);
        const int n = it == got.end() ? 0 : it->second;
        once += n == 1;
        twice += n > 1;
        never += n == 0;
    }
    std::printf("%-10s rows %d  kills %d (connectors %d, scheduler %d)  once %d  twice %d  never %d  sent %d  "
                "failed %d  still claimed %d  (%.0f s after the last kill; %d ended by themselves)\n",
                engine, rows, kills, connectorKills, kills - connectorKills, once, twice, never, done, failed, claimed,
                after.elapsed() / 1000.0, family.selfEnded);
    std::fflush(stdout);
    sink.kill();
    sink.waitForFinished(3000);
    const bool ok = !stuck && never == 0 && twice <= connectorKills;
    if (!ok)
        kept << QStringLiteral("%1: %2").arg(QLatin1String(engine), home.Keep());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(10, std::atoi(argv[1])) : 20000;
    const int kills = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
    if (!BenchConnector::NeedAiosmtpd())
        return 2;
    QStringList kept;
    bool ok = leg("SQLite", QString(), rows, kills, kept);
    QTemporaryDir state(QStringLiteral("/tmp/zlbch-XXXXXX"));
    const QString info = BenchPostgres::StartSaying(state.path() + QStringLiteral("/pg"));
    if (info.isEmpty())
        return 2;
    ok &= leg("PostgreSQL", info, rows, kills, kept);
    BenchPostgres::stop(state.path() + QStringLiteral("/pg"));
    for (const QString& k : kept)
        std::printf("kept the failed leg's home (logs, processes, rows) for %s\n", qPrintable(k));
    return ok ? 0 : 1;
}
