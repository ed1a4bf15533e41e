// The tests' one road for a signal (support/TestSignal.h): a QProcess that
// never ran or has ended reads 0 as its id, which kill() takes for the
// sender's whole process group; nothing is sent for it, as a process alone
// or as a group, while a running child gets its signal. The test runs in a
// process group of its own, so that a signal that went to the group comes
// back here (and is counted) instead of reaching the test runner.
#include "support/TestSignal.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

std::atomic<int> groupSignals{0};

TEST(SignalGuard, NothingIsSentForAProcessThatIsNotRunning)
{
    ASSERT_EQ(::setpgid(0, 0), 0);
    struct sigaction count {};
    count.sa_handler = [](int) { ++groupSignals; };
    ASSERT_EQ(::sigaction(SIGUSR1, &count, nullptr), 0);

    QProcess ended;
    ended.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(ended.waitForFinished(10000));
    QProcess neverStarted;
    const struct {
        const char* what;
        QProcess& p;
        bool group;
    } table[] = {
        {"an ended child", ended, false},
        {"an ended child's group", ended, true},
        {"a child never started", neverStarted, false},
        {"the group of a child never started", neverStarted, true},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TestSignal::ChildOf(c.p), TestSignal::Process{});
        EXPECT_FALSE(c.group ? TestSignal::SendGroup(c.p, SIGUSR1) : TestSignal::Send(c.p, SIGUSR1));
    }
    // A signal to oneself is delivered before kill() returns.
    EXPECT_EQ(groupSignals.load(), 0);

    // A running child is its own: it gets the signal, and nothing else does.
    QProcess running;
    running.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("trap 'echo got; exit 0' USR1; "
                                                                                      "echo ready; while :; do sleep 1; done")});
    ASSERT_TRUE(running.waitForStarted(10000));
    QByteArray out;
    ASSERT_TRUE(waitFor([&] { return (out += running.readAllStandardOutput()).contains("ready"); }));
    EXPECT_EQ(TestSignal::ChildOf(running).pid, running.processId());
    EXPECT_TRUE(TestSignal::Send(running, SIGUSR1));
    EXPECT_TRUE(running.waitForFinished(15000));
    EXPECT_TRUE((out += running.readAllStandardOutput()).contains("got")) << out.toStdString();
    EXPECT_FALSE(TestSignal::Send(running, SIGUSR1));
    EXPECT_EQ(groupSignals.load(), 0);
}

}  // namespace
