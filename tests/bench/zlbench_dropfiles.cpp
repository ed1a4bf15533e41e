// The drop-file input at its pace, with the real programs on SQLite and on
// PostgreSQL (its own throw-away cluster). Each round places one-recipient
// drop files at once in the folder of a running zlgascii.
// - The input alone: files a second from the first file taken to the last
//   (at most 100 files a pass and the next pass half a second after one that
//   found files allow 200), disk syncs a file (libzlsyncshim.so preloaded
//   into zlgascii, and on PostgreSQL the server's log syncs) and rows a file.
// - The family: zlgascii, zlsched and four zlconnector processes on one SMTP
//   carrier deliver the files to an aiosmtpd Maildir sink, beside a plain
//   python3 pipeline that does per file one durable insert (SQLite in WAL
//   mode, synchronous=FULL), a read of the row and an smtplib send to the
//   same sink. Rounds alternate the two; medians and ranges are printed.
// - With kills: the family once more, its programs killed with SIGKILL at
//   random moments (one every 0.3 to 1.5 s, restarted at once; half of them
//   zlgascii); mails a file counted as once, twice and never. Twice is allowed only for a connector
//   killed between the sink's acceptance and the outcome's commit.
// Exit 1 when a file gave no row or two, stayed in the folder, or its mail
// is missing (or doubled more often than a connector was killed); 2 when a
// setup step failed.
//
//   build/bench/zlbench_dropfiles [files] [rounds] [kills]
#include "tests/bench/BenchConnector.h"
#include "tests/bench/BenchPostgres.h"
#include "support/FixtureModes.h"

#include <QFileSystemWatcher>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using BenchConnector::kPython;

// Per file: the drop file read and removed, one durable insert, the row read
// back, one mail sent (one connection a mail, as the connector does). argv:
// folder, database file, port; prints files a second.
const char* const kPlainPipeline = R"py(
import os, smtplib, sqlite3, sys, time
folder, dbfile, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
db = sqlite3.connect(dbfile, isolation_level=None)
db.execute("PRAGMA journal_mode=WAL")
db.execute("PRAGMA synchronous=FULL")
db.execute("CREATE TABLE IF NOT EXISTS messages (id INTEGER PRIMARY KEY, user TEXT, frm TEXT, message TEXT)")
names = sorted(n for n in os.listdir(folder) if n.endswith(".asc"))
start = time.monotonic()
for name in names:
    path = os.path.join(folder, name)
    with open(path, "rb") as f:
        user, frm, text = f.read().decode().split("\r\n")[:3]
    db.execute("BEGIN IMMEDIATE")
    row = db.execute("INSERT INTO messages (user, frm, message) VALUES (?, ?, ?)", (user, frm, text)).lastrowid
    db.execute("COMMIT")
    os.remove(path)
    user, frm, text = db.execute("SELECT user, frm, message FROM messages WHERE id = ?", (row,)).fetchone()
    body = "Subject: Page\r\nFrom: <%s@example.test>\r\nTo: <ops@example.test>\r\n\r\n%s\r\n" % (frm, text)
    with smtplib.SMTP("127.0.0.1", port) as s:
        s.ehlo("mail.example.test")
        s.sendmail(frm + "@example.test", ["ops@example.test"], body)
print(len(names) / (time.monotonic() - start))
)py";

QString rowText(int n) { return QStringLiteral("Row %1 of the drop test").arg(n); }

// Drop files first..last for the recipient ops, each written under another
// name and renamed, as a well-behaved dropper does.
void placeFiles(const QString& folder, int first, int last)
{
    for (int n = first; n <= last; ++n) {
        const QString name = folder + QStringLiteral("drop%1").arg(n, 5, 10, QLatin1Char('0'));
        QFile f(name + QStringLiteral(".tmp"));
        f.open(QIODevice::WriteOnly);
        f.write((QStringLiteral("ops\r\nbench\r\n") + rowText(n) + QStringLiteral("\r\n")).toUtf8());
        f.close();
        QFile::rename(name + QStringLiteral(".tmp"), name + QStringLiteral(".asc"));
    }
}

int dropFilesIn(const QString& folder)
{
    return int(QDir(folder).entryList({QStringLiteral("*.asc")}, QDir::Files).size());
}

int filesIn(const QString& folder) { return int(QDir(folder).entryList(QDir::Files).size()); }

// Runs the bench's events until done() holds or the deadline passed; done()
// is asked again whenever the folder changes (a burst of changes at most
// once in 20 ms), never on a clock of its own.
bool waitOnFolder(const QString& folder, int deadlineMs, const std::function<bool()>& done)
{
    if (done())
        return true;
    QFileSystemWatcher watcher({folder});
    QEventLoop loop;
    QTimer coalesce;
    coalesce.setSingleShot(true);
    coalesce.setInterval(20);
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, [&] {
        if (!coalesce.isActive())
            coalesce.start();
    });
    QObject::connect(&coalesce, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(deadlineMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// One round's home: the database, the recipient ops on the carrier BMAIL,
// the polled folder P/ with process/, good/ and bad/, and zlgascii's own
// settings (a pass every tick).
struct DropHome {
    BenchConnector::Home home;
    QString folder;
    DropHome(const QString& pgInfo, quint16 port) : home("ZLBenchDrop", pgInfo)
    {
        if (!home.ok())
            std::exit(2);
        folder = home.path(QStringLiteral("P/"));
        for (const char* sub : {"process", "good", "bad"})
            FixtureModes::Folder(folder + QLatin1String(sub));
        DBObject& db = home.db();
        home.RecipientSetUp(QStringLiteral("BMAIL"));
        home.MailCarrier(port);
        db.Execute(QStringLiteral("UPDATE \"users\" SET \"ascii_service\" = TRUE"));
        db.Execute(QStringLiteral("UPDATE \"settings\" SET \"rizedavi_poll\" = 1, \"rizedavi_reg_int\" = FALSE, "
                                  "\"rizedavi_path\" = ?"),
                   -1, {folder});
        db.Execute(QStringLiteral("UPDATE \"control\" SET \"rizedavi_run\" = TRUE, \"rizedavi_pause\" = FALSE, "
                                  "\"rizedavi_state\" = TRUE, \"sched_state\" = TRUE"));
    }
    // The disk syncs of the server's write-ahead log (PostgreSQL), which a
    // client's commit waits for; 0 on SQLite, where the client syncs.
    double serverSyncs()
    {
        if (home.db().Engine() != SqlEngine::Postgres)
            return 0;
        auto rs = home.db().OpenRecordset(QStringLiteral("SELECT \"wal_sync\" FROM \"pg_stat_wal\""));
        return rs->Fields(0).toText().toDouble();
    }
    int rows(const char* where = "TRUE")
    {
        auto rs = home.db().OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE ") + QLatin1String(where));
        return rs->Fields(0).toCLng().value_or(-1);
    }
    // Distinct texts among the rows: a file queued twice counts once.
    int distinctRows()
    {
        auto rs = home.db().OpenRecordset(QStringLiteral("SELECT COUNT(DISTINCT \"message\") FROM \"messages\""));
        return rs->Fields(0).toCLng().value_or(-1);
    }
};

std::unique_ptr<QProcess> startProgram(const QString& name, const QString& syncFile = QString())
{
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!syncFile.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QCoreApplication::applicationDirPath() + QStringLiteral("/libzlsyncshim.so"));
        env.insert(QStringLiteral("ZL_SYNC_COUNT_FILE"), syncFile);
        p->setProcessEnvironment(env);
    }
    p->start(BenchConnector::binDir() + QLatin1Char('/') + name, {});
    p->waitForStarted(10000);
    return p;
}

// zlgascii ends on its cleared run flag; one that does not is killed.
void stopAscii(DropHome& h, QProcess& ascii)
{
    h.home.db().Execute(QStringLiteral("UPDATE \"control\" SET \"rizedavi_run\" = FALSE"));
    if (!ascii.waitForFinished(15000)) {
        ascii.kill();
        ascii.waitForFinished(5000);
    }
}

// What one durable commit (SQLite in WAL mode, synchronous=FULL) takes in
// the same folder right now: the wait a file's rows cannot be without.
double plainCommitMs(const QString& file)
{
    double ms = 0;
    {
        BenchConnector::DurableCommits plain(file);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 200; ++i)
            plain.commit();
        ms = t.nsecsElapsed() / 1e6 / 200;
    }
    QSqlDatabase::removeDatabase(file);
    return ms;
}

struct InputFigures {
    double rate = 0;
    double syncsPerFile = 0;
    double cpuMsPerFile = 0;
    double commitMs = 0;  // a plain durable commit beside it
    double rowsPerFile = 0;
    bool ok = false;
};

// The first file and the last taken from the folder; a probe file first
// tells that the program is up, so that its start is not measured.
InputFigures inputRound(const QString& pgInfo, quint16 port, int files)
{
    DropHome h(pgInfo, port);
    const QString syncFile = h.home.path(QStringLiteral("syncs.txt"));
    auto ascii = startProgram(QStringLiteral("zlgascii"), syncFile);
    placeFiles(h.folder, 0, 0);
    waitOnFolder(h.folder, 30000, [&] { return dropFilesIn(h.folder) == 0; });
    h.home.db().Execute(QStringLiteral("DELETE FROM \"messages\""));
    placeFiles(h.folder, 1, files);
    QElapsedTimer t;
    double syncsAtFirst = 0, cpuAtFirst = 0;
    int takenAtFirst = 0;
    const bool all = waitOnFolder(h.folder, 600000, [&] {
        const int left = dropFilesIn(h.folder);
        if (left < files && !t.isValid()) {
            t.start();
            takenAtFirst = files - left;
            syncsAtFirst = BenchConnector::syncCount(syncFile) + h.serverSyncs();
            cpuAtFirst = BenchConnector::cpuMs(ascii->processId());
        }
        return left == 0;
    });
    const double seconds = t.isValid() ? t.elapsed() / 1000.0 : 0;
    const double cpuAtLast = BenchConnector::cpuMs(ascii->processId());
    // The last commit's sync follows its rows; the count settles at the stop.
    stopAscii(h, *ascii);
    InputFigures out;
    const int taken = files - takenAtFirst;
    if (all && seconds > 0 && taken > 0) {
        out.rate = taken / seconds;
        out.syncsPerFile = (BenchConnector::syncCount(syncFile) + h.serverSyncs() - syncsAtFirst) / taken;
        out.cpuMsPerFile = (cpuAtLast - cpuAtFirst) / taken;
    }
    // The test cluster runs with fsync off: its commits wait for no disk.
    if (pgInfo.isEmpty())
        out.commitMs = plainCommitMs(h.home.path(QStringLiteral("plain.db")));
    out.rowsPerFile = double(h.rows()) / files;
    out.ok = all && h.rows() == files && h.distinctRows() == files;
    if (!out.ok)
        std::fprintf(stderr, "input: %d of %d files taken, %d rows, %d distinct\n", files - dropFilesIn(h.folder), files,
                     h.rows(), h.distinctRows());
    return out;
}

// The family's programs: 0..3 the connectors, 4 the scheduler, 5 zlgascii.
// The scheduler's start pauses the others, which then end, as they do under
// the supervisor; like the supervisor, the family starts a program again
// that ended (and counts it).
struct Family {
    std::vector<std::unique_ptr<QProcess>> procs = std::vector<std::unique_ptr<QProcess>>(6);
    bool live = true;
    int restarts = 0;
    static QString name(size_t i)
    {
        return i < 4 ? QStringLiteral("zlconnector") + QString::number(i + 1)
                     : QString::fromLatin1(i == 4 ? "zlsched" : "zlgascii");
    }
    void start(size_t i)
    {
        procs[i] = startProgram(name(i));
        QProcess* started = procs[i].get();
        QObject::connect(started, &QProcess::finished, started, [this, i, started] {
            // Not from inside the ended process's own signal.
            QTimer::singleShot(0, qApp, [this, i, started] {
                if (live && procs[i].get() == started) {
                    ++restarts;
                    start(i);
                }
            });
        });
    }
    void kill(size_t i)
    {
        QObject::disconnect(procs[i].get(), &QProcess::finished, nullptr, nullptr);
        procs[i]->kill();
        procs[i]->waitForFinished(5000);
    }
    void killAll()
    {
        live = false;
        for (size_t i = 0; i < procs.size(); ++i)
            if (procs[i])
                kill(i);
    }
};

struct FamilyFigures {
    double rate = 0;
    int once = 0, twice = 0, never = 0, connectorKills = 0, inputKills = 0, kills = 0, restarts = 0, left = 0, rows = 0,
        distinct = 0;
    bool ok = false;
};

// The family from the first file taken to the last mail in the sink; a
// probe file's mail first tells that every program is up. With kills, the
// programs are killed while the files go through.
FamilyFigures familyRound(const QString& pgInfo, int files, int kills)
{
    QTemporaryDir sinkDir(QStringLiteral("/tmp/zlbdrop-sink-XXXXXX"));
    const QString maildir = sinkDir.path() + QStringLiteral("/Maildir");
    QProcess sink;
    const quint16 port = BenchConnector::StartSmtpSink(sink, {QStringLiteral("aiosmtpd.handlers.Mailbox"), maildir});
    DropHome h(pgInfo, port);
    h.home.SchedulerMayRun();
    h.home.db().Execute(QStringLiteral("UPDATE \"settings\" SET \"sched_poll\" = 1"));
    for (int n = 1; n <= 4; ++n)
        h.home.db().Execute(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE, \"dedicated\" = TRUE, \"carrier\" = "
                                           "'BMAIL', \"pause\" = FALSE, \"port\" = ? WHERE \"num\" = ?"),
                            -1, {6 + n, n});
    // The scheduler's start maintenance ends when it writes its connect
    // flag; the others start after it, as the supervisor starts them.
    Family family;
    const QString databaseDir = h.home.path(QStringLiteral("Database"));
    QFile::remove(databaseDir + QStringLiteral("/connect.flg"));
    family.start(4);
    if (!waitOnFolder(databaseDir, 120000, [&] { return QFile::exists(databaseDir + QStringLiteral("/connect.flg")); }))
        std::fprintf(stderr, "family: zlsched wrote no connect flag in 120 s\n");
    for (size_t i : {0, 1, 2, 3, 5})
        family.start(i);
    const QString newMail = maildir + QStringLiteral("/new");
    FixtureModes::Folder(newMail);
    placeFiles(h.folder, 0, 0);
    FamilyFigures out;
    if (!waitOnFolder(newMail, 120000, [&] { return filesIn(newMail) >= 1; })) {
        std::fprintf(stderr, "family: the probe mail did not come\n");
        family.killAll();
        return out;
    }
    placeFiles(h.folder, 1, files);
    QElapsedTimer t;
    auto* random = QRandomGenerator::global();
    for (int k = 0; k < kills; ++k) {
        BenchConnector::spin(300 + int(random->bounded(1200)));
        // Half the kills hit the input, whose road this is; the rest one of
        // the connectors or the scheduler.
        const size_t victim = random->bounded(2) ? 5 : random->bounded(5);
        out.connectorKills += victim < 4;
        out.inputKills += victim == 5;
        family.kill(victim);
        family.start(victim);
    }
    out.kills = kills;
    waitOnFolder(h.folder, 600000, [&] {
        if (!t.isValid() && dropFilesIn(h.folder) < files)
            t.start();
        return t.isValid();
    });
    // After kills a claimed row waits for the stale-claim release (two
    // minutes).
    const bool all = waitOnFolder(newMail, kills > 0 ? 200000 : 600000, [&] { return filesIn(newMail) >= files + 1; });
    const double seconds = t.isValid() ? t.elapsed() / 1000.0 : 0;
    if (all && kills > 0)
        BenchConnector::spin(2000);  // a mail sent twice by a last kill comes late
    family.killAll();
    out.restarts = family.restarts;
    const auto got = BenchConnector::MailsPerRow(maildir);
    for (int n = 1; n <= files; ++n) {
        const auto it = got.find(n);
        const int c = it == got.end() ? 0 : it->second;
        out.once += c == 1;
        out.twice += c > 1;
        out.never += c == 0;
    }
    out.rate = all && seconds > 0 ? files / seconds : 0;
    out.left = dropFilesIn(h.folder);
    out.rows = h.rows() - 1;  // the probe's row stays
    out.distinct = h.distinctRows() - 1;
    out.ok = out.never == 0 && out.left == 0 && out.distinct == files && out.rows == files &&
             out.twice <= out.connectorKills;
    sink.kill();
    sink.waitForFinished(3000);
    return out;
}

double plainPipeline(int files)
{
    QTemporaryDir dir(QStringLiteral("/tmp/zlbdrop-plain-XXXXXX"));
    QProcess sink;
    const quint16 port = BenchConnector::StartSmtpSink(sink, {QStringLiteral("aiosmtpd.handlers.Sink")});
    const QString folder = dir.path() + QLatin1Char('/');
    placeFiles(folder, 1, files);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(kPython, {"-c", QString::fromLatin1(kPlainPipeline), folder, folder + QStringLiteral("plain.db"),
                      QString::number(port)});
    p.waitForFinished(600000);
    sink.kill();
    sink.waitForFinished(3000);
    return p.readAllStandardOutput().trimmed().toDouble();
}

double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

QString range(QList<double> v)
{
    if (v.isEmpty())
        return QStringLiteral("-");
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return QStringLiteral("%1..%2").arg(*lo, 0, 'f', 2).arg(*hi, 0, 'f', 2);
}

QString freshInfo(const QString& pgInfo, const QString& name)
{
    return pgInfo.isEmpty() ? QString() : BenchPostgres::FreshDatabase(pgInfo, name);
}

bool engine(const char* name, const QString& pgInfo, int files, int rounds, int kills)
{
    bool ok = true;
    QList<double> rates, syncs, cpu, commits, bounds, rowsPer, family, plain, ratios;
    for (int r = 0; r < rounds; ++r) {
        const InputFigures in = inputRound(freshInfo(pgInfo, QStringLiteral("zldropin%1").arg(r)), 0, files);
        ok &= in.ok;
        rates << in.rate;
        syncs << in.syncsPerFile;
        cpu << in.cpuMsPerFile;
        commits << in.commitMs;
        // A pass of 100 files, each its CPU and one durable commit, then the
        // half second to the next pass.
        bounds << 100.0 / (0.5 + 100 * (in.cpuMsPerFile + in.commitMs) / 1000.0);
        rowsPer << in.rowsPerFile;
        // The pipeline and the family alternate, the first one turn by turn.
        double p = 0;
        if (r % 2)
            p = plainPipeline(files);
        const FamilyFigures f = familyRound(freshInfo(pgInfo, QStringLiteral("zldropfam%1").arg(r)), files, 0);
        if (!(r % 2))
            p = plainPipeline(files);
        ok &= f.ok;
        family << f.rate;
        plain << p;
        ratios << (p > 0 ? f.rate / p : 0);
        std::printf("%-10s round %d: input %6.1f files/s, %.2f syncs and %.2f CPU ms a file, %.2f rows a file; family "
                    "%6.1f files/s, plain pipeline %6.1f, ratio %.2f\n",
                    name, r + 1, in.rate, in.syncsPerFile, in.cpuMsPerFile, in.rowsPerFile, f.rate, p,
                    p > 0 ? f.rate / p : 0.0);
        std::fflush(stdout);
    }
    if (rounds > 0) {
        std::printf("%-10s input    %6.1f files/s (%s, limit 140; the pace allows 200)  syncs a file %.2f (%s, limit 1.20)  "
                    "zlgascii CPU %.2f ms a file  rows a file %.2f\n",
                    name, median(rates), qPrintable(range(rates)), median(syncs), qPrintable(range(syncs)), median(cpu),
                    median(rowsPer));
        if (pgInfo.isEmpty())
            std::printf("%-10s          a plain durable commit here %.2f ms; the pace with that CPU and one such commit a "
                        "file allows %.1f files/s\n",
                        name, median(commits), median(bounds));
        std::printf("%-10s family   %6.1f files/s  plain pipeline %6.1f  ratio %.2f (%s, limit 0.60)\n", name, median(family),
                    median(plain), median(ratios), qPrintable(range(ratios)));
    }
    if (kills > 0) {
        const FamilyFigures c = familyRound(freshInfo(pgInfo, QStringLiteral("zldropchaos")), files, kills);
        std::printf("%-10s kills    rows %d  kills %d (zlgascii %d, connectors %d; ended on a pause and started again %d)  "
                    "once %d  twice %d  never %d  files left %d  rows %d (distinct %d)\n",
                    name, files, c.kills, c.inputKills, c.connectorKills, c.restarts, c.once, c.twice, c.never, c.left,
                    c.rows, c.distinct);
        ok &= c.ok;
    }
    std::fflush(stdout);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    // 0 rounds with kills: the family under kills alone.
    const int rounds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 3;
    const int kills = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;
    if (!BenchConnector::NeedAiosmtpd())
        return 2;
    bool ok = engine("SQLite", QString(), files, rounds, kills);
    QTemporaryDir state(QStringLiteral("/tmp/zlbdrop-XXXXXX"));
    const QString info = BenchPostgres::StartSaying(state.path() + QStringLiteral("/pg"));
    if (info.isEmpty())
        return 2;
    ok &= engine("PostgreSQL", info, files, rounds, kills);
    BenchPostgres::stop(state.path() + QStringLiteral("/pg"));
    return ok ? 0 : 1;
}
