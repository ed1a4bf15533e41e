// The delivery's crash test: four zlconnector processes dedicated to one SMTP
// carrier and the scheduler zlsched beside them are killed
// with SIGKILL at random moments (one every 0.3 to 1.5 s, restarted at once)
// while 20,000 rows go to an aiosmtpd sink that keeps every mail (Maildir), on
// SQLite and on PostgreSQL (its own throw-away cluster). After the last
// kill everything runs on until the queue is empty, or until it has not
// shrunk for longer than the stale-claim release time (two minutes). Prints per engine: rows, kills
// (of connectors, of the scheduler), rows delivered once, twice (or more)
// and never, failed, and rows still claimed. A row sent twice is one whose
// connector was killed between the peer's acceptance and the outcome's
// commit, which the at-least-once rule allows; there can be no more of them
// than kills of a connector. Exit 1 when a row was lost, stayed claimed or
// went out twice more often than a connector was killed, 2 when a setup
// step failed.
//
//   build/bench/zlbench_chaos [rows] [kills]
#include "tests/bench/BenchConnector.h"
#include "tests/bench/BenchPostgres.h"

#include "shared/db/mdlDatabase.h"

#include <QRandomGenerator>

#include <cstdio>

namespace {

using BenchConnector::kPython;

struct Family {
    BenchConnector::Home& home;
    std::vector<std::unique_ptr<QProcess>> procs;  // 0..3 connectors, 4 the scheduler
    QString program(size_t i) const
    {
        return BenchConnector::binDir() +
               (i < 4 ? QStringLiteral("/zlconnector") + QString::number(i + 1) : QStringLiteral("/zlsched"));
    }
    void start(size_t i)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(program(i), {});
        p->waitForStarted(10000);
        procs[i] = std::move(p);
    }
    void kill(size_t i)
    {
        procs[i]->kill();
        procs[i]->waitForFinished(5000);
    }
};

bool leg(const char* engine, const QString& pgInfo, int rows, int kills)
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
        BenchConnector::spin(300 + int(random->bounded(1200)));
        const size_t victim = random->bounded(5);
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
        BenchConnector::spin(200);
    }
    done = count("\"sent\" = TRUE");
    const int claimed = count("\"lock\" = TRUE");
    const int failed = count("\"error\" = TRUE");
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
                "failed %d  still claimed %d  (%.0f s after the last kill)\n",
                engine, rows, kills, connectorKills, kills - connectorKills, once, twice, never, done, failed, claimed,
                after.elapsed() / 1000.0);
    std::fflush(stdout);
    sink.kill();
    sink.waitForFinished(3000);
    return never == 0 && claimed == 0 && failed == 0 && twice <= connectorKills;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(10, std::atoi(argv[1])) : 20000;
    const int kills = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
    if (!BenchConnector::NeedAiosmtpd())
        return 2;
    bool ok = leg("SQLite", QString(), rows, kills);
    QTemporaryDir state(QStringLiteral("/tmp/zlbch-XXXXXX"));
    const QString info = BenchPostgres::StartSaying(state.path() + QStringLiteral("/pg"));
    if (info.isEmpty())
        return 2;
    ok &= leg("PostgreSQL", info, rows, kills);
    BenchPostgres::stop(state.path() + QStringLiteral("/pg"));
    return ok ? 0 : 1;
}
