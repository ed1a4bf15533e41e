// The claim on both engines: due and not-due rows, order, a claim lost
// before its confirmation, a row that stopped being due between the
// candidate read and the claim, rows held by another session, and the
// multi-process race; the columns the claimed row carries.
#include "connector/ConnectorDb.h"

#include "connector/core/DialQueue.h"
#include "shared/db/mdlDatabase.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include "support/paths/TestPaths.h"

namespace {
// Exercises the choosing and claiming of rows in the messages table, from the single steps up to
// whole processes competing. Each test fills the table with addRow, then goes either through
// DialQueue, whose GetNextMessage takes a row and whose ConfirmClaim reads it back for the same
// dialer, or through the mdlDatabase calls that split the work into a candidate read and a claim.
// A positive result is the message_id won and -1 means nothing is due; ClaimNextDue also returns 0
// when due rows exist but none could be taken. The literal ids rely on rows being numbered from 1
// in the order they are added.
class Claim : public ConnectorDb {};
ZL_DB_ENGINES(Claim);
}  // namespace

TEST_P(Claim, OnlyDueFreeRowsOfTheCarrierInPriorityOrder)
{
    // Ten minutes ahead of the corrected clock, not the plain local one, so the row stays in the
    // future even when a server offset is in force.
    const QString future = mdlDatabase::NowCorrected().addSecs(600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    addRow(QStringLiteral("C1"), future);                                  // 1 not due yet
    addRow(QStringLiteral("C1"), QStringLiteral("2000-01-01 00:00:00"), 5); // 2 assigned elsewhere
    addRow(QStringLiteral("C1"), QStringLiteral("2000-01-01 00:00:00"), 0, true);  // 3 locked
    addRow(QStringLiteral("C1"), QStringLiteral("2000-01-01 00:00:00"), 0, false, true);  // 4 sent
    addRow(QStringLiteral("C2"));                                          // 5 other carrier
    addRow(QStringLiteral("C1"));                                          // 6 due, priority 100
    addRow(QStringLiteral("c1"), QStringLiteral("2000-01-01 00:00:00"), 0, false, false, 1);  // 7 due, priority 1
    // Row 7 was added last, yet it wins because priority 1 goes before 100.
    EXPECT_EQ(DialQueue::GetNextMessage(*db, QStringLiteral("C1"), 5, 3), 7);  // keys case-blind
    EXPECT_EQ(DialQueue::GetNextMessage(*db, QStringLiteral("C1"), 5, 3), 6);
    // Rows 6 and 7 are now claimed and rows 1 to 5 each fail one condition, so nothing is left to
    // hand out.
    EXPECT_EQ(DialQueue::GetNextMessage(*db, QStringLiteral("C1"), 5, 3), -1);
    EXPECT_EQ(value(QStringLiteral("SELECT \"dialer\" FROM \"messages\" WHERE \"message_id\" = 6")), QStringLiteral("3"));
    EXPECT_NE(DialQueue::ConfirmClaim(*db, 6, 3), nullptr);
    // Released in the meantime: the confirmation finds nothing.
    db->Execute(QStringLiteral("UPDATE \"messages\" SET \"lock\" = FALSE, \"dialer\" = 0 WHERE \"message_id\" = 7"));
    EXPECT_EQ(DialQueue::ConfirmClaim(*db, 7, 3), nullptr);
    // Another connector's claim is not ours.
    EXPECT_EQ(DialQueue::ConfirmClaim(*db, 6, 4), nullptr);
}

// Each case breaks one condition of being due between the two steps, so the claim has to test the
// row again and not rely on the candidate read.
TEST_P(Claim, ARowNoLongerDueSinceTheCandidateReadIsNotClaimed)
{
    // What another connector, the operator or the scheduler did to the row
    // after this connector read it as its candidate.
    const std::vector<std::pair<const char*, QString>> meanwhile{
        {"sent by another connector", QStringLiteral("\"sent\" = TRUE, \"dialer\" = 0")},
        {"cancelled", QStringLiteral("\"sent\" = TRUE, \"error\" = TRUE")},
        {"moved to the failover carrier", QStringLiteral("\"carrier\" = 'C9'")},
        {"back with the scheduler", QStringLiteral("\"scheduled\" = FALSE")},
        {"tried again just now", QStringLiteral("\"last_try\" = '2999-01-01 00:00:00'")},
    };
    // One cutoff serves every case and both steps; a refusal therefore comes from the changed row
    // and not from a cutoff that moved.
    const mdlDatabase::DueRows due{QStringLiteral("C1"), DialQueue::DueCutoff(5)};
    for (const auto& [what, change] : meanwhile) {
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        addRow(QStringLiteral("C1"));
        // The id is taken from the read because deleting the rows need not restart the numbering:
        // only the first case could count on 1.
        const qint32 id = mdlDatabase::NextDueMessage(*db, due);
        ASSERT_GT(id, 0) << what;
        db->Execute(QStringLiteral("UPDATE \"messages\" SET ") + change + QStringLiteral(" WHERE \"message_id\" = ") +
                    QString::number(id));
        EXPECT_FALSE(mdlDatabase::ClaimDueMessage(*db, id, due, 3)) << what;
        // A refused claim must leave no mark, or the row would stay locked with no connector
        // working on it. The table holds one row, so the query needs no WHERE.
        EXPECT_EQ(value(QStringLiteral("SELECT \"lock\" FROM \"messages\"")), QStringLiteral("False")) << what;
        EXPECT_EQ(DialQueue::GetNextMessage(*db, QStringLiteral("C1"), 5, 3), -1) << what;
    }
    // Still due: the same steps win it.
    db->Execute(QStringLiteral("DELETE FROM \"messages\""));
    addRow(QStringLiteral("C1"));
    const qint32 id = mdlDatabase::NextDueMessage(*db, due);
    EXPECT_TRUE(mdlDatabase::ClaimDueMessage(*db, id, due, 3));
    // The first claim locked the row, so a second one fails even though it comes from another
    // dialer with the same cutoff.
    EXPECT_FALSE(mdlDatabase::ClaimDueMessage(*db, id, due, 4)) << "won twice";
}

TEST_P(Claim, ARowAnotherSessionHoldsIsPassedOverOnPostgres)
{
    if (!pg())
        GTEST_SKIP() << "SQLite has one writer: a held file is the busy test's case";
    // Priority 1 puts this row ahead of row 2, so getting 2 below shows that the held row was
    // skipped and not merely sorted later.
    addRow(QStringLiteral("C1"), QStringLiteral("2000-01-01 00:00:00"), 0, false, false, 1);  // 1 first in order
    addRow(QStringLiteral("C1"));                                                            // 2
    QSqlQuery q(raw());
    ASSERT_TRUE(q.exec("BEGIN"));
    // The row lock lasts until the transaction on this connection ends; the claims below run on db
    // and meet it as a foreign lock.
    ASSERT_TRUE(q.exec("SELECT * FROM \"messages\" WHERE \"message_id\" = 1 FOR UPDATE"));
    QElapsedTimer t;
    t.start();
    // Not waited for: the next free row is taken at once.
    EXPECT_EQ(mdlDatabase::ClaimNextDue(*db, {QStringLiteral("C1"), DialQueue::DueCutoff(5)}, 3), 2);
    // A claim that queued behind the lock could not finish, since the ROLLBACK comes later in this
    // same thread; the bound also catches one that waits for a time-out first.
    EXPECT_LT(t.elapsed(), 2000);
    // Only the held row is left: a race lost, to be tried again.
    EXPECT_EQ(mdlDatabase::ClaimNextDue(*db, {QStringLiteral("C1"), DialQueue::DueCutoff(5)}, 3), 0);
    // Ending the transaction frees row 1 unchanged, so it can be claimed next. After that both
    // rows are taken and the answer turns from 0 (try again) to -1 (nothing due).
    ASSERT_TRUE(q.exec("ROLLBACK"));
    EXPECT_EQ(mdlDatabase::ClaimNextDue(*db, {QStringLiteral("C1"), DialQueue::DueCutoff(5)}, 3), 1);
    EXPECT_EQ(mdlDatabase::ClaimNextDue(*db, {QStringLiteral("C1"), DialQueue::DueCutoff(5)}, 3), -1);
}

TEST_P(Claim, TheClaimedRowCarriesTheRunsColumnsAndAnOtherColumnRaises)
{
    addRow(QStringLiteral("C1"));
    // Distinct values in each column make a swapped or missing column show up in the comparison.
    // mail_file is filled too, so the error expected for it below cannot come from an empty value.
    db->Execute(QStringLiteral("UPDATE \"messages\" SET \"pin\" = '5551', \"ascii_file\" = 'a.txt', \"retries\" = 2, "
                               "\"date_time_requested\" = '2026-03-04 05:06:07', \"creator_name\" = 'op', "
                               "\"creator_machine\" = 'desk', \"original_recipient\" = 'carol', "
                               "\"last_recipient\" = 'dave', \"mail_file\" = 'm.eml'"));
    std::unique_ptr<RecordSet> claimed;
    ASSERT_EQ(mdlDatabase::ClaimNextDue(*db, {QStringLiteral("C1"), DialQueue::DueCutoff(5)}, 3, &claimed), 1);
    ASSERT_TRUE(claimed);
    const std::unique_ptr<RecordSet> confirmed = DialQueue::ConfirmClaim(*db, 1, 3);
    ASSERT_TRUE(confirmed);
    // The claim and its later confirmation must deliver the same set of columns, so both rows pass
    // through the same checks.
    for (const RecordSet* row : {claimed.get(), confirmed.get()}) {
        // The count rules out extra columns, which the loop over the listed names would not
        // notice.
        EXPECT_EQ(row->FieldCount(), int(std::size(mdlDatabase::ClaimedColumns)));
        for (const char* name : mdlDatabase::ClaimedColumns)
            EXPECT_EQ(row->Fields(QLatin1String(name)).toText(),
                      value(QStringLiteral("SELECT \"%1\" FROM \"messages\"").arg(QLatin1String(name))))
                << name;
        // A column the run would read without listing it fails loudly.
        try {
            row->Fields(QStringLiteral("mail_file"));
            ADD_FAILURE() << "an unlisted column read as a value";
        } catch (const ZlError& e) {
            EXPECT_EQ(e.number, 3265);
        }
    }
}

TEST_P(Claim, FourProcessesNeverShareARow)
{
    for (int i = 0; i < 400; ++i)
        addRow(QStringLiteral("C1"));
    // The ids are read back instead of assumed to be 1 to 400, and serve at the end as the exact
    // set the helpers must have claimed between them.
    QSet<int> due;
    {
        auto rs = db->OpenRecordset(QStringLiteral("SELECT \"message_id\" FROM \"messages\""));
        for (; !rs->Eof(); rs->MoveNext())
            due.insert(rs->Fields(0).toCLng().value_or(0));
    }
    ASSERT_EQ(due.size(), 400);
    // The test lets go of its own connection before the helpers start, so that they compete only
    // with each other; it opens it again for the last query.
    db->CloseDb();
    const QString helper = ZlTestPaths::BinDir() + QStringLiteral("/../peers-bin/zlclaimhelper");
    std::vector<std::unique_ptr<QProcess>> procs;
    // All four are started before any is waited for; waiting inside this loop would run them one
    // after another and there would be no race.
    for (int n = 1; n <= 4; ++n) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        p->start(helper, {dbDir(), QStringLiteral("C1"), QString::number(n)});
        ASSERT_TRUE(p->waitForStarted(5000));
        procs.push_back(std::move(p));
    }
    // A list keeps duplicates, which the set made from it drops: 401 claims of 400 rows would give
    // sizes 401 and 400.
    QList<int> claimed;
    for (auto& p : procs) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
        for (const QByteArray& line : p->readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty())
                claimed << line.trimmed().toInt();
    }
    const QSet<int> claimedSet(claimed.begin(), claimed.end());
    EXPECT_EQ(claimed.size(), claimedSet.size()) << "a row was claimed twice";
    // Equal sets also catch a row that no process claimed, which the duplicate check alone would
    // let through.
    EXPECT_EQ(claimedSet, due);
    db->OpenDb(1, false);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"lock\" = TRUE")), QStringLiteral("0"));
}
