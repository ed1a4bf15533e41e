// Benchmark of the carriers exchange file on both engines, 100,000 carriers:
// the export against the engine's own client writing CSV (sqlite3 -csv,
// psql \copy ... TO) and the import against the client running the same
// INSERTs in one transaction (sqlite3 -bail, psql -1 -f), each measured in
// the same run. Prints rows a second and the ratio client time / ours
// against its limit (export 0.3, import 0.5), and on SQLite the span of the
// import's one write transaction, the longest the file is held.
#include "bench/BenchAdmin.h"

#include "admin/exchange/CarriersFile.h"
#include "admin/exchange/ExchangeFrame.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/RecordSet.h"
#include "support/FixtureModes.h"

#include <QElapsedTimer>
#include <QProcess>

namespace {

// The fill, the client's insert file and the count check after the import share this number, so a
// changed size stays consistent across them.
const int kRows = BenchSmoke::Size(100000, 500);

// One VALUES tuple of 18 values in the order of kColumns; a column added to one must be added to
// the other at the same place. The placeholder occurs twice, so arg(7) yields both 'c7' and
// '555-7', which keeps the carrier key distinct per row.
QString carrierRow()
{
    return QStringLiteral("('c%1', '555-%1', '1200,e,7,1', 160, 'ATZ', 'u', 'p', FALSE, 'tap', 0, '', 0, FALSE, '', 100, "
                          "0, '1899-12-30 00:00:00', 0)");
}
const QString kColumns = QStringLiteral(
    "\"carrier\", \"phone_number\", \"modem_settings\", \"maxchars\", \"init_string\", \"username\", \"password\", "
    "\"pulse\", \"dial_type\", \"message_limit\", \"failover\", \"max_pin_length\", \"relay_mail\", \"relay_server\", "
    "\"priority\", \"retries\", \"last_try\", \"last_dialer\"");

// Milliseconds the client took, -1 when it failed.
qint64 runClient(const QString& program, const QStringList& args, const QString& input = QString())
{
    QProcess p;
    // sqlite3 takes its script on standard input, while psql is given its file by argument and
    // leaves this empty.
    if (!input.isEmpty())
        p.setStandardInputFile(input);
    // sqlite3 -csv prints the whole table; the null device keeps QProcess from collecting those
    // rows in memory during the timing.
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    // Started before the process, so the client's start-up and connection count towards its time.
    t.start();
    p.start(program, args);
    // The wait of ten minutes also fails when the program could not be started, so a client that
    // is not installed ends in -1 like one that reports an error.
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::printf("  %s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return -1;
    }
    return t.elapsed();
}

// Only the sqlite3 script carries its own BEGIN and COMMIT; psql is run with -1, which already
// wraps the file in one transaction.
void writeInserts(const QString& file, bool sqlite)
{
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    if (sqlite)
        f.write("BEGIN;\n");
    for (int i = 0; i < kRows; ++i)
        f.write(QStringLiteral("INSERT INTO \"carriers\" (%1) VALUES %2;\n").arg(kColumns, carrierRow().arg(i)).toUtf8());
    if (sqlite)
        f.write("COMMIT;\n");
}

// Above 1 means our code was faster than the client: 500 ms against our 1000 ms prints 0.50. A
// failed client arrives as -1 and prints a negative ratio, which the caller turns into a failed
// run by testing for a positive time.
void ratio(const char* what, qint64 client, qint64 ours, double limit)
{
    std::printf("  %s: client %lld ms, ours %lld ms, ratio client/ours %.2f (target %.2f)\n", what,
                (long long)client, (long long)ours, double(client) / double(std::max<qint64>(ours, 1)), limit);
}

bool RunEngine(const QString& engine, const QString& pgInfo)
{
    std::printf("%s:\n", qPrintable(engine));
    QTemporaryDir home(QStringLiteral("/tmp/zlbench-exchange-XXXXXX"));
    const QString root = home.path() + QLatin1Char('/');
    const bool pg = !pgInfo.isEmpty();
    // Rows already in the table are deleted first, so that the count after the import can be
    // compared with kRows exactly.
    if (!BenchAdmin::Prepare(root, pgInfo, [](DBObject& db) {
            db.Execute(QStringLiteral("DELETE FROM \"carriers\""));
            BenchAdmin::Fill(db, QStringLiteral("carriers"), kColumns, carrierRow(), kRows);
        }))
        return false;
    BenchAdmin::QuietPrompt prompt;
    SetPrompt(&prompt);
    QString folder = root + QStringLiteral("exchange");
    FixtureModes::Folder(folder);
    const QString dbFile = root + QStringLiteral("Database/zephlink.mdb");
    bool ok = true;

    // Export.
    QElapsedTimer t;
    t.start();
    zladmin::export_carriers(folder);
    const qint64 ours = t.elapsed();
    // Both clients read in carrier order, so the sort is part of their time; pgInfo is passed to
    // psql as its connection string.
    const qint64 client =
        pg ? runClient("psql", {pgInfo, "-q", "-c", "\\copy (SELECT * FROM carriers ORDER BY carrier) TO '" + root + "client.csv' CSV"})
           : runClient("sqlite3", {"-csv", dbFile, "SELECT * FROM carriers ORDER BY carrier"});
    BenchAdmin::Report("export: carriers a second", kRows * 1000.0 / std::max<qint64>(ours, 1), "rows/s", 0);
    ratio("export", client, ours, 0.3);
    ok = ok && client > 0 && BenchSmoke::Limit(double(client) / std::max<qint64>(ours, 1) >= 0.3);

    // Import into an emptied table.
    zladmin::ExchangeDb().Execute(QStringLiteral("DELETE FROM \"carriers\""));
    mdlZLAdmin::ImportOption = 1;
    t.restart();
    // Reads from the folder the export was given, so the import depends on the export having run
    // first.
    zladmin::import_carriers(folder);
    const qint64 importMs = t.elapsed();
    const QString count = zladmin::ExchangeDb().OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM [carriers]"))->Fields(0).toText();
    if (count != QString::number(kRows)) {
        std::printf("  import left %s rows\n", qPrintable(count));
        ok = false;
    }
    // The client is about to insert the same keys, so the table must be empty again. Closing our
    // connection afterwards keeps it from holding the database while the other process writes.
    zladmin::ExchangeDb().Execute(QStringLiteral("DELETE FROM \"carriers\""));
    zladmin::ExchangeDb().CloseDb();
    const QString inserts = root + QStringLiteral("inserts.sql");
    writeInserts(inserts, !pg);
    // Both clients must stop at the first failing statement and exit with an error, or a partial
    // load would be timed as a full one. -bail does this for sqlite3, ON_ERROR_STOP for psql,
    // which otherwise exits with 0 after SQL errors in a file.
    const qint64 clientImport = pg ? runClient("psql", {pgInfo, "-q", "-1", "-v", "ON_ERROR_STOP=1", "-f", inserts})
                                   : runClient("sqlite3", {"-bail", dbFile}, inserts);
    BenchAdmin::Report("import: carriers a second", kRows * 1000.0 / std::max<qint64>(importMs, 1), "rows/s", 0);
    ratio("import", clientImport, importMs, 0.5);
    ok = ok && clientImport > 0 && BenchSmoke::Limit(double(clientImport) / std::max<qint64>(importMs, 1) >= 0.5);
    if (!pg)
        BenchAdmin::Report("import: longest write-lock hold (the file's transaction, at most)", double(importMs), "ms", 0);

    mdlZLAdmin::AdminDb.reset();
    // The prompt is a local of this function, so the registered pointer has to be cleared before
    // it goes out of scope.
    SetPrompt(nullptr);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    return BenchAdmin::RunBothEngines(argc, argv, "exchange", RunEngine);
}
