// Benchmark of the desktop client's queue windows on both engines, beside
// plain reads of the same queries: one history refresh over 100,000 rows
// with AllHistory on (rows a second against a plain forward read of its
// query, ratio limit 0.25; the longest gap of a 20 ms probe timer during the
// fill, limit 100 ms), and one replies poll over 1,000 replies, unchanged and
// changed, against the plain query; the sent report by date of 10,000 rows
// to a PDF (ms and pages a second). No arguments.
#include "bench/BenchAdmin.h"
#include "bench/BenchClient.h"
#include "bench/BenchPostgres.h"

#include "client/core/QCNet.h"
#include "client/queues/frmReplies.h"
#include "client/queues/log_form.h"
#include "client/reports/ClientReports.h"
#include "client/send/send_form.h"
#include "shared/widgets/ZlReportDocument.h"
#include "shared/widgets/ZlReportSink.h"

#include <QApplication>
#include <QPrinter>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

using namespace BenchAdmin;

// RunEngine does the whole job for one engine, and main hands it to RunBothEngines. Prepare fills
// a database in a temporary folder, StartClient brings up the client on it, and the history, the
// replies and the sent report are then timed in turn. The client legs work through the QCNet
// globals, while the plain reads use a connection of their own. The globals are put back at the
// end, since the next run shares the process.
const int kRows = BenchSmoke::Size(100000, 2000);
const int kReplies = BenchSmoke::Size(1000, 50);
const int kReported = BenchSmoke::Size(10000, 200);

// A plain forward read of a query, every column of every row taken as text.
double PlainReadMs(QSqlDatabase& db, const QString& sql, int* rows = nullptr)
{
    // The clock starts before the query runs, so execution and fetching both count. A query that
    // fails gives no rows, and the caller then sees a count of 0.
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db);
    // Has to be set before exec; it lets the driver drop rows already passed instead of keeping
    // them all.
    q.setForwardOnly(true);
    q.exec(sql);
    int n = 0;
    QString sink;
    const int columns = q.record().count();
    while (q.next()) {
        ++n;
        for (int c = 0; c < columns; ++c)
            sink = q.value(c).toString();
    }
    if (rows)
        *rows = n;
    // At least 1 ms, because the caller divides by this value to get a rate.
    return double(qMax<qint64>(1, t.elapsed()));
}

// The longest gap between the ticks of a 20 ms timer while step runs.
qint64 LongestGap(const std::function<void()>& step, double& ms)
{
    // since measures from the last tick and is restarted at each one; all runs through the whole
    // step.
    QElapsedTimer since, all;
    qint64 longest = 0;
    QTimer probe;
    probe.setInterval(20);
    // The timer ticks only when step lets the event loop run. A step that handles its events in
    // time shows gaps near 20 ms, and one that holds the loop for 300 ms shows about 300.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = qMax(longest, since.restart());
    });
    since.start();
    all.start();
    probe.start();
    step();
    probe.stop();
    // The stretch after the last tick counts too. Without it a step that never returns to the
    // event loop would have no ticks and report 0.
    longest = qMax(longest, since.elapsed());
    ms = double(qMax<qint64>(1, all.elapsed()));
    return longest;
}

// Returns false when a set-up step fails or the history lists another number of rows than the
// plain read. The times and ratios do not change the result.
bool RunEngine(const QString& name, const QString& pgInfo)
{
    QTemporaryDir home(QStringLiteral("/tmp/zlbench-queues-XXXXXX"));
    const QString root = home.path() + QLatin1Char('/');
    const bool made = Prepare(root, pgInfo, [](DBObject& db) {
        // The recipient that the replies below are addressed to, and that LocalRecipient names
        // later.
        db.Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"gui_service\", \"local\", "
                                  "\"carrier\") VALUES ('desk', 'Front Desk', TRUE, TRUE, '(local)')"));
        // The bulk of the table is what the other two fills leave over: 100,000 - 1,000 - 10,000 =
        // 89,000 rows, so the total stays kRows.
        Fill(db, QStringLiteral("messages"),
             QStringLiteral("\"user\", \"pin\", \"frm\", \"message\", \"station\", \"transaction\", \"scheduled\", "
                            "\"sent\", \"error\", \"date_time_requested\", \"date_time_sent\""),
             QStringLiteral("('user%1', '', 'bench', 'bench message %1 with\\tits tab', 10, %1, TRUE, TRUE, FALSE, "
                            "'2024-05-08 12:00:00', '2024-05-08 12:01:00')"),
             kRows - kReplies - kReported);
        // Dated 1 June, the day the report choice below spans; the other rows are from 8 May.
        Fill(db, QStringLiteral("messages"),
             QStringLiteral("\"user\", \"frm\", \"message\", \"station\", \"scheduled\", \"sent\", \"error\", "
                            "\"date_time_requested\", \"date_time_sent\""),
             QStringLiteral("('user%1', 'bench', 'reported %1', 10, TRUE, TRUE, FALSE, '2024-06-01 12:00:00', "
                            "'2024-06-01 12:01:00')"),
             kReported);
        // User desk, scheduled and not sent: the three conditions of the plain replies query
        // further down.
        Fill(db, QStringLiteral("messages"),
             QStringLiteral("\"user\", \"frm\", \"carrier\", \"message\", \"station\", \"scheduled\", \"sent\", "
                            "\"date_time_requested\""),
             QStringLiteral("('desk', 'sender%1', '(local) eml', 'reply %1', 10, TRUE, FALSE, '2024-05-08 12:00:00')"),
             kReplies);
    });
    if (!made) {
        std::printf("%s: the database could not be made\n", qPrintable(name));
        return false;
    }
    std::printf("%s\n", qPrintable(name));
    QuietPrompt prompt;
    if (!BenchClient::StartClient(root, prompt))
        return false;
    zlc::send_form& send = *QCNet::SendForm;
    // Left running, it could fire while a measured step handles events and add its own work to the
    // figures.
    send.repeat_timer.stop();
    QSqlDatabase plain = BenchClient::PlainConnection(root, pgInfo);
    bool ok = true;

    // The history with every row.
    QCNet::Settings.AllHistory = true;
    {
        auto* log = new zlc::log_form;  // deleted below
        double ms = 0;
        // The window is built before the clock starts, so only the refresh is measured; ms comes
        // back through the reference.
        const qint64 gap = LongestGap([log] { log->RefreshList(); }, ms);
        const int listed = log->log_box.ListCount();
        int rows = 0;
        const double plainMs = PlainReadMs(
            plain,
            QStringLiteral("SELECT \"message_id\", \"user\", \"pin\", \"frm\", \"sent\", \"error\", "
                           "\"date_time_requested\", \"date_time_sent\", \"message\" FROM \"messages\" ORDER BY "
                           "\"date_time_requested\", \"message_id\""),
            &rows);
        // For example, 100,000 rows listed in 2,000 ms are 50,000 rows/s; a plain read in 250 ms
        // is 400,000 rows/s, which makes a ratio of 0.125.
        const double rate = listed * 1000.0 / ms, plainRate = rows * 1000.0 / plainMs;
        Report("history refresh of 100000 rows (rows/s)", rate, "rows/s", 0);
        Report("  plain forward read of its query (rows/s)", plainRate, "rows/s", 0);
        std::printf("  %-58s %10.2f (limit 0.25)\n", "history against plain, ratio", rate / plainRate);
        Report("  longest gap of the 20 ms probe (ms)", double(gap), "ms", 100);
        delete log;
        // The two rates compare like with like only when both sides went through the same number
        // of rows.
        if (listed != rows) {
            std::printf("  THE HISTORY LISTED %d ROWS of %d\n", listed, rows);
            ok = false;
        }
    }

    // The replies poll.
    send.LocalRecipient = QStringLiteral("desk");
    {
        auto* replies = new zlc::frmReplies;  // deleted below
        replies->RefreshList();  // the first fill
        QElapsedTimer t;
        t.start();
        // The list is already filled and nothing was written since, so this is the cost of a poll
        // that finds no change.
        replies->RefreshList();
        const double unchanged = double(qMax<qint64>(1, t.elapsed()));
        // One more row that meets the replies conditions, 1,001 in all. It is written before the
        // clock restarts, so the insert is not part of the changed poll.
        QCNet::Db->Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"scheduled\", \"sent\", "
                                          "\"date_time_requested\") VALUES ('desk', 'late', TRUE, FALSE, "
                                          "'2024-05-08 13:00:00')"));
        t.restart();
        replies->RefreshList();
        const double changed = double(qMax<qint64>(1, t.elapsed()));
        // Keeps the ticks of this timer out of the plain read and the report that follow.
        send.tmrReceiveFlash.stop();
        const double plainMs =
            PlainReadMs(plain, QStringLiteral("SELECT \"message_id\", \"frm\", \"carrier\", \"date_time_requested\", "
                                              "\"message\" FROM \"messages\" WHERE \"user\" = 'desk' AND \"sent\" = "
                                              "FALSE AND \"scheduled\" = TRUE"));
        Report("replies poll of 1000 replies, unchanged (ms)", unchanged, "ms", 0);
        Report("replies poll, one reply more (ms)", changed, "ms", 0);
        Report("  the plain query and its rows (ms)", plainMs, "ms", 0);
        delete replies;
    }
    // The sent report by date of 10,000 rows, built and printed to a PDF.
    {
        // The limits are held twice, as text and as date values, and the two have to agree. The
        // reported rows, at 12:00 and 12:01, lie inside them.
        zlc::ReportChoice c;
        c.startText = QStringLiteral("2024-06-01 12:00 AM");
        c.endText = QStringLiteral("2024-06-01 11:59 PM");
        c.start = QDateTime(QDate(2024, 6, 1), QTime(0, 0));
        c.end = QDateTime(QDate(2024, 6, 1), QTime(23, 59));
        QElapsedTimer t;
        // Building the report, laying out its pages and painting them to the file are all inside
        // this time.
        t.start();
        ZlReportDocument doc;
        ZlReportSink out(doc);
        zlc::SentByDateReport(c, *QCNet::Db, out);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(root + QStringLiteral("sent.pdf"));
        // The page count is needed first, as PaintPages takes the range from 1 to the last page.
        const int pages = doc.Pages();
        doc.PaintPages(printer, 1, pages);
        const double ms = double(qMax<qint64>(1, t.elapsed()));
        Report("sent report by date of 10000 rows to PDF (ms)", ms, "ms", 0);
        Report("  its pages a second", pages * 1000.0 / ms, "pages/s", 0);
    }

    BenchClient::ClosePlain(plain);
    // The form goes before the database connection it works with. The reference send must not be
    // used after this.
    delete QCNet::SendForm;
    QCNet::Db.reset();
    // Otherwise AllHistory would still be on for the next engine.
    QCNet::Settings = ClientSettings{};
    // prompt is a local of this function, so no pointer to it may stay set after the return.
    SetPrompt(nullptr);
    return ok;
}

}  // namespace

int main(int argc, char** argv) { return BenchAdmin::RunBothEngines(argc, argv, "queues", RunEngine); }
