// Benchmark of the connector core: claims per second by one process through
// the connector's claim (10,000 due rows of one carrier, on SQLite and on
// PostgreSQL; a row claimed twice or left fails the run, exit 1), and
// microseconds per FormatMessage of a template that uses every macro.
// Starts its own throw-away PostgreSQL cluster through scripts/pg-throwaway.sh.
#include "connector/core/DialQueue.h"
#include "connector/core/MessageFormat.h"
#include "database/DatabaseCreation.h"
#include "shared/db/DBObject.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/TemplateSettings.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "BenchPostgres.h"
#include "BenchSmoke.h"
#include "support/FixtureModes.h"

#include <cstdio>

namespace {

// Main sets up a temporary home and the process context, times the formatting, which needs no
// database, and then runs the same claim test twice. Between the two runs a PostgreSQL cluster is
// started for the same database folder. This flag gathers a failure from either run, is never
// cleared, and becomes the exit code.
bool g_failed = false;
const int kRows = BenchSmoke::Size(10000, 500);  // a multiple of the batch of 500

// Fills a new database with due rows, claims until none is left, and checks the result both by the
// ids returned and by the marks in the table. The engine argument is only the label in the output;
// which engine is used depends on what main has set up before the call.
void claims(const char* engine)
{
    DBObject db;
    if (!CreateNewDatabase(db)) {
        std::fprintf(stderr, "%s: database creation failed\n", engine);
        g_failed = true;
        return;
    }
    // The rows in batches of one statement each.
    for (int done = 0; done < kRows; done += 500) {
        // 10,000 rows take 20 statements. Each statement inserts a full 500, so a kRows that is no
        // multiple would leave more rows than the check expects.
        QString sql = QStringLiteral("INSERT INTO \"messages\" (\"user\", \"message\", \"carrier\", \"scheduled\", \"sent\", "
                                     "\"lock\", \"dialer\", \"last_try\") VALUES ");
        for (int i = 0; i < 500; ++i)
            sql += QStringLiteral("%1('bob', 'text', 'C1', TRUE, FALSE, FALSE, 0, '2000-01-01 00:00:00')")
                       .arg(i ? QStringLiteral(", ") : QString());
        db.Execute(sql);
    }
    QSet<qint32> won;
    int twice = 0;
    QElapsedTimer t;
    t.start();
    for (;;) {
        // The last argument is the dialer number that the claimed rows carry, as the count below
        // shows. The loop ends only at -1, so it relies on each claim taking its row out of the
        // queue.
        const qint32 id = DialQueue::GetNextMessage(db, QStringLiteral("C1"), 0, 1);
        if (id == -1)
            break;
        // Asked before the insert, since the set silently drops an id it already holds.
        if (won.contains(id))
            ++twice;
        won.insert(id);
    }
    const double s = t.elapsed() / 1000.0;
    // The table's own view: each claimed row must be locked for dialer 1. A row handed out twice
    // would count once here, which is why twice is kept as well.
    auto rs = db.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"lock\" = TRUE AND \"dialer\" = 1"));
    const int locked = rs->Fields(0).toCLng().value_or(-1);
    // Lets go of the recordset before the database is closed below.
    rs.reset();
    const bool ok = twice == 0 && won.size() == kRows && locked == kRows;
    // Or-ed in, so a good PostgreSQL run does not wipe out a failed SQLite run.
    g_failed |= !ok;
    std::printf("%-10s claims   1 process: %7.0f per second (%d rows)%s\n", engine, won.size() / s, int(won.size()),
                ok ? "" : "  DOUBLE OR MISSING CLAIM");
    db.CloseDb();
}

// The flag is stored apart from the text, so the two are set together here.
void setText(TemplateText& key, const QString& value)
{
    key.Set = true;
    key.Value = value;
}

void formatting()
{
    const QString every = QStringLiteral(
        "%Carrier% %Comment1% %Comment2% %Comment3% %Comment4% %ComputerName% %Date% %FullName% %InternetDomain% "
        "%LastRecipient% %LoginName% %LongUnique% %Message% %MilitaryTime% %Ordinix% %OriginalRecipient% "
        "%Recipient% %RecipientDomain% %RecipientFullName% %RecipientId% %RecipientMailbox% %RequestedDate% "
        "%RequestedMilitaryTime% %RequestedTime% %Sender% %SenderDomain% %SenderMailbox% %ShortTimeZone% "
        "%Station% %Subject% %SubjectDelimiter% %Time% %TimeZone% %Unique% %DateTimeToUnixTime()% "
        "%DateTimeToUnixTime(2024-03-05 14:07:09)%");
    TemplateSettings base;
    // The defaults go in first; called later, they could overwrite the values set below.
    mdlDatabase::DefaultTemplateSettings(base);
    setText(base.SubjectTemplate, QStringLiteral("%Subject% for %Recipient%"));
    setText(base.BodyTemplate, every);
    base.Sender = QStringLiteral("alice@corp.test");
    base.Recipient = QStringLiteral("bob@example.test");
    base.RecipientFullName = QStringLiteral("Bob B");
    base.RecipientId = QStringLiteral("5551234");
    base.Carrier = QStringLiteral("C1");
    base.OriginalRecipient = QStringLiteral("orig");
    base.LastRecipient = QStringLiteral("last");
    base.Comment1 = base.Comment2 = base.Comment3 = base.Comment4 = QStringLiteral("comment");
    base.Station = 7;
    base.LoginName = QStringLiteral("op");
    base.ComputerName = QStringLiteral("desk");
    base.Unique = QStringLiteral("12345");
    base.Ordinix = QStringLiteral("3");
    base.RequestedTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    base.OriginalMessage = QStringLiteral("Server down: disk full on host db1, please check the array and call back");
    const int n = BenchSmoke::Size(20000, 200);
    QElapsedTimer t;
    t.start();
    // The summed lengths put each result to use and give the average size that is printed.
    qsizetype sink = 0;
    for (int i = 0; i < n; ++i) {
        // FormatMessage writes its result into the settings it is given, so each turn starts from
        // a fresh copy of base. The copy is part of the measured time.
        TemplateSettings ts = base;
        mdlDial::FormatMessage(ts);
        sink += ts.Message.size();
    }
    // Nanoseconds to microseconds, then per message: 20,000 messages in 500 ms come to 25 us each.
    const double us = t.nsecsElapsed() / 1000.0 / n;
    std::printf("FormatMessage, every macro: %7.2f us per message (%lld characters out)\n", us,
                static_cast<long long>(sink / n));
}

}  // namespace

// Exit code 0 when both claim runs were complete, 1 when one was not, and 2 when the PostgreSQL
// cluster did not start.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home(QStringLiteral("/tmp/zlbc-XXXXXX"));
    // Set before any benchmark code runs, so that the home folder is the temporary one and local
    // times are UTC whatever the machine uses.
    qputenv("ZEPHLINK_HOME", home.path().toUtf8());
    qputenv("TZ", "UTC");
    const QString dbDir = home.path() + QStringLiteral("/Database/");
    FixtureModes::Folder(dbDir);
    FixtureModes::Folder(home.path() + QStringLiteral("/Logs"));
    ProcessContext& c = ctx();
    c.ModuleName = QStringLiteral("ZLBenchConnector");
    c.DB_Dir = dbDir;
    c.Log_Dir = home.path() + QStringLiteral("/Logs/");
    // The bin folder beside the one this program lies in. QDir adds no slash at the end, so it is
    // appended to match the other folders.
    c.Prog_Dir = QDir(app.applicationDirPath()).absoluteFilePath(QStringLiteral("../bin")) + QLatin1Char('/');
    c.log_to_disk = false;
    mdlZLErrorLogging::InitLogQueues();

    formatting();
    claims("SQLite");

    const QString state = home.path() + QStringLiteral("/pgstate");
    // Has to follow the SQLite run, as it is given the same dbDir and the next claims call is
    // meant to reach the cluster. An empty answer means that there is none to use.
    if (BenchPostgres::startForFolder(state, dbDir).isEmpty())
        return 2;
    claims("PostgreSQL");
    // The cluster's state lies inside home, which is deleted when main returns, so the server is
    // stopped first.
    BenchPostgres::stop(state);
    return g_failed ? 1 : 0;
}
