// Service mode with the real commands: the fake systemctl records what it is
// asked, and a counted module that ignores its stop dies with its child by
// SIGKILL. The waits pass in virtual time; the scan answers from a table.
#include "support/FixtureModes.h"
#include "support/TestSignal.h"
#include "support/OtherAccount.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include "shared/process/ProcessIdentity.h"
#include "shared/process/ProcessList.h"
#include "shared/process/ServiceHost.h"
#include "shared/process/ProcessContext.h"
#include "shared/registry/mdlZLRegistry.h"
#include "utilities/zlrestart/mdlRestart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>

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
    source.entries = {{module.processId(), QStringLiteral("zlconnector4"), ProcessStartTime(module.processId())},
                      {999999, QStringLiteral("zlgtap")}};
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

// The kill comes seconds after the scan: an id whose process ended since is
// left to whatever holds it now, with its children, while a module scanned
// with its own start time dies with its child.
TEST_F(ZlTest, TheKillSparesAnIdThatPassedOn)
{
    QProcess passedOn, module;
    for (QProcess* p : {&passedOn, &module}) {
        p->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 300 & echo $!; wait")});
        ASSERT_TRUE(p->waitForStarted(5000));
        ASSERT_TRUE(waitFor([&] { return p->canReadLine(); }));
    }
    // Each child's sleep, known by its start time while its shell holds it:
    // the sequence kills one of them, and its id may pass on before the end.
    const TestSignal::Process passedOnSleep = TestSignal::Now(passedOn.readLine().trimmed().toLongLong());
    const TestSignal::Process moduleSleep = TestSignal::Now(module.readLine().trimmed().toLongLong());
    const qint64 passedOnChild = passedOnSleep.pid;
    const qint64 moduleChild = moduleSleep.pid;
    const auto endAll = qScopeGuard([&] {
        TestSignal::SendEach({passedOnSleep, moduleSleep}, SIGKILL);
        for (QProcess* p : {&passedOn, &module}) {
            p->kill();
            p->waitForFinished(5000);
        }
    });
    // The new start finds no service program there.
    using namespace mdlZLRegistry;
    CreateKey(ProductKey, HKEY_LOCAL_MACHINE);
    SetValue(ProductKey, QStringLiteral("Prog_Dir"), VbValue(path(QStringLiteral("prog/"))), REG_SZ);
    TableSource source;
    source.entries = {{passedOn.processId(), QStringLiteral("zlconnector4"), ProcessStartTime(passedOn.processId()) - 1},
                      {module.processId(), QStringLiteral("zlconnector5"), ProcessStartTime(module.processId())}};
    SetProcessSource(&source);
    mdlRestart::SetSleepHook([](int) {});
    mdlRestart::RunSequence([] { return false; });
    mdlRestart::SetSleepHook(nullptr);
    SetProcessSource(nullptr);

    ASSERT_TRUE(module.state() == QProcess::NotRunning || module.waitForFinished(15000));
    EXPECT_EQ(module.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(waitFor([&] { return !alive(moduleChild); })) << moduleChild;
    EXPECT_EQ(passedOn.state(), QProcess::Running);
    EXPECT_TRUE(alive(passedOnChild));
}

// The scan counts the family's account alone: nobody's process under a
// module's name, for this home, lives on, while the module beside it dies.
TEST_F(ZlTest, TheKillSparesAnotherAccountsStandIn)
{
    if (!OtherAccountProcess::Possible())
        GTEST_SKIP() << "another account's process needs root and setpriv";
    const QString prog = path(QStringLiteral("prog/"));
    FixtureModes::Folder(prog);
    for (const char* name : {"zlconnector3", "zlmonitor"})
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), prog + QLatin1String(name)));
    using namespace mdlZLRegistry;
    CreateKey(ProductKey, HKEY_LOCAL_MACHINE);
    SetValue(ProductKey, QStringLiteral("Prog_Dir"), VbValue(prog), REG_SZ);
    ctx().Prog_Dir = prog;
    QProcess module;
    module.start(prog + QStringLiteral("zlconnector3"), {QStringLiteral("300")});
    ASSERT_TRUE(module.waitForStarted(5000));
    OtherAccountProcess standIn;
    ASSERT_TRUE(standIn.Start(prog + QStringLiteral("zlmonitor"), QStringLiteral("zlconnector2"), home(), false));
    ASSERT_TRUE(waitFor([&] {
        return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(module.processId())).endsWith(QLatin1String("/zlconnector3"));
    }));

    mdlRestart::SetSleepHook([](int) {});
    mdlRestart::RunSequence([] { return false; });
    mdlRestart::SetSleepHook(nullptr);

    ASSERT_TRUE(module.state() == QProcess::NotRunning || module.waitForFinished(15000));
    EXPECT_EQ(module.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(standIn.Alive());
}

TEST(ProcessTree, ParentFirstThenDescendantsNeverItself)
{
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 300 & echo $!; wait")});
    ASSERT_TRUE(sh.waitForStarted(5000));
    ASSERT_TRUE(sh.waitForReadyRead(10000));
    const TestSignal::Process sleep = TestSignal::Now(sh.readLine().trimmed().toLongLong());
    const qint64 child = sleep.pid;
    auto tree = [](qint64 pid) {
        QList<qint64> pids;
        for (const ProcessEntry& e : mdlRestart::ProcessTree({pid, QString(), ProcessStartTime(pid)})) {
            EXPECT_EQ(e.startTime, ProcessStartTime(e.pid)) << e.pid;
            pids << e.pid;
        }
        return pids;
    };
    EXPECT_EQ(tree(sh.processId()), (QList<qint64>{sh.processId(), child}));
    EXPECT_FALSE(tree(::getpid()).contains(::getpid()));
    TestSignal::Send(sleep, SIGKILL);
    sh.kill();
    sh.waitForFinished(5000);
}

}  // namespace
