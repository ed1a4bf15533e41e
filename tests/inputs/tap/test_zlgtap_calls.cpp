// The real zlgtap on a direct line against the TAP caller double, on both
// engines: a caller that stays silent gets the login prompt five times,
// three seconds apart, and the call ends with the line still served; a run
// flag cleared during a call lets the next page be queued and acknowledged,
// then the call ends with CR EOT CR and the program ends; on a
// no-disconnect line a quarter of a minute without a block ends nothing.
#include "inputs/tap/ZlgTapProgram.h"

#include <QElapsedTimer>

namespace {

class ZlgTapCalls : public ZlgTapProgram {
protected:
    // The ticks reported so far.
    qsizetype runningTicks()
    {
        qsizetype n = 0;
        for (const QByteArray& d : monitor->received())
            n += d.contains("|running|");
        return n;
    }
};
ZL_DB_ENGINES(ZlgTapCalls);

TEST_P(ZlgTapCalls, SilentCallerGetsFivePrompts)
{
    QElapsedTimer t;
    t.start();
    caller.Send(QByteArray(1, CR));
    ASSERT_TRUE(waitFor([&] {
        caller.Collect(50);
        return log().contains(QStringLiteral("Tap session finished"));
    }, 60000)) << log().toStdString();
    // Five prompts three seconds apart, each waited out.
    EXPECT_GE(t.elapsed(), 14000);
    EXPECT_EQ(caller.Count("ID="), 5) << caller.Input().toStdString();
    EXPECT_FALSE(caller.Input().contains(ACK));
    // The direct line stays open for the next call.
    caller.Discard();
    ASSERT_TRUE(loginAs("PG1")) << log().toStdString();
    caller.Send(block("123\rNext call\r", ETX));
    EXPECT_TRUE(caller.Expect(answer(ACK), 20000));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("123||Next call|5")});
}

TEST_P(ZlgTapCalls, RunFlagClearedDuringACall)
{
    ASSERT_TRUE(loginAs("PG1")) << log().toStdString();
    const qsizetype before = runningTicks();
    rawExec(QStringLiteral("UPDATE \"control\" SET \"vedezo_run\" = FALSE"));
    // The program reads the flag right after it reports a tick, and the
    // call's wait below that tick goes on only once the tick is over: the
    // page sent after a tick reported past the change meets the stop. (A
    // tick that sees the flag is the last to report.)
    ASSERT_TRUE(waitFor([&] { return runningTicks() > before; }, 30000));
    caller.Send(block("123\rLast one\r", ETX));
    // The page queued is acknowledged (told anything else, a caller sends
    // it again), then the call ends.
    EXPECT_TRUE(caller.Expect(answer(ACK) + answer(EOT), 20000)) << caller.Input().toStdString();
    EXPECT_EQ(rows(), QStringList{QStringLiteral("123||Last one|5")});
    EXPECT_TRUE(waitFor([&] { return proc.state() == QProcess::NotRunning; }, 30000));
    EXPECT_TRUE(log().contains(QStringLiteral("Tap session finished")));
}

class ZlgTapNoDisconnect : public ZlgTapProgram {
protected:
    QString lineKind() const override { return QStringLiteral("directnd"); }
};
ZL_DB_ENGINES(ZlgTapNoDisconnect);

TEST_P(ZlgTapNoDisconnect, SilenceWaitsAgain)
{
    ASSERT_TRUE(loginAs("PG1")) << log().toStdString();
    // Longer than one 15-second block wait: no answer, no end of the call.
    caller.Collect(17000);
    EXPECT_TRUE(caller.Input().isEmpty()) << caller.Input().toStdString();
    caller.Send(block("123\rAfter the pause\r", ETX));
    EXPECT_TRUE(caller.Expect(answer(ACK), 20000)) << log().toStdString();
    EXPECT_EQ(rows(), QStringList{QStringLiteral("123||After the pause|5")});
    const QString l = log();
    EXPECT_FALSE(l.contains(QStringLiteral("Malformed data block")));
    EXPECT_FALSE(l.contains(QStringLiteral("Tap session finished")));
}

}  // namespace
