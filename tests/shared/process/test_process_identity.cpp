// Who holds a process id: the stat and status fields read (a command name
// with blanks and brackets, short and broken lines), the start time that an
// exec keeps, and the signal that reaches an id only while it holds the
// process recorded (a live process recorded with another start time, an
// ended one).
#include "support/Wait.h"
#include "support/TestSignal.h"

#include "shared/process/ProcessIdentity.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <csignal>

namespace {

// A stat line whose name is name, with parent 7 and start time 4242 in
// their places (fields 4 and 22).
QByteArray statLine(const QByteArray& name)
{
    QByteArray line = "123 (" + name + ") S 7";
    for (int field = 5; field <= 21; ++field)
        line += ' ' + QByteArray::number(field * 10);
    return line + " 4242 5000 6000\n";
}

TEST(ProcessIdentity, StatFieldsAfterTheLastBracket)
{
    struct Case {
        QByteArray stat;
        qint64 parent;
        quint64 start;
    } cases[] = {
        {statLine("zlconnector3"), 7, 4242},
        {statLine("a b"), 7, 4242},
        // A name that looks like the fields: "x) S 1 2 3 ... 99999 (".
        {statLine("x) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 99999 (y"), 7, 4242},
        {statLine(")))"), 7, 4242},
        {statLine(""), 7, 4242},
        // Cut before field 22; no bracket at all; no numbers.
        {"123 (sleep) S 7 1 1", 7, 0},
        {"123 sleep S 7 1 1", -1, 0},
        {"123 (sleep) S x" + QByteArray(" y").repeated(20), -1, 0},
        {"123 (sleep) S -7" + QByteArray(" -1").repeated(20), -1, 0},
        {"", -1, 0},
    };
    for (const Case& c : cases) {
        const ProcessStat s = ParseProcessStat(c.stat);
        EXPECT_EQ(s.parent, c.parent) << c.stat.constData();
        EXPECT_EQ(s.startTime, c.start) << c.stat.constData();
    }
    // This process's own line agrees with its parent.
    EXPECT_EQ(ReadProcessStat(::getpid()).parent, qint64(::getppid()));
    EXPECT_GT(ProcessStartTime(::getpid()), 0u);
    EXPECT_EQ(ProcessStartTime(0), 0u);
    EXPECT_EQ(ProcessStartTime(-1), 0u);
}

TEST(ProcessIdentity, AccountFromTheUidLine)
{
    struct Case {
        QByteArray status;
        bool ok;
        uid_t real, effective;
    } cases[] = {
        {"Name:\tzlsched\nUmask:\t0022\nUid:\t1000\t1001\t1000\t1000\nGid:\t5\t5\t5\t5\n", true, 1000, 1001},
        {"Uid:\t0\t0\t0\t0\n", true, 0, 0},
        {"Uid:\t65534 65534\n", true, 65534, 65534},
        // An escaped name never makes a line of its own; the first line counts.
        {"Name:\tUid:\\t0\nUid:\t7\t8\t7\t7\nUid:\t0\t0\n", true, 7, 8},
        {"Name:\tx\nGid:\t0\t0\n", false, 0, 0},
        {"Uid:\t12\n", false, 0, 0},
        {"Uid:\tx\ty\n", false, 0, 0},
        {"Uid:\t99999999999\t0\n", false, 0, 0},
    };
    for (const Case& c : cases) {
        ProcessAccount a;
        EXPECT_EQ(ParseProcessAccount(c.status, a), c.ok) << c.status.constData();
        if (c.ok) {
            EXPECT_EQ(a.real, c.real) << c.status.constData();
            EXPECT_EQ(a.effective, c.effective) << c.status.constData();
        }
    }
    ProcessAccount own;
    ASSERT_TRUE(ReadProcessAccount(::getpid(), own));
    EXPECT_EQ(own.real, ::getuid());
    EXPECT_EQ(own.effective, ::geteuid());
}

// The time recorded at a start is the process's own before its exec and
// stays the same after it: the copy of the starter and the program it
// becomes are one process to the signal.
TEST(ProcessIdentity, TheStartTimeOutlivesTheExec)
{
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read go; exec sleep 300")});
    ASSERT_TRUE(p.waitForStarted(5000));
    const qint64 pid = p.processId();
    const QString exe = QStringLiteral("/proc/%1/exe").arg(pid);
    ASSERT_TRUE(waitFor([&] { return !QFile::symLinkTarget(exe).isEmpty(); }));
    const QString before = QFile::symLinkTarget(exe);
    const quint64 started = ProcessStartTime(pid);
    ASSERT_GT(started, 0u);
    p.write("\n");
    EXPECT_TRUE(waitFor([&] { return QFile::symLinkTarget(exe).endsWith(QLatin1String("/sleep")); }));
    EXPECT_NE(QFile::symLinkTarget(exe), before);
    EXPECT_EQ(ProcessStartTime(pid), started);
    EXPECT_TRUE(SignalSameProcess(pid, started, SIGTERM));
    EXPECT_TRUE(p.waitForFinished(10000));
}

// The child says "TERM" for each SIGTERM and "MARK" for a later real-time
// signal: a standard signal sent before the mark is delivered before it, so
// the TERMs said before a MARK are all that were sent.
TEST(ProcessIdentity, OnlyTheRecordedProcessIsSignalled)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("import signal, sys, time\n"
                                                  "say = lambda w: (sys.stdout.write(w + '\\n'), sys.stdout.flush())\n"
                                                  "signal.signal(signal.SIGTERM, lambda *a: say('TERM'))\n"
                                                  "signal.signal(signal.SIGRTMIN + 1, lambda *a: say('MARK'))\n"
                                                  "say('ready')\n"
                                                  "while True: time.sleep(1)\n")});
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray out;
    auto said = [&](const char* word, int times) {
        return waitFor([&] { return (out += p.readAllStandardOutput()).count(word) >= times; });
    };
    ASSERT_TRUE(said("ready", 1));
    const qint64 pid = p.processId();
    const quint64 started = ProcessStartTime(pid);
    ASSERT_GT(started, 0u);
    // Another process recorded under this id: earlier or later than the one
    // that holds it, or with no time at all.
    for (const quint64 other : {started - 1, started + 1, quint64(0)})
        EXPECT_FALSE(SignalSameProcess(pid, other, SIGTERM)) << other;
    EXPECT_FALSE(SignalSameProcess(0, started, SIGTERM));
    ASSERT_TRUE(TestSignal::Send(p, SIGRTMIN + 1));
    ASSERT_TRUE(said("MARK", 1));
    EXPECT_EQ(out.count("TERM"), 0);
    EXPECT_TRUE(SignalSameProcess(pid, started, SIGTERM));
    ASSERT_TRUE(said("TERM", 1));

    // Gone: nothing to signal, whatever was recorded.
    p.kill();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_FALSE(SignalSameProcess(pid, started, SIGTERM));
}

}  // namespace
