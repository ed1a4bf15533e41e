// Benchmark of the tree's message actions on both engines, 200,000 queued
// messages and 10,000 recipients: the list window loading 50,000 pending
// rows (ms against 3,000 ms), and a send to "All Recipients" (10,000 rows in
// one transaction) against the engine's own client (sqlite3, psql) inserting
// the same rows in one transaction in the same run (ratio plain / ours,
// target at least 0.30). Prints each figure; no arguments.
#include "bench/BenchAdmin.h"
#include "bench/BenchPostgres.h"

#include "admin/messages/frmPend.h"
#include "admin/messages/send_form.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/RecordSet.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace BenchAdmin;

constexpr int kRecipients = 10000;
constexpr int kMessages = 200000;
constexpr int kPending = 50000;

void FillQueue(DBObject& db)
{
    const bool pg = db.Engine() == SqlEngine::Postgres;
    const QString no = pg ? QStringLiteral("FALSE") : QStringLiteral("0");
    const QString yes = pg ? QStringLiteral("TRUE") : QStringLiteral("1");
    Fill(db, QStringLiteral("users"), QStringLiteral("\"user\", \"full_name\", \"group\""),
         QStringLiteral("('user%1', 'Recipient %1', ") + no + QLatin1Char(')'), kRecipients);
    const QString columns = QStringLiteral(
        "\"user\", \"pin\", \"frm\", \"message\", \"carrier\", \"scheduled\", \"sent\", \"error\", \"lock\", "
        "\"date_time_requested\", \"repeat_interval\", \"repeat_stop\"");
    // The first 50,000 rows wait at their carrier; the others are delivered.
    Fill(db, QStringLiteral("messages"), columns,
         QStringLiteral("('user%1', '', 'desk', 'Message number %1 of the bench', 'c1', ") + yes + QStringLiteral(", ") +
             no + QStringLiteral(", ") + no + QStringLiteral(", ") + no +
             QStringLiteral(", '2026-03-01 10:00:00', 0, '2026-03-01 10:00:00')"),
         kPending);
    Fill(db, QStringLiteral("messages"), columns,
         QStringLiteral("('user%1', '', 'desk', 'Delivered %1', 'c1', ") + yes + QStringLiteral(", ") + yes +
             QStringLiteral(", ") + no + QStringLiteral(", ") + no +
             QStringLiteral(", '2026-03-01 09:00:00', 0, '2026-03-01 09:00:00')"),
         kMessages - kPending, kPending);
}

// The same 10,000 rows as the send writes, in one transaction, by the
// engine's own client.
double PlainInsert(const QString& root, const QString& pgInfo)
{
    QString script = QStringLiteral("BEGIN;\n");
    for (int i = 0; i < kRecipients; ++i)
        script += QStringLiteral(
                      "INSERT INTO \"messages\" (\"user\", \"pin\", \"message\", \"carrier\", \"date_time_requested\", "
                      "\"date_time_sent\", \"scheduled\", \"sent\", \"ascii_file\", \"mail_file\", \"frm\", \"error\", "
                      "\"lock\", \"ordinix_index\", \"repeat_interval\", \"repeat_stop\", \"station\", \"retries\", "
                      "\"last_try\", \"transaction\", \"creator_name\", \"creator_machine\", \"original_recipient\", "
                      "\"last_recipient\", \"server\", \"archived\", \"priority\", \"dialer\") VALUES ('user%1', '', "
                      "'Plain broadcast', '', '2026-12-19 10:00:00', '2026-12-19 10:00:00', FALSE, FALSE, '', '', "
                      "'bench', FALSE, FALSE, 0, 0, '2026-12-19 10:00:00', 0, 0, '2026-12-19 09:59:00', 99, 'admin', "
                      "'bench', 'Recipients', 'Recipients', '', FALSE, 0, 0);\n")
                      .arg(i);
    script += QStringLiteral("COMMIT;\n");
    const QString file = root + QStringLiteral("plain.sql");
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(script.toUtf8());
    f.close();
    QProcess p;
    QElapsedTimer t;
    if (pgInfo.isEmpty()) {
        p.setStandardInputFile(file);
        t.start();
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), root + QStringLiteral("Database/zephlink.mdb")});
    } else {
        t.start();
        p.start(QStringLiteral("psql"), {QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                         QStringLiteral("-f"), file, pgInfo});
    }
    p.waitForFinished(-1);
    const double ms = double(t.elapsed());
    if (p.exitCode() != 0)
        std::printf("  the plain client failed: %s\n", p.readAllStandardError().constData());
    return ms;
}

qint64 CountMessages()
{
    auto rs = mdlZLAdmin::AdminDb->OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM \"messages\""));
    return rs->Fields(0).toCDbl().value_or(0);
}

bool RunEngine(const QString& name, const QString& pgInfo)
{
    QTemporaryDir home(QStringLiteral("/tmp/zlbench-node-actions-XXXXXX"));
    const QString root = home.path() + QLatin1Char('/');
    if (!Prepare(root, pgInfo, FillQueue)) {
        std::printf("%s: the database could not be made\n", qPrintable(name));
        return false;
    }
    std::printf("%s\n", qPrintable(name));
    QuietPrompt prompt;
    SetPrompt(&prompt);
    mdlZLAdmin::OwnFolderForTest = ctx().Prog_Dir;
    try {
        mdlZLAdmin::main();
    } catch (const Ended& e) {
        std::printf("  the road ended with %d\n", e.code);
        SetPrompt(nullptr);
        return false;
    }
    zladmin::treeform& form = *zladmin::MainWindow()->tree();
    bool ok = true;

    // The list window: made, loaded (read, rows added, sorted by Recipient).
    mdlZLAdmin::MessageListKind = QStringLiteral("pending");
    mdlZLAdmin::PathHead = QStringLiteral("Carriers");
    QElapsedTimer t;
    t.start();
    auto* list = new zladmin::frmPend(zladmin::MainWindow());
    list->Load();
    const double listMs = double(t.elapsed());
    Report("frmPend loading 50000 pending rows (ms)", listMs, "ms", 3000);
    ok = list->PendingGrid.ListCount() == kPending && listMs <= 3000 && ok;
    list->Unload();

    // The send to every recipient.
    mdlZLAdmin::PathHead = QStringLiteral("Recipients");
    auto* send = dynamic_cast<zladmin::send_form*>(form.ShowPanel(QStringLiteral("send_form")));
    if (!send) {
        std::printf("  send_form did not open\n");
        return false;
    }
    send->fmessage.setPlainText(QStringLiteral("Bench broadcast"));
    const qint64 before = CountMessages();
    t.restart();
    send->send_Click();
    const double sendMs = double(t.elapsed());
    const qint64 queued = CountMessages() - before;
    const double plainMs = PlainInsert(root, pgInfo);
    Report("send to All Recipients, 10000 rows (ms)", sendMs, "ms", 0);
    Report("the same rows by the plain client in one transaction (ms)", plainMs, "ms", 0);
    const double ratio = plainMs / qMax(1.0, sendMs);
    std::printf("  %-58s %10.2f (target at least 0.30)\n", "ratio plain / ours", ratio);
    ok = queued == kRecipients && ratio >= 0.3 && ok;
    if (queued != kRecipients)
        std::printf("  the send queued %lld rows\n", qint64(queued));

    form.ShowPanel(mdlZLAdmin::about_form_name);
    delete zladmin::MainWindow();
    mdlZLAdmin::AdminDb.reset();
    SetPrompt(nullptr);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    return BenchAdmin::RunBothEngines(argc, argv, "node-actions", RunEngine);
}
