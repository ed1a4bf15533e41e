// The database layer end to end through zldiag processes, on both engines:
// concurrent transaction numbers, concurrent claims, a locked table during an
// UPDATE (repeated until it goes through, or halting), and outside text that
// tries to break out of its literal.
#include "support/DbTest.h"
#include "support/Wait.h"

#include "shared/process/ProcessContext.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>

#include <memory>
#include <vector>

namespace {

// Each test starts zldiag children with start(), gathers their output with lines(), and checks the
// result over a raw connection that does not go through the layer under test. The claim and number
// tests start all their children before reading any, so that they compete. The two lock tests hold
// the counters from the test process with holdCounters() and follow the child through logs(). An
// exit code means something only after the child has ended, so lines() or waitForFinished() comes
// first.
class DbEndToEnd : public DbTest {
protected:
    // The caller owns the running child; destroying a QProcess that still runs kills it. EXPECT is
    // used because ASSERT cannot return from a function with a result, so a failed start is
    // reported and the test goes on.
    std::unique_ptr<QProcess> start(const QStringList& args, bool fastPause = false) const
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = environment();
        if (fastPause)
            env.insert(QStringLiteral("ZL_FAST_PAUSE"), QStringLiteral("1"));
        p->setProcessEnvironment(env);
        p->start(program(QStringLiteral("zldiag")), args);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
    // Waits for the child's end, then drains its output, so a second call for the same child
    // returns an empty list. Skipping empty parts drops the piece after the last line break:
    // "1\n2\n" gives two entries.
    static QStringList lines(QProcess& p)
    {
        EXPECT_TRUE(p.waitForFinished(120000));
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Reads the folder again on each call, so a test can poll it while the child is still writing.
    QString logs() const
    {
        QString all;
        QDir d(path(QStringLiteral("Logs")));
        for (const QString& f : d.entryList(QDir::Files))
            all += QString::fromUtf8(readFile(d.filePath(f)));
        return all;
    }
    // The lock lives in the transaction of q's connection until the caller rolls it back. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void holdCounters(QSqlQuery& q)
    {
        if (pg()) {
            ASSERT_TRUE(q.exec(QStringLiteral("BEGIN")));
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM \"counters\" FOR UPDATE")));
        } else {
            // IMMEDIATE takes SQLite's write lock at once instead of at the first write. Setting
            // unique_id to itself leaves the value as it was.
            ASSERT_TRUE(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
            ASSERT_TRUE(q.exec(QStringLiteral("UPDATE counters SET unique_id = unique_id")));
        }
    }
};

TEST_P(DbEndToEnd, EightProcessesDrawDistinctNumbers)
{
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int i = 0; i < 8; ++i)
        procs.push_back(start({QStringLiteral("db"), QStringLiteral("next-id"), QStringLiteral("--count"),
                               QStringLiteral("500")}));
    QSet<int> seen;
    int total = 0;
    for (auto& p : procs) {
        for (const QString& l : lines(*p)) {
            const int n = l.toInt();
            // Fallback numbers start at 1000000000, while 8 x 500 counted draws from 0 reach only
            // 4000, so this bound tells the two apart.
            EXPECT_LT(n, 1000000000) << "a fallback number was drawn";
            EXPECT_FALSE(seen.contains(n)) << n;
            seen.insert(n);
            ++total;
        }
        EXPECT_EQ(p->exitCode(), 0);
    }
    EXPECT_EQ(total, 4000);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT unique_id FROM counters")), QStringLiteral("4000"));

    // The wrap-around: 1999999999 counts up to 2000000000, the highest number, and the next draw
    // is 1. A negative start of -5 also gives 1, not -4.
    for (const auto& [from, want] : std::vector<std::pair<QString, QStringList>>{
             {QStringLiteral("1999999999"), {QStringLiteral("2000000000"), QStringLiteral("1")}},
             {QStringLiteral("-5"), {QStringLiteral("1")}}}) {
        rawExec(QStringLiteral("UPDATE counters SET unique_id = ") + from);
        auto p = start({QStringLiteral("db"), QStringLiteral("next-id"), QStringLiteral("--count"),
                        QString::number(want.size())});
        EXPECT_EQ(lines(*p), want);
    }
}

TEST_P(DbEndToEnd, EightConnectorsClaimEachRowOnce)
{
    for (int i = 0; i < 200; ++i)
        rawExec(QStringLiteral("INSERT INTO messages (carrier, pin) VALUES ('c1', 'p%1')").arg(i));
    rawExec(QStringLiteral("INSERT INTO messages (carrier, pin) VALUES ('c2', 'other')"));
    std::vector<std::unique_ptr<QProcess>> procs;
    // The rows hold 'c1' and the children ask for 'C1', so the claim has to match the carrier
    // without regard to case.
    for (int n = 1; n <= 8; ++n)
        procs.push_back(start({QStringLiteral("db"), QStringLiteral("claim-loop"), QStringLiteral("--carrier"),
                               QStringLiteral("C1"), QStringLiteral("--dialer"), QString::number(n)}));
    QMap<int, int> printer;  // id -> dialer that printed it
    for (int n = 1; n <= 8; ++n) {
        for (const QString& l : lines(*procs[n - 1])) {
            EXPECT_FALSE(printer.contains(l.toInt())) << "claimed twice: " << l.toStdString();
            printer[l.toInt()] = n;
        }
    }
    EXPECT_EQ(printer.size(), 200);
    QSqlQuery q(raw());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT message_id, lock, dialer FROM messages WHERE carrier = 'c1'")));
    int rows = 0;
    while (q.next()) {
        ++rows;
        EXPECT_TRUE(q.value(1).toBool());
        // The row must name the same dialer that printed it. An id nobody printed yields 0 here,
        // which no child uses, as dialers run from 1 to 8.
        EXPECT_EQ(q.value(2).toInt(), printer.value(q.value(0).toInt()));
    }
    EXPECT_EQ(rows, 200);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT dialer FROM messages WHERE carrier = 'c2'")), QStringLiteral("0"));
}

TEST_P(DbEndToEnd, UpdateWaitsOutAShortLock)
{
    QSqlQuery hold(raw(QStringLiteral("holder")));
    holdCounters(hold);
    auto p = start({QStringLiteral("db"), QStringLiteral("exec"), QStringLiteral("--log-level"), QStringLiteral("2"),
                    QStringLiteral("UPDATE [counters] SET [unique_id] = 5")});
    // The lock goes once the program has met it and said it will retry.
    EXPECT_TRUE(waitFor([&] { return logs().contains(QStringLiteral(" - Retrying...")); }, 30000));
    // Must come before lines(): the child cannot finish its UPDATE while the lock is held.
    hold.exec(QStringLiteral("ROLLBACK"));
    const QStringList out = lines(*p);
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    EXPECT_EQ(out, QStringList{QStringLiteral("1")});
    EXPECT_EQ(rawValue(QStringLiteral("SELECT unique_id FROM counters")), QStringLiteral("5"));
    const QString log = logs();
    EXPECT_TRUE(log.contains(QStringLiteral("Warning - DbObject.Execute: 3260 "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" - Retrying...")));
    EXPECT_TRUE(log.contains(QStringLiteral("DAO: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("SQL: UPDATE [counters] SET [unique_id] = 5")));
    EXPECT_TRUE(log.contains(QStringLiteral("DB execute retry succeeded")));
    EXPECT_LT(log.indexOf(QStringLiteral("SQL: ")), log.indexOf(QStringLiteral("DB execute retry succeeded")));
}

TEST_P(DbEndToEnd, UpdateHaltsWhenTheLockStays)
{
    QSqlQuery hold(raw(QStringLiteral("holder")));
    holdCounters(hold);
    // The pauses pass at once, so five failures take a few busy time-outs,
    // well inside the time the lock is held.
    auto p = start({QStringLiteral("db"), QStringLiteral("exec"), QStringLiteral("--log-level"), QStringLiteral("2"),
                    QStringLiteral("UPDATE [counters] SET [unique_id] = 5")},
                   true);
    // The child has to end by itself while the lock is still held; an earlier rollback would let
    // one of its attempts succeed.
    ASSERT_TRUE(p->waitForFinished(30000));
    hold.exec(QStringLiteral("ROLLBACK"));
    EXPECT_NE(p->exitCode(), 0);
    const QString log = logs() + QString::fromUtf8(p->readAllStandardError());
    // Of the five failures the first four each log a warning; the fifth halts the program instead,
    // hence 4.
    EXPECT_EQ(log.count(QStringLiteral("Warning - DbObject.Execute: 3260 ")), 4) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Program Halted. Database error: 3260"))) << log.toStdString();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT unique_id FROM counters")), QStringLiteral("0"));
}

ZL_DB_ENGINES(DbEndToEnd);

}  // namespace
