// Service mode with the real commands: the fake systemctl records what it is
// asked, and a counted module that ignores its stop dies with its child by
// SIGKILL. The waits pass in virtual time; the scan answers from a table.
#include "support/Wait.h"
#include "support/ZlTest.h"

#include "shared/process/ProcessList.h"
#include "shared/process/ServiceHost.h"
#include "shared/registry/mdlZLRegistry.h"
#include "utilities/zlrestart/mdlRestart.h"

#include <QFile>
#include <QProcess>

#include <csignal>
#include <sys/wait.h>

namespace {

class TableSource : public ProcessSource {
public:
    QList<ProcessEntry> entries;
    QStringList ProcessNames() override { return {}; }
    QList<ProcessEntry> ProcessEntries() override { return entries; }
    QList<qint32> ServiceStates(const QStringList& n) override { return QList<qint32>(n.size(), -1); }
};

bool alive(qint64 pid) { return ::kill(pid_t(pid), 0) == 0; }

TEST_F(ZlTest, ServiceModeStopsKillsTheTreeAndStartsTheService)
{
    using namespace mdlZLRegistry;
    CreateKey(ProductKey, HKEY_LOCAL_MACHINE);
    CreateKey(ServicesKey, HKEY_LOCAL_MACHINE);
    SetValue(ServicesKey, QStringLiteral("Run_Type"), VbValue(QStringLiteral("NTService")), REG_SZ);
    ServiceHost::SetSystemctlProgram(binDir() + QStringLiteral("/../peers-bin/svcstate/systemctl"));

    // A module that survives its stop: a shell with a child of its own.
    QProcess module;
    module.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 300 & echo $!; wait")});
    ASSERT_TRUE(module.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return module.canReadLine(); }));
    const qint64 child = module.readLine().trimmed().toLongLong();
    ASSERT_GT(child, 0);

    TableSource source;
    source.entries = {{module.processId(), QStringLiteral("zlconnector4")}, {999999, QStringLiteral("zlgtap")}};
    SetProcessSource(&source);
    mdlRestart::SetSleepHook([](int) {});
    mdlRestart::RunSequence([] { return false; });
    mdlRestart::SetSleepHook(nullptr);
    SetProcessSource(nullptr);

    const QString calls = path(QStringLiteral("systemctl.calls"));
    const QStringList expected{QStringLiteral("stop zlgtap"), QStringLiteral("stop zlconnector4"),
                               QStringLiteral("start zephlink")};
    // Each command ran detached: wait for all of them, in any order of arrival.
    ASSERT_TRUE(waitFor([&] { return QString::fromUtf8(readFile(calls)).split('\n', Qt::SkipEmptyParts).size() >= 3; }));
    QStringList got = QString::fromUtf8(readFile(calls)).split('\n', Qt::SkipEmptyParts);
    std::sort(got.begin(), got.end());
    QStringList want = expected;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);

    // The sequence's own event turns may have taken the end already.
    ASSERT_TRUE(module.state() == QProcess::NotRunning || module.waitForFinished(15000));
    EXPECT_EQ(module.exitStatus(), QProcess::CrashExit);
    // The child was reparented when its shell died; it must be gone as well.
    EXPECT_TRUE(waitFor([&] { return !alive(child); })) << child;
}

TEST(ProcessTree, ParentFirstThenDescendantsNeverItself)
{
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 300 & echo $!; wait")});
    ASSERT_TRUE(sh.waitForStarted(5000));
    ASSERT_TRUE(sh.waitForReadyRead(10000));
    const qint64 child = sh.readLine().trimmed().toLongLong();
    EXPECT_EQ(mdlRestart::ProcessTree(sh.processId()), (QList<qint64>{sh.processId(), child}));
    EXPECT_FALSE(mdlRestart::ProcessTree(::getpid()).contains(::getpid()));
    ::kill(pid_t(child), SIGKILL);
    sh.kill();
    sh.waitForFinished(5000);
}

}  // namespace
