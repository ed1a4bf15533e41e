// zlbench_reports: the sent-message and statistics reports over 100,000
// messages (20 carriers, 16 connectors, every station, 5,000 recipients, 300
// senders, one year, 1 in 13 failed) on SQLite and on PostgreSQL, each beside
// the same database's plain GROUP BY or forward read with the same
// conditions, measured in the same run: ratios against the limits, and the
// resident memory a file run adds (it must not grow with the rows read).
#include "bench/BenchAdmin.h"

#include "admin/reports/ReportRequest.h"
#include "admin/reports/ReportSink.h"
#include "admin/reports/SentReports.h"
#include "admin/reports/StatisticsReports.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/widgets/ZlReportDocument.h"
#include "shared/widgets/ZlReportFile.h"

#include <QElapsedTimer>
#include <QPdfWriter>

#include <cstdio>

namespace {

using namespace zladmin::reports;
using BenchAdmin::Report;

const int kMessages = BenchSmoke::Size(100000, 2000);

// Looks up one line of Linux's process status by its name, colon included, and returns the number:
// "VmRSS:   51200 kB" gives 51200. The result is 0 when the file can't be opened or has no such
// line.
long ResidentKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Values come from the row number by remainders, so each run and both engines get the same data.
// Row 26 is for u26 on carrier c6 from s26, failed, at station 0 and dialer 11. As 5,000 is a
// multiple of 20, a recipient stays with one carrier.
void Fill(DBObject& db)
{
    // Requests lie 315 seconds apart from here. The last of 100,000 rows falls 31,499,685 seconds
    // later, on the afternoon of 31 December, so the whole set stays inside the period that
    // Request asks for.
    const QDateTime first(QDate(2025, 1, 1), QTime(0, 0));
    db.Transaction([&] {
        QStringList rows;
        for (int i = 0; i < kMessages; ++i) {
            // Whole seconds over one year, as the schema stores them.
            const QDateTime requested = first.addSecs(qint64(i) * 315);
            // Delivery follows the request by 5 to 101 seconds, which keeps the sending time from
            // being a mere copy of the requested one.
            const QDateTime sent = requested.addSecs(5 + i % 97);
            // Each arg call fills the lowest placeholder left, so the calls must keep the order of
            // the numbers and not of the columns. %1 appears twice and gives both the user and the
            // pin.
            rows << QStringLiteral("('u%1', 'c%2', 'p%1', 's%3', 'text %4', TRUE, %5, %6, %7, '%8', '%9')")
                        .arg(i % 5000)
                        .arg(i % 20)
                        .arg(i % 300)
                        .arg(i)
                        .arg(i % 13 == 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
                        .arg(i % 13)
                        .arg(1 + i % 16)
                        .arg(requested.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                             sent.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            // Rows go in by statements of 500, or 200 statements for 100,000 rows. The second
            // condition sends the remainder when the total is no multiple of 500.
            if (rows.size() == 500 || i == kMessages - 1) {
                db.Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"carrier\", \"pin\", \"frm\", \"message\", "
                                          "\"sent\", \"error\", \"station\", \"dialer\", \"date_time_requested\", "
                                          "\"date_time_sent\") VALUES ") +
                           rows.join(QLatin1Char(',')));
                rows.clear();
            }
        }
    });
}

// Builds the request a report form would hand over, for the full year and all items. The last
// digit of the code chooses the kind: 1 and 21 list carriers, 2 and 22 connectors. Callers set
// totalsOnly themselves when they want it.
ReportRequest Request(qint32 code)
{
    ReportRequest r;
    r.code = code;
    r.startDate = QStringLiteral("2025-01-01");
    r.startTime = QStringLiteral("12:00 AM");
    r.endDate = QStringLiteral("2025-12-31");
    r.endTime = QStringLiteral("11:59 PM");
    // The same period as the four texts above, in the form the database stores; GroupBy and the
    // plain read repeat these two bounds literally. A change here must be made there too, or the
    // ratios would compare different rows.
    r.start = QStringLiteral("2025-01-01 00:00:00");
    r.end = QStringLiteral("2025-12-31 23:59:00");
    // A fixed clock keeps the output independent of the day the bench is run.
    r.now = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    r.all = true;
    // The names c0 to c19 are those Fill writes from i % 20.
    if (code % 10 == 1)
        for (int c = 0; c < 20; ++c)
            r.items << ReportItem{QStringLiteral("c%1").arg(c), false};
    if (code % 10 == 2)
        for (int k = 0; k < 16; ++k)
            r.boxes << k;
    return r;
}

// Reads nanoseconds and returns fractional milliseconds, so that short queries still give a usable
// divisor for the ratios.
double Ms(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// The time covers opening the file, rendering and the final Commit, so the cost of writing the
// report out is part of each ratio.
double ToFile(DBObject& db, const ReportRequest& r, const QString& path,
              void (*renderer)(const ReportRequest&, DBObject&, ReportSink&))
{
    return Ms([&] {
        ZlReportFile file;
        file.Open(path);
        ReportSink out(file);
        renderer(r, db, out);
        file.Commit();
    });
}

// The yardstick for the totals: the database groups the rows itself under the report's conditions.
// key is placed in the SQL twice as it stands, so callers pass a column name already in double
// quotes.
double GroupBy(DBObject& db, const QString& key)
{
    return Ms([&] {
        auto rs = db.OpenRecordset(QStringLiteral("SELECT ") + key + QStringLiteral(", count(*) AS n FROM \"messages\" WHERE "
                                                                         "\"sent\" = TRUE AND \"date_time_requested\" >= "
                                                                         "'2025-01-01 00:00:00' AND \"date_time_requested\" <= "
                                                                         "'2025-12-31 23:59:00' GROUP BY ") +
                                   key);
        // Walks to the last group, so that fetching the result is timed along with running the
        // query.
        for (; !rs->Eof(); rs->MoveNext())
            (void)rs->Fields(1);
    });
}

bool RunEngine(const QString& engine, const QString& pgInfo)
{
    QTemporaryDir home(QStringLiteral("/tmp/zlbench-reports-XXXXXX"));
    const QString root = home.path() + QLatin1Char('/');
    if (!BenchAdmin::Prepare(root, pgInfo, Fill)) {
        std::printf("%s: the database could not be made\n", qPrintable(engine));
        return false;
    }
    std::printf("%s, %d messages\n", qPrintable(engine), kMessages);
    DBObject db;
    db.OpenDb(1, false);
    bool ok = true;
    // Here the report's time is on top, so smaller is better: 30 ms against a GROUP BY of 20 ms
    // gives 1.5 and passes a limit of 2. One miss leaves ok false for the rest of the run.
    auto ratio = [&](const char* what, double report, double plain, double limit) {
        const double r = report / plain;
        std::printf("  %-58s %10.2f x (limit %.1f x)%s\n", what, r, limit, r <= limit ? "" : "  OVER");
        ok = ok && BenchSmoke::Limit(r <= limit);
    };

    // Warm both connections and the engine's caches once.
    GroupBy(db, QStringLiteral("\"carrier\""));
    // The same request serves the warm-up and the measured run, so the report meets caches filled
    // by its own queries. The warm-up's times are dropped.
    ReportRequest totals = Request(1);
    totals.totalsOnly = true;
    ToFile(db, totals, root + QStringLiteral("warm.txt"), &CarrierSentMessagesReport);

    const double byCarrierGroup = GroupBy(db, QStringLiteral("\"carrier\""));
    const double byCarrier = ToFile(db, totals, root + QStringLiteral("c.txt"), &CarrierSentMessagesReport);
    Report("GROUP BY carrier (ms)", byCarrierGroup, "ms", 0);
    Report("sent by carrier, Totals Only, to a file (ms)", byCarrier, "ms", 0);
    ratio("  ratio to the GROUP BY", byCarrier, byCarrierGroup, 2);

    ReportRequest connectorTotals = Request(2);
    connectorTotals.totalsOnly = true;
    const double byDialerGroup = GroupBy(db, QStringLiteral("\"dialer\""));
    const double byConnector = ToFile(db, connectorTotals, root + QStringLiteral("d.txt"), &ConnectorSentMessagesReport);
    Report("sent by connector, Totals Only, to a file (ms)", byConnector, "ms", 0);
    ratio("  ratio to the GROUP BY dialer", byConnector, byDialerGroup, 2);

    // Summary to a file beside a plain forward read of the same rows.
    const double plain = Ms([&] {
        qint64 chars = 0;
        // One query per carrier, c0 to c19, matching the twenty items in Request(1), instead of
        // one pass over the table.
        for (int c = 0; c < 20; ++c)
            db.ReadForward(QStringLiteral("SELECT * FROM \"messages\" WHERE \"carrier\" = ? AND \"sent\" = TRUE AND "
                                          "\"date_time_requested\" >= ? AND \"date_time_requested\" <= ? ORDER BY "
                                          "\"date_time_sent\", \"date_time_requested\", \"message_id\""),
                           [&](const StreamRow& row) {
                               // Turning these fields into text is work a report can't avoid, so
                               // the plain read does it too; the sum exists only to make use of
                               // the result.
                               for (const char* f : {"user", "pin", "frm", "message", "carrier"})
                                   chars += row.Fields(QLatin1String(f)).toText().size();
                           },
                           {QStringLiteral("c%1").arg(c), QStringLiteral("2025-01-01 00:00:00"),
                            QStringLiteral("2025-12-31 23:59:00")});
        (void)chars;
    });
    // Taken immediately before and after the file run, so the difference leaves out what the fill
    // and the earlier reports had already claimed.
    const long before = ResidentKb("VmRSS:");
    const double summary = ToFile(db, Request(1), root + QStringLiteral("s.txt"), &CarrierSentMessagesReport);
    const long after = ResidentKb("VmRSS:");
    Report("plain forward read of the same rows (ms)", plain, "ms", 0);
    Report("sent by carrier, Summary, to a file (ms)", summary, "ms", 0);
    ratio("  ratio to the forward read", summary, plain, 1.5);
    Report("  resident memory the file run added (kB)", double(after - before), "kB", 20 * 1024);
    // The limit is 20,480 kB, whatever the number of messages. A run that kept the rows in memory
    // would grow with them, while one that writes as it reads stays level.
    ok = ok && BenchSmoke::Limit(after - before <= 20 * 1024);

    // Summary into the document and on to a PDF: memory follows the document.
    ZlReportDocument doc;
    // Same report and request as the file run, with the sink over a document instead. The pages it
    // leaves in doc are what the next step paints, so the two can't change places.
    const double toDoc = Ms([&] {
        ReportSink out(doc);
        CarrierSentMessagesReport(Request(1), db, out);
    });
    const double toPdf = Ms([&] {
        QPdfWriter pdf(root + QStringLiteral("s.pdf"));
        doc.PaintPages(pdf, 1, doc.Pages());
    });
    Report("sent by carrier, Summary, into the document (ms)", toDoc, "ms", 0);
    std::printf("  %-58s %10d pages, %.1f ms\n", "  painted to a PDF", doc.Pages(), toPdf);

    // Each entry pairs a statistics report with the column its GROUP BY must use. Codes 21 and 22
    // end in 1 and 2, so Request gives them the carrier and the connector lists.
    for (const auto& [code, key, renderer, name] :
         {std::tuple{21, QStringLiteral("\"carrier\""), &CarrierStatisticsReport, "statistics by carrier"},
          std::tuple{22, QStringLiteral("\"dialer\""), &ConnectorStatisticsReport, "statistics by connector"}}) {
        const double group = GroupBy(db, key);
        const double stats = ToFile(db, Request(code), root + QStringLiteral("t.txt"), renderer);
        std::printf("  %-58s %10.1f ms\n", name, stats);
        ratio("  ratio to the GROUP BY", stats, group, 2);
    }
    // VmHWM is the highest level the process has reached so far, so it includes the fill and the
    // document, not just the last report.
    std::printf("  %-58s %10ld kB\n", "peak resident memory", ResidentKb("VmHWM:"));
    db.CloseDb();
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    return BenchAdmin::RunBothEngines(argc, argv, "reports", RunEngine);
}
