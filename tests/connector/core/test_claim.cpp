// The claim on both engines: due and not-due rows, order, a claim lost
// before its confirmation, and the multi-process race.
#include "connector/ConnectorDb.h"

#include "connector/core/DialQueue.h"
#include "shared/db/mdlDatabase.h"

#include <QProcess>
#include <QSet>

namespace {
class Claim : public ConnectorDb {};
ZL_DB_ENGINES(Claim);
}  // namespace

TEST_P(Claim, OnlyDueFreeRowsOfTheCarrierInPriorityOrder)
{
    const QString future = mdlDatabase::NowCorrected().addSecs(600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    addRow(QStringLiteral("C1"), future);                                  // 1 not due yet
    addRow(QStringLiteral("C1"), QStringLiteral("2000-01-01 00:00:00"), 5); // 2 assigned elsewhere
    addRow(QStringLiteral("C1"), QStringLiteral("2000-01-01 00:00:00"), 0, true);  // 3 locked
    addRow(QStringLiteral("C1"), QStringLiteral("2000-01-01 00:00:00"), 0, false, true);  // 4 sent
    addRow(QStringLiteral("C2"));                                          // 5 other carrier
    addRow(QStringLiteral("C1"));                                          // 6 due, priority 100
    addRow(QStringLiteral("c1"), QStringLiteral("2000-01-01 00:00:00"), 0, false, false, 1);  // 7 due, priority 1
    EXPECT_EQ(DialQueue::GetNextMessage(*db, QStringLiteral("C1"), 5, 3), 7);  // keys case-blind
    EXPECT_EQ(DialQueue::GetNextMessage(*db, QStringLiteral("C1"), 5, 3), 6);
    EXPECT_EQ(DialQueue::GetNextMessage(*db, QStringLiteral("C1"), 5, 3), -1);
    EXPECT_EQ(value(QStringLiteral("SELECT \"dialer\" FROM \"messages\" WHERE \"message_id\" = 6")), QStringLiteral("3"));
    EXPECT_NE(DialQueue::ConfirmClaim(*db, 6, 3), nullptr);
    // Released in the meantime: the confirmation finds nothing.
    db->Execute(QStringLiteral("UPDATE \"messages\" SET \"lock\" = FALSE, \"dialer\" = 0 WHERE \"message_id\" = 7"));
    EXPECT_EQ(DialQueue::ConfirmClaim(*db, 7, 3), nullptr);
    // Another connector's claim is not ours.
    EXPECT_EQ(DialQueue::ConfirmClaim(*db, 6, 4), nullptr);
}

TEST_P(Claim, FourProcessesNeverShareARow)
{
    for (int i = 0; i < 400; ++i)
        addRow(QStringLiteral("C1"));
    QSet<int> due;
    {
        auto rs = db->OpenRecordset(QStringLiteral("SELECT \"message_id\" FROM \"messages\""));
        for (; !rs->Eof(); rs->MoveNext())
            due.insert(rs->Fields(0).toCLng().value_or(0));
    }
    ASSERT_EQ(due.size(), 400);
    db->CloseDb();
    const QString helper = QStringLiteral(ZL_BIN_DIR "/../peers-bin/zlclaimhelper");
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int n = 1; n <= 4; ++n) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        p->start(helper, {dbDir(), QStringLiteral("C1"), QString::number(n)});
        ASSERT_TRUE(p->waitForStarted(5000));
        procs.push_back(std::move(p));
    }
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
    EXPECT_EQ(claimedSet, due);
    db->OpenDb(1, false);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"lock\" = TRUE")), QStringLiteral("0"));
}
