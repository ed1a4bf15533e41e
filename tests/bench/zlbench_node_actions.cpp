// Benchmark of the tree's message actions on both engines, 200,000 queued
// messages and 10,000 recipients: the list window loading 50,000 pending
// rows (ms against 3,000 ms), and a send to "All Recipients" (10,000 rows in
// one transaction) against the engine's own client (sqlite3, psql) inserting
// the same rows in one transaction in the same run (ratio plain / ours,
// target at least 0.30); the rename and the delete of a recipient with
// 20,000 messages through the tree's commands against the same statements
// in one transaction by the plain client (target at least 0.50). Prints
// each figure; no arguments.
#include "bench/BenchAdminRoad.h"
#include "bench/BenchPostgres.h"

#include "admin/groups/frmRename.h"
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

const int kRecipients = BenchSmoke::Size(10000, 200);
const int kMessages = BenchSmoke::Size(200000, 2000);
const int kPending = BenchSmoke::Size(50000, 500);
// Split in BigMessages into equal unsent and sent halves, so keep it even: 20,000 gives 10,000 of
// each kind per recipient.
const int kBigRows = BenchSmoke::Size(20000, 200);  // messages of each recipient renamed and deleted

// Handed to AdminRoad, which gets the database ready before the clock of any figure starts. The
// row counts written here are the ones RunEngine later compares exactly, so a change to what is
// filled must be matched there.
void FillQueue(DBObject& db)
{
    const bool pg = db.Engine() == SqlEngine::Postgres;
    // PostgreSQL takes no bare 0 or 1 for a boolean column, so the literals follow the engine.
    // They are joined into the row text by concatenation, which leaves %1 as the one placeholder
    // for the row number.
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
    // Brings the table up to kMessages in total: 200,000 less 50,000 pending leaves 150,000 rows
    // with sent set. They make the list window pick its rows out of a larger table, and must not
    // appear in its count.
    Fill(db, QStringLiteral("messages"), columns,
         QStringLiteral("('user%1', '', 'desk', 'Delivered %1', 'c1', ") + yes + QStringLiteral(", ") + yes +
             QStringLiteral(", ") + no + QStringLiteral(", ") + no +
             QStringLiteral(", '2026-03-01 09:00:00', 0, '2026-03-01 09:00:00')"),
         kMessages - kPending, kPending);
    // Two recipients named everywhere a rename or delete looks: one for the
    // tree's commands, one for the plain client (their messages come after
    // the list window's figure, see BigMessages).
    for (const char* big : {"biga", "bigb"}) {
        const QString k = QLatin1String(big);
        // These two are ordinary recipients to the broadcast as well, which is where the "+ 2" in
        // RunEngine's check of the queued rows comes from. Another name in this loop changes that
        // number.
        db.Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"group\") VALUES ('%1', 'Big', %2)")
                       .arg(k, no));
        // Memberships give the "groups" statements of the rename and the delete rows to work on;
        // without them those steps would match nothing and cost less than in real use.
        for (const char* g : {"user1", "user2"})
            db.Execute(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('%1', '%2')")
                           .arg(QLatin1String(g), k));
        // The one mailbox row is found by its zluser column, the same column that both plain
        // scripts use for "mailboxes".
        db.Execute(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"server\") VALUES ('%1', 'x%1', '')")
                       .arg(k));
    }
}

// Declared ahead because PlainInsert calls it before its definition.
double PlainScript(const QString& root, const QString& pgInfo, const QString& script);

// The same 10,000 rows as the send writes, in one transaction, by the
// engine's own client.
double PlainInsert(const QString& root, const QString& pgInfo)
{
    // The explicit transaction matters for the comparison: without it the client would commit
    // after each INSERT, and the plain time would measure thousands of commits instead of the
    // writing of rows.
    QString script = QStringLiteral("BEGIN;\n");
    // Building the text costs nothing in the figure, since PlainScript starts its clock only when
    // it launches the client. FALSE is written for both engines here, as SQLite reads it as 0. The
    // loop covers user0 up to kRecipients - 1, so biga and bigb get no row from it.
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
    return PlainScript(root, pgInfo, script);
}

// The rename's and the delete's statements for key in one transaction,
// with literals as a plain client writes them.
QString RenameScript(const QString& k, const QString& n)
{
    QString s = QStringLiteral("BEGIN;\n");
    // %1 is the old key and %2 the new one in each statement. They stay unfilled while the text
    // grows and are replaced together at the end.
    s += QStringLiteral("UPDATE \"users\" SET \"user\" = '%2', \"full_name\" = 'Big' WHERE \"user\" = '%1';\n");
    // Each entry is "table|column", naming a place where a recipient's key is stored.
    // "mailboxes|zluser" becomes UPDATE "mailboxes" SET "zluser" = '%2' WHERE "zluser" = '%1'. A
    // table is added to the comparison by adding an entry here, and to DeleteScript if a delete
    // touches it too.
    for (const char* tc : {"messages|user", "mailboxes|zluser", "ahm|recipient", "asciitable|user", "oncalltable|user",
                           "users|failover", "dialers|reply_recipient", "groups|user"}) {
        const QStringList p = QString::fromLatin1(tc).split(QLatin1Char('|'));
        s += QStringLiteral("UPDATE \"") + p[0] + QStringLiteral("\" SET \"") + p[1] + QStringLiteral("\" = '%2' WHERE \"") +
             p[1] + QStringLiteral("\" = '%1';\n");
    }
    // Template names are shared between types, so the type condition keeps a template of another
    // type that happens to have the recipient's name from being renamed with it.
    s += QStringLiteral("UPDATE \"templates\" SET \"name\" = '%2' WHERE \"name\" = '%1' AND \"type\" = 40;\n");
    s += QStringLiteral("INSERT INTO \"audit\" (\"time_stamp\", \"change_object\", \"change_type\") VALUES ('2026-12-19 10:00:00', 'Recipient:%1', "
                        "'Renamed to:%2');\nCOMMIT;\n");
    // The two-argument form replaces both placeholders in one pass, so text brought in by the
    // first key is not searched again for the second. Keys go into the SQL literals as they are
    // and must hold no single quote.
    return s.arg(k, n);
}

// Takes the engine as a flag because the boolean literals depend on it. Messages are closed rather
// than removed, while the rows that exist only for the recipient are deleted, with the user's own
// row last.
QString DeleteScript(const QString& k, bool pg)
{
    const QString t = pg ? QStringLiteral("TRUE") : QStringLiteral("1");
    const QString f = pg ? QStringLiteral("FALSE") : QStringLiteral("0");
    QString s = QStringLiteral("BEGIN;\nINSERT INTO \"audit\" (\"time_stamp\", \"change_object\", \"change_type\") VALUES "
                               "('2026-12-19 10:00:00', 'Recipient:%1', 'Deleted');\n");
    // Only messages that are neither sent nor locked are touched; they end as sent with the error
    // flag set, and stay in the table. For a big recipient of 20,000 messages that is the unsent
    // half, 10,000 rows, plus any unsent message it was given since.
    s += QStringLiteral("UPDATE \"messages\" SET \"sent\" = ") + t + QStringLiteral(", \"scheduled\" = ") + t +
         QStringLiteral(", \"error\" = ") + t +
         QStringLiteral(", \"date_time_sent\" = '2026-12-19 10:00:00', \"last_try\" = '2026-12-19 10:00:00', "
                        "\"lock\" = ") +
         f + QStringLiteral(" WHERE \"user\" = '%1' AND \"sent\" = ") + f + QStringLiteral(" AND \"lock\" = ") + f +
         QStringLiteral(";\n");
    // Rows that belong to the recipient alone, again as "table|column", are deleted outright.
    for (const char* tc : {"mailboxes|zluser", "ahm|recipient", "asciitable|user", "oncalltable|user"}) {
        const QStringList p = QString::fromLatin1(tc).split(QLatin1Char('|'));
        s += QStringLiteral("DELETE FROM \"") + p[0] + QStringLiteral("\" WHERE \"") + p[1] + QStringLiteral("\" = '%1';\n");
    }
    // Other users and dialers that merely point at the recipient keep their rows and lose only the
    // reference, so these are updates to an empty string and not deletes.
    s += QStringLiteral("UPDATE \"users\" SET \"failover\" = '' WHERE \"failover\" = '%1';\n"
                        "UPDATE \"dialers\" SET \"reply_recipient\" = '' WHERE \"reply_recipient\" = '%1';\n"
                        "DELETE FROM \"templates\" WHERE \"type\" = 40 AND \"name\" = '%1';\n"
                        "DELETE FROM \"groups\" WHERE \"user\" = '%1';\n"
                        "DELETE FROM \"users\" WHERE \"user\" = '%1';\nCOMMIT;\n");
    return s.arg(k);
}

// Runs script through sqlite3 or psql; its milliseconds.
double PlainScript(const QString& root, const QString& pgInfo, const QString& script)
{
    // One fixed name, rewritten by each call, so the file holds just the latest script and two
    // calls must not overlap.
    const QString file = root + QStringLiteral("plain.sql");
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(script.toUtf8());
    // Closing writes out what QFile still buffers; the client opens the file by itself and would
    // otherwise read a script cut short.
    f.close();
    QProcess p;
    QElapsedTimer t;
    // An empty pgInfo means SQLite throughout this file; otherwise it is the connection string
    // handed to psql.
    if (pgInfo.isEmpty()) {
        p.setStandardInputFile(file);
        // The clock starts before the process does, so the plain time includes launching the
        // client and opening the database, beside the statements themselves.
        t.start();
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), root + QStringLiteral("Database/zephlink.mdb")});
    } else {
        t.start();
        // psql normally carries on after a failed statement and can still exit with 0.
        // ON_ERROR_STOP makes it stop with a non-zero code, as -bail does for sqlite3, so the exit
        // code below tells whether the script ran through.
        p.start(QStringLiteral("psql"), {QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                         QStringLiteral("-f"), file, pgInfo});
    }
    // Waits without a time limit, since QProcess would otherwise give up after 30 seconds and a
    // slow script would be timed wrongly.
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

// The bench's prompt, which types the new key into the rename window.
class RenamePrompt : public QuietPrompt {
public:
    // Stands in for the person at the rename window: the key is typed and the button's handler
    // called directly, with no event loop. Any other dialog that the commands raise is left to
    // QuietPrompt.
    int RunModal(QDialog& dialog) override
    {
        if (auto* rename = dynamic_cast<zladmin::frmRename*>(&dialog)) {
            rename->txtNewName.setText(newKey);
            rename->btnRename_Click();
            return QDialog::Accepted;
        }
        return QuietPrompt::RunModal(dialog);
    }
    // Must be set before the rename command runs, because it is read at the moment the dialog
    // comes up.
    QString newKey;
};

// Each big recipient's 20,000 messages, half of them unsent.
void BigMessages(DBObject& db)
{
    const bool pg = db.Engine() == SqlEngine::Postgres;
    const QString no = pg ? QStringLiteral("FALSE") : QStringLiteral("0");
    const QString yes = pg ? QStringLiteral("TRUE") : QStringLiteral("1");
    const QString columns = QStringLiteral(
        "\"user\", \"pin\", \"frm\", \"message\", \"carrier\", \"scheduled\", \"sent\", \"error\", \"lock\", "
        "\"date_time_requested\", \"repeat_interval\", \"repeat_stop\"");
    // Four fills in all, one for each pairing of recipient and sent flag. At full size that is 4 x
    // 10,000 rows, the same for biga and bigb, so the tree and the plain client face equal work.
    for (const char* big : {"biga", "bigb"})
        for (const bool sent : {false, true})
            Fill(db, QStringLiteral("messages"), columns,
                 QStringLiteral("('") + QLatin1String(big) + QStringLiteral("', '', 'desk', 'Big %1', 'c2', ") + yes +
                     QStringLiteral(", ") + (sent ? yes : no) + QStringLiteral(", ") + no + QStringLiteral(", ") + no +
                     QStringLiteral(", '2026-03-01 08:00:00', 0, '2026-03-01 08:00:00')"),
                 kBigRows / 2);
}

// For statements that yield a single number in their first field; a null there counts as 0.
qint64 Count(const QString& sql)
{
    auto rs = mdlZLAdmin::AdminDb->OpenRecordset(sql);
    return qint64(rs->Fields(0).toCDbl().value_or(0));
}

// The tree's item on the recipient's node, timed.
double RunItem(zladmin::treeform& form, const QString& key, const QString& item)
{
    // The command takes no key as an argument, so the node is selected and PathHead set first.
    // Both happen outside the timed part, which covers RunCommand alone.
    form.tree.SetSelected(QStringLiteral("recipient_") + key);
    mdlZLAdmin::PathHead = key;
    QElapsedTimer t;
    t.start();
    zladmin::tree::RunCommand(item);
    return double(t.elapsed());
}

// Works on two equal recipients in turn: the tree renames biga to biga2 and the plain client bigb
// to bigb2, then each deletes its own. The delete steps use the new names, so they depend on the
// renames before them. Returns true only if the rows came out right and the ratios pass.
bool RenameAndDelete(zladmin::treeform& form, const QString& root, const QString& pgInfo)
{
    // Added only now because these unsent rows, 20,000 at full size, would otherwise disturb the
    // exact pending count and the load time of the list window.
    BigMessages(*mdlZLAdmin::AdminDb);
    RenamePrompt prompt;
    // The prompt is a local object installed globally, so it has to be taken out again before this
    // function returns.
    SetPrompt(&prompt);
    prompt.newKey = QStringLiteral("biga2");
    // Counted rather than taken as kBigRows, since the earlier broadcast may have left biga a
    // message of its own.
    const qint64 rows = Count(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"user\" = 'biga'"));
    const double renameMs = RunItem(form, QStringLiteral("biga"), QStringLiteral("recipient_rename"));
    // The lower bound keeps an empty fill from passing, where 0 rows before and 0 rows after would
    // look like a complete rename.
    const bool renamed = rows >= kBigRows &&
                         Count(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"user\" = 'biga2'")) == rows;
    const double plainRenameMs = PlainScript(root, pgInfo, RenameScript(QStringLiteral("bigb"), QStringLiteral("bigb2")));
    const double deleteMs = RunItem(form, QStringLiteral("biga2"), QStringLiteral("recipient_delete"));
    // A delete leaves the recipient's messages in place but none of them unsent, so the check asks
    // for no user row and no unsent message, not for an empty message list.
    const bool deleted = Count(QStringLiteral("SELECT COUNT(*) FROM \"users\" WHERE \"user\" = 'biga2'")) == 0 &&
                         Count(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"user\" = 'biga2' AND "
                                              "\"sent\" = FALSE")) == 0;
    const double plainDeleteMs = PlainScript(root, pgInfo, DeleteScript(QStringLiteral("bigb2"), !pgInfo.isEmpty()));
    SetPrompt(nullptr);
    Report("rename of a recipient with 20000 messages (ms)", renameMs, "ms", 0);
    Report("the same statements by the plain client (ms)", plainRenameMs, "ms", 0);
    Report("delete of that recipient (ms)", deleteMs, "ms", 0);
    Report("the same statements by the plain client (ms)", plainDeleteMs, "ms", 0);
    // Above 1 the tree is faster than the plain client. A plain time of 600 ms against 1,000 ms of
    // ours gives 0.60 and passes 0.50. The clock counts whole milliseconds, so the floor of 1
    // avoids dividing by zero.
    const double renameRatio = plainRenameMs / qMax(1.0, renameMs);
    const double deleteRatio = plainDeleteMs / qMax(1.0, deleteMs);
    std::printf("  %-58s %10.2f (target at least 0.50)\n", "rename ratio plain / ours", renameRatio);
    std::printf("  %-58s %10.2f (target at least 0.50)\n", "delete ratio plain / ours", deleteRatio);
    if (!renamed || !deleted)
        std::printf("  the rename or the delete did not take every row\n");
    // The row checks stand outside BenchSmoke::Limit, which is given the timing targets only.
    return renamed && deleted && BenchSmoke::Limit(renameRatio >= 0.5 && deleteRatio >= 0.5);
}

// Carries out the whole run for one engine, in a fixed order: the list window first, while the
// pending count is still known, then the broadcast, then the rename and delete that add their own
// rows.
bool RunEngine(const QString& name, const QString& pgInfo)
{
    AdminRoad road("node-actions", name, pgInfo, FillQueue);
    if (!road.Start())
        return false;
    // Both references point into road, which therefore has to live until the end of this function.
    const QString& root = road.root;
    zladmin::treeform& form = road.form();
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
    // An exact count shows that the delivered rows were left out and that the time belongs to a
    // full load. With ok as the last operand the check is made each time, and an earlier failure
    // is still kept.
    ok = list->PendingGrid.ListCount() == kPending && BenchSmoke::Limit(listMs <= 3000) && ok;
    list->Unload();

    // The send to every recipient.
    mdlZLAdmin::PathHead = QStringLiteral("Recipients");
    auto* send = dynamic_cast<zladmin::send_form*>(form.ShowPanel(QStringLiteral("send_form")));
    // The cast gives null when no panel opened or a different one did; without the form there is
    // nothing to send, so the engine's run ends here.
    if (!send) {
        std::printf("  send_form did not open\n");
        return false;
    }
    send->fmessage.setPlainText(QStringLiteral("Bench broadcast"));
    const qint64 before = CountMessages();
    t.restart();
    send->send_Click();
    const double sendMs = double(t.elapsed());
    // Has to be taken before PlainInsert, which adds its own 10,000 rows to the same table. Going
    // from 200,000 to 210,002 messages gives 10,002 queued.
    const qint64 queued = CountMessages() - before;
    const double plainMs = PlainInsert(root, pgInfo);
    Report("send to All Recipients, 10000 rows (ms)", sendMs, "ms", 0);
    Report("the same rows by the plain client in one transaction (ms)", plainMs, "ms", 0);
    // The plain time is on top, so a larger figure is better: 900 ms plain against 3,000 ms of
    // ours is 0.30, just enough.
    const double ratio = plainMs / qMax(1.0, sendMs);
    std::printf("  %-58s %10.2f (target at least 0.30)\n", "ratio plain / ours", ratio);
    // Every recipient: the 10,000 and the two of the rename and delete.
    ok = queued == kRecipients + 2 && BenchSmoke::Limit(ratio >= 0.3) && ok;
    if (queued != kRecipients + 2)
        std::printf("  the send queued %lld rows\n", qint64(queued));

    // The call comes before "&& ok" so that the rename and delete are still measured when an
    // earlier figure missed its target.
    ok = RenameAndDelete(form, root, pgInfo) && ok;

    form.ShowPanel(mdlZLAdmin::about_form_name);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    return BenchAdmin::RunBothEngines(argc, argv, "node-actions", RunEngine);
}
