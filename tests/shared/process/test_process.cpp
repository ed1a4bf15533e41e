#include "support/ZlTest.h"

#include "shared/process/ProcessContext.h"
#include "shared/forms/WindowMessages.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

using namespace mdlZLCommon;

class ProcessTest : public ZlTest {
protected:
    static QString peersBin() { return binDir() + "/../peers-bin/"; }
};

TEST_F(ProcessTest, ShellAndWaitRunsWithoutAShellAndWaitsForTheEnd)
{
    QElapsedTimer t;
    t.start();
    // The argument reaches the program as one word; nothing in it is run.
    const qint64 pid = ShellAndWait("/usr/bin/touch", {path("made; $(touch x) \"q\"")});
    EXPECT_GT(pid, 0);
    EXPECT_GE(t.elapsed(), 450);  // at least one half-second look
    EXPECT_TRUE(QFileInfo::exists(path("made; $(touch x) \"q\"")));
    EXPECT_GT(ShellAndWait("/bin/echo", {"; touch " + path("pwned")}), 0);
    EXPECT_FALSE(QFileInfo::exists(path("pwned")));

    t.restart();
    EXPECT_GT(ShellAndWait("/bin/sleep", {"1.2"}), 0);
    EXPECT_GE(t.elapsed(), 1200);

    t.restart();
    EXPECT_EQ(ShellAndWait(path("no-such-program"), {}), 0);
    EXPECT_GE(t.elapsed(), 450);

    // A program that hangs is ended at the time limit.
    t.restart();
    EXPECT_GT(ShellAndWait("/bin/sleep", {"30"}, 0, 1.0), 0);
    EXPECT_LT(t.elapsed(), 10000);
}

TEST_F(ProcessTest, KeepLocalZoneNamesTheZoneFileOnlyWhenTzIsAbsent)
{
    const QByteArray saved = qgetenv("TZ");
    const bool wasSet = qEnvironmentVariableIsSet("TZ");
    struct Case {
        const char* given;  // nullptr: unset
        const char* after;
    };
    // An empty TZ is UTC to the C library and stays as it is.
    for (const Case& c : {Case{nullptr, ":/etc/localtime"}, Case{"", ""}, Case{"Europe/Berlin", "Europe/Berlin"}}) {
        if (c.given)
            qputenv("TZ", c.given);
        else
            qunsetenv("TZ");
        KeepLocalZone();
        EXPECT_TRUE(qEnvironmentVariableIsSet("TZ")) << (c.given ? c.given : "unset");
        EXPECT_EQ(qgetenv("TZ"), QByteArray(c.after));
    }
    if (wasSet)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
}

TEST_F(ProcessTest, SequenceWrapsAndUniqueNamesDiffer)
{
    EXPECT_EQ(NextSequence(), 1);
    SetSequenceForTest(1999999999);
    EXPECT_EQ(NextSequence(), 2000000000);
    EXPECT_EQ(NextSequence(), 1);

    ctx().ModuleName = "ZLConnector3";
    SetSequenceForTest(16);
    const QString a = UniqueName();
    const QString b = UniqueName();
    const QRegularExpression form("^ZLConnector3(\\d{14})(\\d+)$");
    const auto ma = form.match(a), mb = form.match(b);
    ASSERT_TRUE(ma.hasMatch()) << a.toStdString();
    ASSERT_TRUE(mb.hasMatch()) << b.toStdString();
    EXPECT_EQ(ma.captured(2), "17");
    EXPECT_EQ(mb.captured(2), "18");
    // The corrected clock: one day ahead shows in the date digits.
    ctx().ServerTimeOffset = 1.0;
    const QString c = UniqueName();
    EXPECT_EQ(c.mid(12, 8), QDate::currentDate().addDays(1).toString("yyyyMMdd"));
}

TEST_F(ProcessTest, WindowMessagesInThisProgram)
{
    QList<QByteArray> got;
    WindowEndpoint w("Main/Window", [&](quint32 m, quint32 wp, const QByteArray& d) {
        got << QByteArray::number(m) + " " + QByteArray::number(wp) + " " + d;
        return 7u;
    });
    ASSERT_TRUE(w.listen());
    EXPECT_TRUE(QFileInfo::exists(home() + "/run/Main%2FWindow"));
    EXPECT_TRUE(WindowMessages::FindWindow("Main/Window"));
    EXPECT_EQ(WindowMessages::SendMessage("Main/Window", 74, 3, "hand-over"), 7u);
    EXPECT_EQ(got, QList<QByteArray>{"74 3 hand-over"});
    EXPECT_FALSE(WindowMessages::SendMessage("Nobody", 16).has_value());
    WindowEndpoint twin("Main/Window", nullptr);
    EXPECT_FALSE(twin.listen());  // the caption is taken
}

// The watcher program ends on WM_CLOSE; the sender returns once it was handled.
TEST_F(ProcessTest, CloseDbMonitorClosesTheWatcher)
{
    QProcess watcher;
    watcher.setProcessEnvironment(environment());
    watcher.start(peersBin() + "zlwmserver", {"--caption", "ZL DB Monitor", "--answer", "5"});
    ASSERT_TRUE(watcher.waitForReadyRead(10000));
    ASSERT_EQ(watcher.readLine(), "ready\n");
    auto r = run("zldiag", {"wm", "--caption", "ZL DB Monitor", "--message", "1234", "--data", "x y"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "answer 5\n");
    CloseDbMonitor();
    EXPECT_TRUE(watcher.waitForFinished(5000));
    EXPECT_EQ(readFile(path("wm.log")), "1234 0 x y\n16 0 \n");
    // No watcher: nothing happens, nothing fails.
    QElapsedTimer t;
    t.start();
    CloseDbMonitor();
    EXPECT_LT(t.elapsed(), 3000);
    r = run("zldiag", {"wm", "--caption", "ZL DB Monitor", "--message", "16"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "no window\n");
}

// A window that never answers holds the sender at most five seconds.
TEST_F(ProcessTest, SendMessageGivesUpAfterFiveSeconds)
{
    WindowEndpoint slow("Slow", [](quint32, quint32, const QByteArray&) { return 0u; });
    ASSERT_TRUE(slow.listen());
    // Another process sends; this one is busy and serves nothing meanwhile.
    QProcess sender;
    sender.setProcessEnvironment(environment());
    sender.start(binDir() + "/zldiag", {"wm", "--caption", "Slow", "--message", "16"});
    ASSERT_TRUE(sender.waitForStarted());
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(sender.waitForFinished(15000));
    EXPECT_GE(t.elapsed(), 4500);
    EXPECT_EQ(sender.readAllStandardOutput(), "no window\n");
}
