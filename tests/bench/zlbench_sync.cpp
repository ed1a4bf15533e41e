// Benchmark of the service's configuration import on both engines, beside
// the engine's own client (sqlite3, psql) running the same statements in the
// same commit pattern in the same run: one pass over a recipients file of
// 10,000 rows (5,000 new, 5,000 changed) under "Add/Update/Remove", which
// also removes 1,000 recipients with their cascades. Prints rows a second of
// both and their ratio (limit 0.5); and the administration program's
// recipients import of 100,000 rows against the same INSERTs in one
// transaction (limit 0.3). No arguments.
#include "bench/BenchAdmin.h"
#include "bench/BenchPostgres.h"
#include "shared/db/RecordSet.h"

#include "admin/exchange/ExchangeFrame.h"
#include "admin/exchange/UsersFile.h"
#include "admin/shell/mdlZLAdmin.h"
#include "service/sync/SyncExporters.h"
#include "service/sync/SyncPass.h"
#include "shared/db/mdlDatabase.h"
#include "support/FixtureModes.h"

#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

namespace {

using namespace BenchAdmin;

// A tenth of each in the smoke run.
const int kScale = BenchSmoke::Size(10, 1);
// The ranges overlap on purpose. With r0 to r5999 in the table and r1000 to r10999 in the file,
// 5,000 rows are updated, 5,000 are inserted and 1,000 are removed. kRemoved and kFileFirst must
// stay equal, because the removed rows are the ones below the first row of the file.
const int kKept = 600 * kScale;      // r0 .. r5999 before the pass
const int kRemoved = 100 * kScale;   // r0 .. r999 are not in the file
const int kFileFirst = 100 * kScale;  // the file holds r1000 .. r10999
const int kFileRows = 1000 * kScale;

// The row patterns here, in WriteFile and in AdminLeg list their values in this order, so a column
// added here needs a value in each of them.
const QString kUserColumns = QStringLiteral("\"user\", \"full_name\", \"carrier\", \"text1\"");
// The text 'before' marks a row that the import has not touched. The file carries 'after', and Run
// counts by that word.
const QString kUserRow = QStringLiteral("('r%1', 'Recipient %1', 'North', 'before')");

// The starting state: the carrier, the recipients, and for each one to be
// removed a pending message, a watched file, a template and a membership.
void Seed(DBObject& db)
{
    // Everything is emptied first because Seed runs twice per engine, before the import pass and
    // again before the plain client. Both must start from the same state for the ratio to mean
    // anything.
    db.Execute(QStringLiteral("DELETE FROM \"users\""));
    db.Execute(QStringLiteral("DELETE FROM \"groups\""));
    db.Execute(QStringLiteral("DELETE FROM \"messages\""));
    db.Execute(QStringLiteral("DELETE FROM \"asciitable\""));
    db.Execute(QStringLiteral("DELETE FROM \"templates\" WHERE \"type\" = 40"));
    db.Execute(QStringLiteral("DELETE FROM \"carriers\""));
    db.Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\") VALUES ('North', 'tap')"));
    Fill(db, QStringLiteral("users"), kUserColumns, kUserRow, kKept);
    // A single group user, g0, which the memberships below refer to. Its name does not begin with
    // r, so it stays out of the count of recipients in Run.
    Fill(db, QStringLiteral("users"), QStringLiteral("\"user\", \"group\""), QStringLiteral("('g%1', TRUE)"), 1);
    // This fill and the three after it use kRemoved as their count, so they give exactly r0 to
    // r999 something to cascade to. Recipients that stay get none of it.
    Fill(db, QStringLiteral("groups"), QStringLiteral("\"group\", \"user\""), QStringLiteral("('g0', 'r%1')"), kRemoved);
    Fill(db, QStringLiteral("messages"), QStringLiteral("\"user\", \"message\", \"sent\""),
         QStringLiteral("('r%1', 'pending', FALSE)"), kRemoved);
    Fill(db, QStringLiteral("asciitable"), QStringLiteral("\"user\", \"fname\""), QStringLiteral("('r%1', 'a.log')"),
         kRemoved);
    Fill(db, QStringLiteral("templates"), QStringLiteral("\"type\", \"name\", \"settings\""),
         QStringLiteral("(40, 'r%1', '')"), kRemoved);
    // Only the recipients import is switched on, so the measured pass does not spend time on
    // carriers, groups or security. The import folder is not set here; Run does that after Seed.
    db.Execute(QStringLiteral("UPDATE \"settings\" SET \"import_recipients\" = TRUE, \"import_recipients_type\" = 3,"
                              " \"import_carriers\" = FALSE, \"import_groups\" = FALSE, \"import_security\" = FALSE"));
}

// The recipients file of the pass, written by the real exporter from a state
// that holds the file's rows.
QString WriteFile(DBObject& db, const QString& folder)
{
    // Replaces the users table and leaves the rows of the file in it, so Seed has to run
    // afterwards to bring back the starting state.
    db.Execute(QStringLiteral("DELETE FROM \"users\""));
    Fill(db, QStringLiteral("users"), kUserColumns, QStringLiteral("('r%1', 'Recipient %1', 'North', 'after')"),
         kFileRows, kFileFirst);
    zlsync::SyncEnv env{db};
    env.log = [](const QString&) {};
    const QString file = folder + QStringLiteral("recipients.tmp");
    zlsync::ExportRecipients(env, file);
    return file;
}

// Returns the milliseconds of one import pass. The file is copied into the inbox before the clock
// starts, so the copy is not part of the figure.
double SyncPass(DBObject& db, const QString& file, const QString& inbox)
{
    QFile::copy(file, inbox + QStringLiteral("recipients1.csv"));
    zlsync::SyncEnv env{db};
    QStringList lines;
    // Log lines are collected during the pass and printed only once the time has been taken, so
    // writing to the terminal does not slow the measurement.
    env.log = [&](const QString& l) { lines << l; };
    env.yield = [] {};
    QElapsedTimer t;
    t.start();
    zlsync::ImportPass pass(env);
    pass.Run();
    const double ms = double(t.elapsed());
    for (const QString& l : lines)
        if (l.startsWith(QLatin1String("Recipient import stats")))
            std::printf("  %s\n", qPrintable(l));
    return ms;
}

// Makes a quoted SQL literal with the program's own rule and cuts the blanks around it, ready to
// be joined into a list.
QString lit(const QString& s) { return mdlDatabase::SqlText(s).trimmed(); }

// The same work as statements: per file row its UPDATE or INSERT of the 50
// columns, each on its own; per removed recipient its cascade in one
// transaction.
QString PlainScript()
{
    // "user" must stay first: the UPDATE below takes v[0] as the key for its WHERE.
    QStringList cols = {"user", "full_name", "id", "carrier", "forward", "maxchars", "multi_page", "ad_hoc",
                        "ascii_service", "mail_service", "web_service", "gui_service", "serial_service",
                        "tap_service", "ordinix_index", "group", "display_group", "template", "custom"};
    for (int i = 1; i <= 10; ++i)
        cols << QStringLiteral("text%1").arg(i);
    for (int i = 1; i <= 5; ++i)
        cols << QStringLiteral("image%1").arg(i);
    cols << "group_list" << "on_call" << "emailto" << "email_only" << "local" << "glfullnames" << "failover";
    for (int i = 1; i <= 4; ++i)
        cols << QStringLiteral("extra%1").arg(i);
    cols << "hold" << "hold_start" << "hold_stop" << "creator" << "priority";
    // The names are quoted because some of them, such as user and group, are reserved words in
    // PostgreSQL.
    QStringList quoted;
    for (const QString& c : cols)
        quoted << QLatin1Char('"') + c + QLatin1Char('"');
    // Gives one value for each entry of cols in the same order, so v[c] always belongs to
    // quoted[c]. The order of the tests matters: text1 has to be caught before the general "text"
    // prefix, or it would become an empty string. The prefix "hold_" covers hold_start and
    // hold_stop but not hold, which falls through to FALSE like any column not named here.
    const auto values = [&](int i) {
        QStringList v;
        for (const QString& c : cols) {
            if (c == QLatin1String("user"))
                v << lit(QStringLiteral("r%1").arg(i));
            else if (c == QLatin1String("full_name"))
                v << lit(QStringLiteral("Recipient %1").arg(i));
            else if (c == QLatin1String("carrier"))
                v << lit(QStringLiteral("North"));
            else if (c == QLatin1String("text1"))
                v << lit(QStringLiteral("after"));
            else if (c == QLatin1String("maxchars"))
                v << QStringLiteral("160");
            else if (c == QLatin1String("ordinix_index"))
                v << QStringLiteral("0");
            else if (c == QLatin1String("priority"))
                v << QStringLiteral("100");
            else if (c.startsWith(QLatin1String("hold_")))
                v << QStringLiteral("NULL");
            else if (c == QLatin1String("template") || c == QLatin1String("id") || c == QLatin1String("forward") ||
                     c == QLatin1String("emailto") || c == QLatin1String("failover") || c == QLatin1String("creator") ||
                     c.startsWith(QLatin1String("text")) || c.startsWith(QLatin1String("image")) ||
                     c.startsWith(QLatin1String("extra")))
                v << QStringLiteral("''");
            else
                v << QStringLiteral("FALSE");
        }
        return v;
    };
    QString script;
    // At full scale i runs from 1000 to 10999. Rows below 6000 already exist and become UPDATEs,
    // the others INSERTs, which gives 5,000 of each. No BEGIN surrounds them, so each statement
    // commits by itself.
    for (int i = kFileFirst; i < kFileFirst + kFileRows; ++i) {
        const QStringList v = values(i);
        if (i < kKept) {
            QStringList sets;
            for (int c = 0; c < cols.size(); ++c)
                sets << quoted[c] + QStringLiteral(" = ") + v[c];
            // Passing both texts to one arg call fills the two places in a single step, so a
            // percent sign inside a value would not be taken for a marker.
            script += QStringLiteral("UPDATE \"users\" SET %1 WHERE (\"user\" = %2);\n").arg(sets.join(", "), v[0]);
        } else {
            script += QStringLiteral("INSERT INTO \"users\" (%1) VALUES (%2);\n").arg(quoted.join(", "), v.join(", "));
        }
    }
    // One BEGIN and COMMIT per recipient makes 1,000 commits at full scale. Joining them into one
    // transaction would make the plain client faster and the ratio no longer comparable. Pending
    // messages are marked as sent with an error and not deleted, and the recipient's own row goes
    // last. A single arg call replaces every %1.
    for (int i = 0; i < kRemoved; ++i) {
        const QString k = lit(QStringLiteral("r%1").arg(i));
        script += QStringLiteral(
                      "BEGIN;\nUPDATE \"messages\" SET \"sent\" = TRUE, \"scheduled\" = TRUE, \"error\" = TRUE,"
                      " \"date_time_sent\" = '2026-12-19 10:00:00', \"last_try\" = '2026-12-19 10:00:00',"
                      " \"lock\" = FALSE WHERE (\"user\" = %1) AND (\"sent\" = FALSE);\n"
                      "DELETE FROM \"asciitable\" WHERE (\"user\" = %1);\n"
                      "UPDATE \"users\" SET \"failover\" = '' WHERE (\"failover\" = %1);\n"
                      "UPDATE \"dialers\" SET \"reply_recipient\" = '' WHERE (\"reply_recipient\" = %1);\n"
                      "DELETE FROM \"templates\" WHERE (\"type\" = 40) AND (\"name\" = %1);\n"
                      "DELETE FROM \"groups\" WHERE (\"user\" = %1);\n"
                      "DELETE FROM \"users\" WHERE (\"user\" = %1);\nCOMMIT;\n")
                      .arg(k);
    }
    return script;
}

// Runs a script through the engine's own command line client and returns the milliseconds. An
// empty pgInfo chooses SQLite. The clock starts before the process does, so its start-up and
// connection are part of the time.
double PlainPass(const QString& root, const QString& pgInfo, const QString& scriptFile)
{
    QProcess p;
    QElapsedTimer t;
    if (pgInfo.isEmpty()) {
        // sqlite3 reads the script from standard input, psql from the file named after -f. Both
        // -bail and ON_ERROR_STOP=1 end the run at the first failing statement, so a broken script
        // does not go on to the end.
        p.setStandardInputFile(scriptFile);
        t.start();
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), root + QStringLiteral("Database/zephlink.mdb")});
    } else {
        t.start();
        p.start(QStringLiteral("psql"), {QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                         QStringLiteral("-f"), scriptFile, pgInfo});
    }
    // The -1 means no time limit; the default of QProcess is 30 seconds, which a large script
    // could exceed.
    p.waitForFinished(-1);
    const double ms = double(t.elapsed());
    if (p.exitCode() != 0)
        std::printf("  the plain client failed: %s\n", p.readAllStandardError().constData());
    return ms;
}

const int kAdminRows = BenchSmoke::Size(100000, 1000);

// An answer that is not a number becomes -1, which can never equal an expected row count, so the
// check that uses it fails.
qint32 Count(DBObject& db, const QString& sql) { return db.OpenRecordset(sql)->Fields(0).toCLng().value_or(-1); }

// The administration program's recipients import of a 100,000-row file
// into an empty users table, beside the engine's client running the same
// INSERTs in one transaction.
bool AdminLeg(const QString& root, const QString& pgInfo)
{
    // Works through the global AdminDb, which must be open before the call.
    const QString folder = root + QStringLiteral("admin");
    FixtureModes::Folder(folder);
    DBObject& db = *mdlZLAdmin::AdminDb;
    db.Execute(QStringLiteral("DELETE FROM \"users\""));
    // These rows exist only so that the real exporter can write the file. They are deleted again
    // below, so the timed import starts with an empty table.
    Fill(db, QStringLiteral("users"), kUserColumns, QStringLiteral("('a%1', 'Recipient %1', 'North', 'x')"), kAdminRows);
    QString f = folder;
    zladmin::export_users(f);
    db.Execute(QStringLiteral("DELETE FROM \"users\""));
    mdlZLAdmin::ImportOption = 1;
    // The summary is global; clearing it makes the text printed below belong to this import alone.
    zladmin::ExchangeSummary.clear();
    QElapsedTimer t;
    t.start();
    zladmin::import_users(f);
    const double importMs = double(t.elapsed());
    std::printf("  %s", qPrintable(zladmin::ExchangeSummary));
    const qint32 imported = Count(db, QStringLiteral("SELECT COUNT(*) FROM \"users\""));
    if (imported != kAdminRows)
        std::printf("  THE IMPORT LEFT %d RECIPIENTS of %d\n", imported, kAdminRows);
    // The script inserts the same names, a0 onwards, so the imported rows have to go first. The
    // count above was taken before this.
    db.Execute(QStringLiteral("DELETE FROM \"users\""));
    // The same rows as one transaction of plain INSERTs.
    QString script = QStringLiteral("BEGIN;\n");
    for (int i = 0; i < kAdminRows; ++i)
        script += QStringLiteral("INSERT INTO \"users\" (%1) VALUES ('a%2', 'Recipient %2', 'North', 'x');\n")
                      .arg(kUserColumns)
                      .arg(i);
    script += QStringLiteral("COMMIT;\n");
    const QString scriptFile = root + QStringLiteral("admin.sql");
    {
        // The inner block ends the life of the file object, which flushes and closes it before the
        // client opens the script.
        QFile out(scriptFile);
        out.open(QIODevice::WriteOnly);
        out.write(script.toUtf8());
    }
    // Closes this program's connection so that it holds no lock on the database while the other
    // client writes. From here on db must not be used for queries.
    db.CloseDb();
    const double plainMs = PlainPass(root, pgInfo, scriptFile);
    // A time below one millisecond is raised to 1, so the division cannot fail. As an example,
    // 100,000 rows in 4,000 ms are 25,000 rows a second.
    const double rate = kAdminRows * 1000.0 / qMax(1.0, importMs), plainRate = kAdminRows * 1000.0 / qMax(1.0, plainMs);
    Report("administration import of 100,000 recipients (rows/s)", rate, "rows/s", 0);
    Report("the engine's own client, one transaction (rows/s)", plainRate, "rows/s", 0);
    std::printf("  %-58s %10.2f (limit 0.30)\n", "import against the plain client, ratio", rate / plainRate);
    // The row count has to match in any run; only the speed goes through BenchSmoke::Limit.
    return imported == kAdminRows && BenchSmoke::Limit(rate / plainRate >= 0.3);
}

bool Run(const QString& engine, const QString& pgInfo)
{
    QTemporaryDir dir(QStringLiteral("/tmp/zlbench-sync-XXXXXX"));
    const QString root = dir.path() + QLatin1Char('/');
    const QString inbox = root + QStringLiteral("inbox/");
    FixtureModes::Folder(inbox);
    QFile::setPermissions(inbox, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QString file;
    // The order inside matters: WriteFile overwrites the users table, Seed then builds the
    // starting state, and last the inbox is entered as the import folder.
    if (!Prepare(root, pgInfo, [&](DBObject& db) {
            file = WriteFile(db, root);
            Seed(db);
            db.Execute(QStringLiteral("UPDATE \"settings\" SET \"import_folder\" = ?"), -1, {inbox});
        }))
        return false;
    std::printf("%s\n", qPrintable(engine));
    DBObject db;
    db.OpenDb(1, false);
    const double syncMs = SyncPass(db, file, inbox);
    // The file's rows stand as the file says, the removed ones are gone.
    const qint32 after = Count(db, QStringLiteral("SELECT COUNT(*) FROM \"users\" WHERE \"text1\" = 'after'"));
    // Both counts are needed. If 10,000 rows say 'after' but 11,000 names begin with r, the file
    // was imported and the removals did not happen.
    const qint32 users = Count(db, QStringLiteral("SELECT COUNT(*) FROM \"users\" WHERE \"user\" LIKE 'r*'"));
    const bool passed = after == kFileRows && users == kFileRows;
    if (!passed)
        std::printf("  THE PASS LEFT %d RECIPIENTS, %d AS THE FILE SAYS, of %d\n", users, after, kFileRows);
    // Undoes the pass, so the plain client finds the same rows to update, insert and remove. The
    // connection is closed before that client starts.
    Seed(db);
    db.CloseDb();
    const QString scriptFile = root + QStringLiteral("plain.sql");
    {
        QFile f(scriptFile);
        f.open(QIODevice::WriteOnly);
        f.write(PlainScript().toUtf8());
    }
    const double plainMs = PlainPass(root, pgInfo, scriptFile);
    // A removal counts as a row, which makes 11,000 at full scale. In 5,500 ms that is 2,000 rows
    // a second. Both sides divide the same number, so a ratio of 0.5 means the pass took twice as
    // long as the client.
    const int rows = kFileRows + kRemoved;
    const double syncRate = rows * 1000.0 / qMax(1.0, syncMs), plainRate = rows * 1000.0 / qMax(1.0, plainMs);
    Report("import pass: 10,000 rows and 1,000 removals (rows/s)", syncRate, "rows/s", 0);
    Report("the engine's own client, same statements (rows/s)", plainRate, "rows/s", 0);
    std::printf("  %-58s %10.2f (limit 0.50)\n", "pass against the plain client, ratio", syncRate / plainRate);
    // AdminLeg reaches the database through this global object, so it is opened on the same
    // database once the plain client has finished.
    mdlZLAdmin::AdminDb = std::make_unique<DBObject>();
    mdlZLAdmin::AdminDb->OpenDb(1, false);
    const bool admin = AdminLeg(root, pgInfo);
    // Released before the temporary folder is deleted at the end of this function, and before the
    // next engine's run sets it again.
    mdlZLAdmin::AdminDb.reset();
    // The administration leg has already run by this point, so a failed pass does not skip its
    // figures.
    return passed && BenchSmoke::Limit(syncRate / plainRate >= 0.5) && admin;
}

}  // namespace

int main(int argc, char** argv) { return RunBothEngines(argc, argv, "sync", Run); }
