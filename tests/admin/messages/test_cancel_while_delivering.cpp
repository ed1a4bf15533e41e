// Cancel and requeue from the administration windows while the real
// zlconnector1 delivers to an aiosmtpd relay that holds every DATA 0.3 s and
// the real zlsched routes the requeued rows: no cancelled row reaches the
// relay, no row arrives more often than once plus its requeues, no row is
// left held by a connector, and the SQLite file stays sound. Both engines.
#include "admin/tree/NodeSelect.h"
#include "admin/tree/ObjectTreeFixture.h"

#include "admin/messages/frmCancelMessages.h"
#include "admin/messages/requeue_form.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/mdlDatabase.h"
#include "support/PythonPeer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

namespace {

// Runs the scheduler and one connector as separate processes against the fixture's database, and
// clicks through the cancel and requeue panels while rows are going out. SetUp starts the relay
// first, then writes the carrier, recipients, settings and kRows routed messages that point at it.
// Each message carries a unique token, so a relay file can be matched to its row: arrivals()
// counts tokens in the spool folder, tokens() and count() read the table. The test compares the
// two sides once nothing is unsent or locked. Tokens have three digits, so kRows must stay at 1000
// or below.
constexpr int kRows = 100;

class CancelWhileDelivering : public ObjectTreeFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before its database is used.
        ObjectTreeFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (!QFileInfo::exists(program(QStringLiteral("zlconnector"))) ||
            !QFileInfo::exists(program(QStringLiteral("zlsched"))) || !PythonPeer::moduleAvailable("aiosmtpd"))
            GTEST_SKIP() << "zlconnector, zlsched or python3-aiosmtpd missing";
        // The relay must be running before the carrier is inserted, because its port goes into the
        // carrier row.
        ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", path(QStringLiteral("spool")), "--hold", "0.3"}));
        const QString old = QStringLiteral("2026-01-01 00:00:00");
        bound(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"phone_number\", \"modem_settings\", "
                             "\"relay_mail\", \"relay_server\", \"last_try\") VALUES ('sink', 'eml', 'example.test', ?, "
                             "TRUE, '127.0.0.1', ?)"),
              {QString::number(smtp.port), old});
        for (int r = 0; r < 10; ++r)
            bound(QStringLiteral("INSERT INTO \"users\" (\"user\", \"carrier\", \"emailto\") VALUES (?, 'sink', ?)"),
                  {QStringLiteral("r%1").arg(r), QStringLiteral("r%1@example.test").arg(r)});
        // The test waits on a line in the scheduler's log and prints both logs on failure, so
        // logging to disk has to be on.
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, \"sched_poll\" = 1"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_run\" = TRUE, \"sched_state\" = TRUE"));
        // The comparison yields a truth value per row, so the dialer with num 1 is set to run and
        // the others are not.
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = (\"num\" = 1), \"pause\" = FALSE, \"state\" = FALSE, "
                               "\"carrier\" = 'sink', \"dedicated\" = TRUE"));
        // Routed rows, due now, each with its token.
        const QString due = mdlDatabase::NowCorrected().addSecs(-120).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Row 42 goes to r2 with the message token-042. The rows start with scheduled TRUE, which
        // later lets the requeued ones be told apart by scheduled FALSE.
        for (int i = 0; i < kRows; ++i)
            bound(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"pin\", \"message\", \"carrier\", "
                                 "\"date_time_requested\", \"frm\", \"sent\", \"error\", \"lock\", \"scheduled\", "
                                 "\"station\", \"retries\", \"last_try\", \"original_recipient\", \"last_recipient\", "
                                 "\"priority\", \"dialer\") VALUES (?, '', ?, 'sink', ?, 'ops', FALSE, FALSE, FALSE, "
                                 "TRUE, 0, 0, ?, ?, ?, 5, 0)"),
                  {QStringLiteral("r%1").arg(i % 10), QStringLiteral("token-%1").arg(i, 3, 10, QLatin1Char('0')), due,
                   due, QStringLiteral("r%1").arg(i % 10), QStringLiteral("r%1").arg(i % 10)});
    }
    void TearDown() override
    {
        // Both processes work on the fixture's database, so they are ended before the base class
        // tears it down. This also runs after a skip or a failed assertion, when either may never
        // have started.
        for (QProcess* p : {&connector, &sched})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        ObjectTreeFixture::TearDown();
    }
    // A failed assertion leaves only this helper, not the test. The caller's next wait, for a log
    // line or for arrivals, then times out and stops it.
    void startPeer(QProcess& p, const QString& file)
    {
        p.setProcessEnvironment(environment());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(file, {});
        ASSERT_TRUE(p.waitForStarted(5000));
    }
    // Token -> times it reached the relay.
    QMap<QString, int> arrivals()
    {
        // Exactly three digits are matched, the width SetUp pads to.
        static const QRegularExpression token(QStringLiteral("token-\\d{3}"));
        QMap<QString, int> seen;
        const QDir spool(path(QStringLiteral("spool")));
        for (const QString& f : spool.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            // A file that does not parse as JSON gives an empty string, finds no token and is not
            // counted, so polling while the relay writes is possible.
            const QString data = QJsonDocument::fromJson(readFile(spool.filePath(f))).object()[QStringLiteral("data")].toString();
            const auto m = token.match(data);
            if (m.hasMatch())
                ++seen[m.captured(0)];
        }
        return seen;
    }
    qint64 count(const QString& where)
    {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE ") + where);
        // A value that cannot be read as a number becomes -1, so it cannot pass for the zero that
        // the settling wait looks for.
        return rs->Fields(0).toCDbl().value_or(-1);
    }
    // The query sets no order, so callers treat the result as a set.
    QStringList tokens(const QString& where)
    {
        QStringList out;
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(QStringLiteral("SELECT \"message\" FROM \"messages\" WHERE ") + where);
        for (; !rs->Eof(); rs->MoveNext())
            out << rs->Fields(0).toText();
        return out;
    }
    // The unsent row's state, for a failure's message.
    QString unsentRow()
    {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(QStringLiteral(
            "SELECT \"message\", \"scheduled\", \"carrier\", \"lock\", \"date_time_requested\", \"last_try\", "
            "\"retries\", \"error\" FROM \"messages\" WHERE \"sent\" = FALSE"));
        QStringList parts;
        for (; !rs->Eof(); rs->MoveNext())
            for (int i = 0; i < rs->FieldCount(); ++i)
                parts << rs->FieldName(i) + QLatin1Char('=') + rs->Fields(i).toText();
        return parts.join(QLatin1Char(' '));
    }
    PythonPeer smtp;
    QProcess connector;
    QProcess sched;
};

TEST_P(CancelWhileDelivering, NoCancelledRowArrivesAndNoneStaysHeld)
{
    start();
    // The connector is started through a link named zlconnector1, matching the one dialer that
    // SetUp left running.
    ASSERT_TRUE(QFile::link(program(QStringLiteral("zlconnector")), path(QStringLiteral("zlconnector1"))));
    // The scheduler's first pass is its start-up maintenance, which stops
    // the connectors a while: the deliveries begin after it.
    startPeer(sched, program(QStringLiteral("zlsched")));
    ASSERT_TRUE(waitFor([&] { return readFile(path(QStringLiteral("Logs/ZLSched.log"))).contains("Module Resumed"); },
                        60000));
    startPeer(connector, path(QStringLiteral("zlconnector1")));
    // Three arrivals prove that delivery is under way while most of the 100 rows are still
    // pending, so the cancel meets a working connector.
    ASSERT_TRUE(waitFor([&] { return arrivals().size() >= 3; }, 40000))
        << readFile(path(QStringLiteral("Logs/ZLConnector1.log"))).toStdString();

    // Cancel the carrier's pending rows while one is in the relay's hands.
    mdlZLAdmin::MessageScope = QStringLiteral("carrier");
    SelectNode(*form, QStringLiteral("Zephlink\\Carriers\\sink"));
    mdlZLAdmin::PathHead = QStringLiteral("sink");
    zladmin::tree::OpenPanel(*form, QStringLiteral("frmCancelMessages"), mdlZLAdmin::PathHead);
    auto* cancel = qobject_cast<zladmin::frmCancelMessages*>(form->CurrentPanel());
    ASSERT_NE(cancel, nullptr);
    // The answer is scripted before the click because the message comes up while the click is
    // being handled.
    prompt->answer(QStringLiteral("Messages Cancelled"), ZlAnswer::OK);
    QTest::mouseClick(&cancel->btnOK, Qt::LeftButton);
    // Taken before the requeue, which may pick one of these rows. More than 50 must be marked, or
    // the cancel came too late to test anything.
    const QStringList cancelled = tokens(QStringLiteral("\"error\" = TRUE"));
    EXPECT_GT(cancelled.size(), kRows / 2);

    // Requeue the carrier's newest row: zlsched routes it, the connector
    // delivers it once.
    zladmin::tree::OpenPanel(*form, QStringLiteral("requeue_form"), mdlZLAdmin::PathHead);
    auto* requeue = qobject_cast<zladmin::requeue_form*>(form->CurrentPanel());
    ASSERT_NE(requeue, nullptr);
    prompt->answer(QStringLiteral("Requeue Messages"), ZlAnswer::OK);  // in case the newest is being delivered
    QTest::mouseClick(&requeue->Command1, Qt::LeftButton);
    // This may be empty if the newest row was being delivered. The count below is then 0 and the
    // loop over requeued tokens does nothing.
    const QStringList requeued = tokens(QStringLiteral("\"sent\" = FALSE AND \"scheduled\" = FALSE"));
    // Committed: another connection sees the reset.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"sent\" = FALSE AND \"scheduled\" = FALSE")),
              QString::number(requeued.size()));
    closeRaw();

    // Everything settles: nothing unsent, nothing held.
    ASSERT_TRUE(waitFor([&] { return count(QStringLiteral("\"sent\" = FALSE OR \"lock\" = TRUE")) == 0; }, 60000))
        << count(QStringLiteral("\"sent\" = FALSE")) << " unsent, " << count(QStringLiteral("\"lock\" = TRUE"))
        << " held; " << unsentRow().toStdString() << "\n"
        << readFile(path(QStringLiteral("Logs/ZLSched.log"))).right(3000).toStdString();
    // The table and the relay's spool files are written by different processes, so a settled table
    // is no reason to expect the file yet.
    for (const QString& t : requeued)
        EXPECT_TRUE(waitFor([&] { return arrivals().value(t) >= 1; }, 30000)) << t.toStdString();

    // One snapshot serves the checks below. The closing sum counts a token once even if it was
    // both cancelled and delivered: 8 seen, 93 cancelled and 1 in both give 8 + 93 - 1 = 100.
    const QMap<QString, int> seen = arrivals();
    for (const QString& t : cancelled) {
        // A cancelled row that was requeued is allowed to arrive. For the others value() gives 0
        // when the token is absent.
        if (!requeued.contains(t)) {
            EXPECT_EQ(seen.value(t), 0) << "cancelled " << t.toStdString() << " arrived";
        }
    }
    // A requeued row may have reached the relay once before its requeue and once after it, hence
    // 2.
    for (auto it = seen.begin(); it != seen.end(); ++it)
        EXPECT_LE(it.value(), requeued.contains(it.key()) ? 2 : 1) << it.key().toStdString();
    EXPECT_EQ(count(QStringLiteral("\"lock\" = TRUE")), 0);
    if (GetParam() == SqlEngine::Sqlite) {
        EXPECT_EQ(rawValue(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    }
    // What was not cancelled was delivered.
    EXPECT_EQ(seen.size() + cancelled.size() - int(std::count_if(cancelled.begin(), cancelled.end(),
                                                                    [&](const QString& t) { return seen.contains(t); })),
              kRows);
}

ZL_DB_ENGINES(CancelWhileDelivering);

}  // namespace
