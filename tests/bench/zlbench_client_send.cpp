// Benchmark of the desktop client's send window on both engines, beside
// plain runs of the same statements: one send to 500 picked entries (rows a
// second of its insert step against a plain loop of the same 28-column
// inserts in one transaction, medians of seven alternating rounds; ratio
// limit 0.5), one counter refresh over 100 open
// transactions of 10 rows in a 100,000-row table (against 1,000 ms, with and
// without the two indexes), and the recipient list for 10,000 recipients
// against the plain query (against 2,000 ms). No arguments.
#include "bench/BenchAdmin.h"
#include "bench/BenchClient.h"
#include "bench/BenchPostgres.h"

#include "client/core/QCNet.h"
#include "client/send/send_form.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

using namespace BenchAdmin;

// RunEngine fills users and messages, starts the client and measures three actions whose order
// matters. The recipient list comes first because the picked entries are copied from it, then the
// send, and the counters last because that leg drops two indexes for good. The client's inserts
// and the plain loop write to the same table under transaction numbers of their own, and each
// round deletes its rows so that the next one meets a table of the same size.
const int kRecipients = BenchSmoke::Size(10000, 500);
// Must not exceed kRecipients, as the picks are the first kPicked rows of the recipient list.
const int kPicked = BenchSmoke::Size(500, 50);
constexpr int kTransactions = 100;
// An odd number, so that the median is one measured round.
constexpr int kRounds = 7;

// Works on a copy, so the caller's list keeps its order. Of seven values it returns index 3, the
// fourth smallest; the list must not be empty.
double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Ten of the 28 values are placeholders, in this order: user, message, requested, sent, frm,
// repeat_stop, last_try, transaction, original and last recipient. The bind list below has to
// follow it.
const char* kInsert =
    "INSERT INTO \"messages\" (\"user\", \"pin\", \"message\", \"carrier\", \"date_time_requested\", "
    "\"date_time_sent\", \"scheduled\", \"sent\", \"ascii_file\", \"mail_file\", \"frm\", \"error\", \"lock\", "
    "\"ordinix_index\", \"repeat_interval\", \"repeat_stop\", \"station\", \"retries\", \"last_try\", "
    "\"transaction\", \"creator_name\", \"creator_machine\", \"original_recipient\", \"last_recipient\", "
    "\"server\", \"archived\", \"priority\", \"dialer\") VALUES (?, '', ?, '', ?, ?, FALSE, FALSE, '', '', ?, FALSE, "
    "FALSE, 0, 0, ?, 10, 0, ?, ?, 'bench', 'bench', ?, ?, '', FALSE, 0, 0)";

double PlainInsertsPerSecond(QSqlDatabase& db)
{
    QElapsedTimer t;
    t.start();
    // One transaction around the loop; otherwise each insert would be committed by itself and the
    // commits would weigh on the rate.
    db.transaction();
    QSqlQuery q(db);
    // Prepared once and run kPicked times with new values.
    q.prepare(QLatin1String(kInsert));
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (int i = 0; i < kPicked; ++i) {
        const QString user = QStringLiteral("user%1").arg(i);
        // Values are bound by position, and after each exec the next addBindValue starts again at
        // the first placeholder.
        for (const QVariant& v : QVariantList{user, QStringLiteral("bench message"), now, now, QStringLiteral("bench"),
                                              now, now, 999999, user, user})
            q.addBindValue(v);
        q.exec();
    }
    db.commit();
    // Nanoseconds, as the loop can be short: 500 rows in 25 ms are 500 * 1e9 / 25,000,000 = 20,000
    // rows/s.
    const double rate = kPicked * 1e9 / qMax<qint64>(1, t.nsecsElapsed());
    // Runs after the rate is taken, so it costs no measured time. The number lies far above those
    // of the filled rows, which end near 10,000, so none of them is deleted.
    QSqlQuery(db).exec(QStringLiteral("DELETE FROM \"messages\" WHERE \"transaction\" = 999999"));
    return rate;
}

double PlainListMs(QSqlDatabase& db)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.exec(QStringLiteral("SELECT \"user\", \"full_name\", \"group\", \"ad_hoc\", \"local\" FROM \"users\" WHERE "
                          "\"gui_service\" = TRUE AND \"multi_page\" = FALSE AND \"display_group\" = FALSE ORDER BY "
                          "\"full_name\""));
    QStringList rows;
    // A text is built for each row, so the plain side pays for converting and joining strings as
    // well as for the read.
    while (q.next())
        rows << q.value(1).toString() + QLatin1Char('\t') + q.value(0).toString();
    return double(t.elapsed());
}

// Starts from an empty list, so it can run twice with the same load. The numbers 97, 194 up to
// 9,700 spread the transactions over the table instead of taking neighbours; with the fill's %1 /
// 10, transaction 97 holds rows 970 to 979. Filling the list is not timed.
double CountersMs(zlc::send_form& send)
{
    QCNet::SentTransactions.Clear();
    for (int n = 1; n <= kTransactions; ++n)
        QCNet::SentTransactions.AddUnique(QString::number(n * 97), VbValue(true), VbValue::vbBoolean);
    QElapsedTimer t;
    t.start();
    send.update_counters();
    return double(t.elapsed());
}

// Returns false when a set-up step fails or any round of the insert step wrote another number of
// rows than kPicked.
bool RunEngine(const QString& name, const QString& pgInfo)
{
    QTemporaryDir home(QStringLiteral("/tmp/zlbench-client-XXXXXX"));
    const QString root = home.path() + QLatin1Char('/');
    const bool made = Prepare(root, pgInfo, [](DBObject& db) {
        Fill(db, QStringLiteral("users"), QStringLiteral("\"user\", \"full_name\", \"gui_service\""),
             QStringLiteral("('user%1', 'Recipient %1', TRUE)"), kRecipients);
        // 10,000 transactions of 10 rows, each its rows routed and waiting.
        Fill(db, QStringLiteral("messages"), QStringLiteral("\"user\", \"transaction\", \"scheduled\", \"sent\""),
             QStringLiteral("('user%1', %1 / 10, TRUE, FALSE)"), BenchSmoke::Size(100000, 2000));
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
    send.repeat_timer.stop();
    QCNet::ShowLocalRecipients = false;
    QSqlDatabase plain = BenchClient::PlainConnection(root, pgInfo);

    QElapsedTimer t;
    t.start();
    // Has to come before the picking below, which reads its rows from unpicked.
    send.show_users();
    const double listMs = double(t.elapsed());
    Report("recipient list of 10000 recipients (ms)", listMs, "ms", 2000);
    Report("  the plain query and its rows (ms)", PlainListMs(plain), "ms", 0);

    for (int i = 0; i < kPicked; ++i)
        send.picked.AddItem(send.unpicked.RowText(i));
    send.message.setPlainText(QStringLiteral("bench message"));
    t.restart();
    // Sends to the entries in picked with the text set above, so both have to be in place first.
    send.send_Click();
    const double sendRate = kPicked * 1000.0 / qMax<qint64>(1, t.elapsed());
    // The insert step alone, in rounds alternating with the plain loop (the
    // machine is shared): the whole send adds its 0.18 s caption animation
    // and the counter refresh, which no plain loop has.
    QList<double> rowsRates, plainRates, ratios;
    // Starts at the expected count and is overwritten only by a round that differs, so a later
    // good round does not hide a bad one.
    int written = kPicked;
    for (int round = 0; round < kRounds; ++round) {
        // Rounds 1, 3 and 5 run the plain loop first, rounds 0, 2, 4 and 6 the client, so neither
        // side always has the same place.
        const bool plainFirst = round % 2;
        const double plainBefore = plainFirst ? PlainInsertsPerSecond(plain) : 0;
        t.restart();
        // 888888 is the transaction number the rows get; the count and the delete below find them
        // by it.
        send.SendRows(QStringLiteral("bench message"), 888888);
        rowsRates << kPicked * 1e9 / qMax<qint64>(1, t.nsecsElapsed());
        // Counted after the rate is taken. A count that cannot be read becomes -1, which never
        // equals kPicked and so fails the run.
        const int roundWritten = QCNet::Db->OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE "
                                                                          "\"transaction\" = 888888"))
                                      ->Fields(0)
                                      .toCLng()
                                      .value_or(-1);
        if (roundWritten != kPicked)
            written = roundWritten;
        // Without this the second round would count 1,000 rows instead of 500.
        QCNet::Db->Execute(QStringLiteral("DELETE FROM \"messages\" WHERE \"transaction\" = 888888"));
        plainRates << (plainFirst ? plainBefore : PlainInsertsPerSecond(plain));
        // Each ratio pairs two runs made one after the other, so a slow spell of the machine tends
        // to hit both sides.
        ratios << rowsRates.last() / plainRates.last();
    }
    Report("send to 500 entries, the whole action (rows/s)", sendRate, "rows/s", 0);
    Report("  its insert step, 500 rows in one transaction (rows/s)", Median(rowsRates), "rows/s", 0);
    Report("  plain 28-column inserts in one transaction (rows/s)", Median(plainRates), "rows/s", 0);
    const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("  %-58s %10.2f (limit 0.50; median of %d alternating rounds, %.2f..%.2f)\n",
                "insert step against plain, ratio", Median(ratios), kRounds, *lo, *hi);

    Report("counters: 100 open transactions of 10 rows, indexed (ms)", CountersMs(send), "ms", 1000);
    // Comes after the indexed measurement because the indexes are not made again; the database is
    // thrown away with home.
    for (const char* index : {"messages_transaction_index", "messages_user_index"})
        QCNet::Db->Execute(QStringLiteral("DROP INDEX \"%1\"").arg(QLatin1String(index)));
    Report("counters, without the two indexes (ms)", CountersMs(send), "ms", 1000);

    BenchClient::ClosePlain(plain);
    delete QCNet::SendForm;
    QCNet::Db.reset();
    // The 100 entries are global and would otherwise be there when the next engine starts.
    QCNet::SentTransactions.Clear();
    QCNet::Settings = ClientSettings{};
    SetPrompt(nullptr);
    if (written != kPicked)
        std::printf("  THE INSERT STEP WROTE %d ROWS of %d\n", written, kPicked);
    return written == kPicked;
}

}  // namespace

int main(int argc, char** argv) { return BenchAdmin::RunBothEngines(argc, argv, "client", RunEngine); }
