// The running flags and the service states: real processes started from a
// program folder (names taken from argv[0], a link counting under its own
// name, a copy elsewhere not at all), and unit states through a systemctl
// stand-in that answers "show" from a table.
#include "support/FakeProcessSource.h"
#include "support/FixtureModes.h"
#include "support/OtherAccount.h"
#include "support/ZlTest.h"

#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/ProcessIdentity.h"
#include "shared/process/ProcessList.h"
#include "shared/process/ServiceHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// Each test lays out a program folder or a table of unit states, sets Prog_Dir and Run_Type in
// ctx(), then calls GetProcesses or get_service_status and checks what comes back. Run_Type picks
// the road: the exact "NTService" asks systemctl about units, the other values used here look at
// running processes. The fixture owns the children it starts and puts back the systemctl program
// and process source, which outlive a single test.
class ProcessListTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        // Read before it is replaced, because TearDown hands this value back for the tests that
        // follow.
        oldSystemctl_ = ServiceHost::SystemctlProgram();
        ServiceHost::SetSystemctlProgram(binDir() + QStringLiteral("/../peers-bin/svcstate/systemctl"));
    }
    void TearDown() override
    {
        // Waiting after the kill makes sure that no sleeping child is left to be counted by a
        // later test, and that no QProcess is destroyed while its child still runs.
        for (auto& p : running_) {
            p->kill();
            p->waitForFinished(3000);
        }
        running_.clear();
        // FakeSourceFeedsTheFlags registers a local of its test body, which is gone by the time
        // TearDown runs, so the pointer must be dropped here.
        SetProcessSource(nullptr);
        ServiceHost::SetSystemctlProgram(oldSystemctl_);
        ZlTest::TearDown();
    }
    // A copy of sleep under the given name in folder.
    static QString install(const QString& folder, const QString& name)
    {
        FixtureModes::Folder(folder);
        const QString target = folder + QLatin1Char('/') + name;
        // QFile::copy does not overwrite, so a name can be installed only once in a folder.
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), target));
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
        return target;
    }
    // Started for the given home: "" leaves ZEPHLINK_HOME out, a null
    // string keeps the test's own.
    void start(const QString& program, const QString& zlHome = QString(), const QString& workingFolder = QString())
    {
        auto p = std::make_unique<QProcess>();
        // A null string is also empty, so isNull has to be asked first: QString() inherits the
        // environment untouched, while QStringLiteral("") is not null and goes on to the removal.
        if (!zlHome.isNull()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // systemEnvironment carries the test's own home, which would otherwise reach a child
            // meant to have none.
            env.remove(QStringLiteral("ZEPHLINK_HOME"));
            if (!zlHome.isEmpty())
                env.insert(QStringLiteral("ZEPHLINK_HOME"), zlHome);
            p->setProcessEnvironment(env);
        }
        if (!workingFolder.isEmpty())
            p->setWorkingDirectory(workingFolder);
        p->start(program, {QStringLiteral("60")});
        // A failed assertion leaves only this helper, not the calling test; the child joins
        // running_ only once it has started.
        ASSERT_TRUE(p->waitForStarted(5000)) << program.toStdString();
        running_.push_back(std::move(p));
    }
    // One line for each unit: its name, its LoadState and its ActiveState. A unit without a line
    // is one systemctl does not know.
    void states(const QByteArray& table) { writeFile(path(QStringLiteral("systemctl.states")), table); }

private:
    // Held by pointer because a QProcess can be neither copied nor moved when the vector grows.
    std::vector<std::unique_ptr<QProcess>> running_;
    QString oldSystemctl_;
};

TEST_F(ProcessListTest, ProgramNamesTable)
{
    // The folder goes, the rest is lowered and only the last extension is cut: "zlsched.exe.bak"
    // becomes "zlsched.exe", which is no module's name. The dot that opens ".zlsched" starts no
    // extension.
    struct Row {
        const char* path;
        const char* name;
    } rows[] = {
        {"/opt/zl/ZLSCHED", "zlsched"},
        {"ZLSCHED.EXE", "zlsched"},
        {"/opt/zl/zlsched-old", "zlsched-old"},
        {"/opt/zl/zlsched.exe.bak", "zlsched.exe"},
        {"zlgweb", "zlgweb"},
        {"./zlconnector12", "zlconnector12"},
        {"/opt/zl/.zlsched", ".zlsched"},
        {"", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ProgramNameOf(QString::fromLatin1(r.path)), QString::fromLatin1(r.name)) << r.path;

    RunningFlags f;
    // The addresses are compared, so the name must lead to this very field and not merely to one
    // with the same value.
    EXPECT_EQ(f.FlagOf(QStringLiteral("zlconnector16")), &f.Connector[16]);
    EXPECT_EQ(f.FlagOf(QStringLiteral("zephlink")), &f.Service);
    // 0 and 17 lie just outside the range 1 to 16, and "01" would be a second spelling of
    // connector 1.
    for (const char* none : {"zlconnector0", "zlconnector17", "zlconnector01", "zlconnector", "zlsched-old", "sleep"})
        EXPECT_EQ(f.FlagOf(QString::fromLatin1(none)), nullptr) << none;
    // Eight single flags and sixteen connectors: 8 + 16 = 24.
    EXPECT_EQ(SupervisedProgramNames().size(), 24);
}

TEST_F(ProcessListTest, RealProcessesInTheProgramFolder)
{
    const QString prog = path(QStringLiteral("prog"));
    ctx().Prog_Dir = prog + QLatin1Char('/');
    ctx().Run_Type = QStringLiteral("Application");
    start(install(prog, QStringLiteral("ZLSCHED")));
    start(install(prog, QStringLiteral("zlsched-old")));
    start(install(prog, QStringLiteral("zlsched.exe.bak")));
    start(install(prog, QStringLiteral("zlgweb")));
    const QString connector = install(prog, QStringLiteral("zlconnector"));
    // The link's target is relative, so it resolves beside the link. The executable behind the
    // process is plain "zlconnector"; the number 3 stands only in the argv[0] it is started with.
    ASSERT_EQ(::symlink("zlconnector", QFile::encodeName(prog + QStringLiteral("/zlconnector3")).constData()), 0);
    start(prog + QStringLiteral("/zlconnector3"));
    // A copy outside the program folder is another installation.
    start(install(path(QStringLiteral("elsewhere")), QStringLiteral("zlgtap")));
    start(install(path(QStringLiteral("elsewhere")), QStringLiteral("zlconnector5")));

    RunningFlags f;
    f.MailServer = true;  // cleared first
    GetProcesses(f);
    EXPECT_TRUE(f.Scheduler);
    EXPECT_TRUE(f.ZovEra);
    EXPECT_TRUE(f.Connector[3]);
    EXPECT_FALSE(f.VedEzo);
    EXPECT_FALSE(f.Connector[5]);
    EXPECT_FALSE(f.MailServer);
    // The sum also catches a flag set by mistake that no line above looks at. Expected are
    // zlsched, zlgweb and zlconnector3, so 3.
    int count = f.Service + f.Scheduler + f.RizEdavi + f.RovErid + f.DazAzuzaz + f.VedEzo + f.ZovEra + f.MailServer;
    for (int n = 1; n <= 16; ++n)
        count += f.Connector[n];
    EXPECT_EQ(count, 3);

    // Outside "NTService" the units are never asked.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("systemctl.calls"))));
}

TEST_F(ProcessListTest, OnlyProcessesOfTheSameHomeCount)
{
    const QString prog = path(QStringLiteral("prog"));
    ctx().Prog_Dir = prog + QLatin1Char('/');
    ctx().Run_Type = QStringLiteral("Application");
    // Home is split so that a child can be given its last part alone and started in the parent:
    // with a home of /t/h, ZEPHLINK_HOME is "h" and the working folder /t. The reader must resolve
    // it against the child's folder, not its own.
    const QString parent = QFileInfo(home()).absolutePath();
    const QString leaf = QFileInfo(home()).fileName();
    start(install(prog, QStringLiteral("zlsched")));                                       // this home
    start(install(prog, QStringLiteral("zlgtap")), home() + QStringLiteral("/./"));        // the same, spelt otherwise
    start(install(prog, QStringLiteral("zlconnector2")), leaf, parent);                    // the same, relative
    start(install(prog, QStringLiteral("zlgweb")), path(QStringLiteral("other")));         // another home
    start(install(prog, QStringLiteral("zlconnector4")), QStringLiteral(""));              // the default home

    RunningFlags f;
    GetProcesses(f);
    EXPECT_TRUE(f.Scheduler);
    EXPECT_TRUE(f.VedEzo);
    EXPECT_TRUE(f.Connector[2]);
    EXPECT_FALSE(f.ZovEra);
    EXPECT_FALSE(f.Connector[4]);

    // A program without ZEPHLINK_HOME serves the default home, and only the
    // processes of that home are its own.
    qunsetenv("ZEPHLINK_HOME");
    // The same five children are still running; only the reader's home has changed, so the result
    // turns round. The variable is put back before the checks.
    GetProcesses(f);
    qputenv("ZEPHLINK_HOME", home().toUtf8());
    EXPECT_TRUE(f.Connector[4]);
    EXPECT_FALSE(f.Scheduler || f.VedEzo || f.Connector[2] || f.ZovEra);
}

// Any local account may start a program of the folder under a module's name
// with this home in its environment; only the family's own account is the
// family. A reader that runs as another account names the family's. Each
// process counted carries the start time its signals are checked by.
TEST_F(ProcessListTest, OnlyTheFamilysAccountCounts)
{
    if (!OtherAccountProcess::Possible())
        GTEST_SKIP() << "another account's process needs root and setpriv";
    const QString prog = path(QStringLiteral("prog"));
    ctx().Prog_Dir = prog + QLatin1Char('/');
    ctx().Run_Type = QStringLiteral("Application");
    start(install(prog, QStringLiteral("zlconnector2")));
    const QString monitor = install(prog, QStringLiteral("zlmonitor"));
    OtherAccountProcess connector, scheduler;
    ASSERT_TRUE(connector.Start(monitor, QStringLiteral("zlconnector2"), home(), true));
    ASSERT_TRUE(scheduler.Start(monitor, QStringLiteral("zlsched"), home(), false));

    // Every call takes a fresh list and checks the start time of each entry in it, not only of
    // those with the name asked for.
    auto pidsOf = [](const QString& name) {
        QList<qint64> pids;
        for (const ProcessEntry& e : SystemProcessSource().ProcessEntries()) {
            EXPECT_EQ(e.startTime, ProcessStartTime(e.pid)) << e.name.toStdString();
            if (e.name == name)
                pids << e.pid;
        }
        return pids;
    };
    const QList<qint64> connectors = pidsOf(QStringLiteral("zlconnector2"));
    // Two processes run under this name, one for each account, so a single entry shows that the
    // other was left out; the pid then tells which one it is.
    ASSERT_EQ(connectors.size(), 1);
    EXPECT_NE(connectors[0], connector.pid());
    EXPECT_TRUE(pidsOf(QStringLiteral("zlsched")).isEmpty());
    RunningFlags f;
    GetProcesses(f);
    EXPECT_TRUE(f.Connector[2]);
    EXPECT_FALSE(f.Scheduler);

    {
        // Within this block the family is the other account, so the same two names now give its
        // processes and the reader's own zlconnector2 drops out. Leaving the block restores the
        // account, as the two checks after it confirm.
        const FamilyAccountScope family(::getpwnam("nobody")->pw_uid);
        EXPECT_EQ(pidsOf(QStringLiteral("zlconnector2")), QList<qint64>{connector.pid()});
        EXPECT_EQ(pidsOf(QStringLiteral("zlsched")), QList<qint64>{scheduler.pid()});
    }
    EXPECT_EQ(FamilyAccount(), ::geteuid());
    EXPECT_EQ(pidsOf(QStringLiteral("zlconnector2")), connectors);
}

TEST_F(ProcessListTest, ServiceStatesTable)
{
    states("zlsched.service loaded active\n"
           "zlgascii.service loaded activating\n"
           "zlgmail.service loaded deactivating\n"
           "zlgtap.service loaded reloading\n"
           "zlgweb.service loaded failed\n"
           "zlconnector3.service loaded inactive\n"
           "zephlink.service loaded active\n");
    struct Row {
        const char* name;
        qint32 state;
    } rows[] = {
        {"ZLSched", 4}, {"zlgascii", 2}, {"zlgmail", 3}, {"zlgtap", 4},
        {"zlgweb", 1},  {"zlconnector3", 1}, {"zlconnector4", 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(get_service_status(QString::fromLatin1(r.name)), r.state) << r.name;
    EXPECT_TRUE(readFile(path(QStringLiteral("systemctl.calls")))
                    .startsWith("show -p LoadState,ActiveState zlsched.service\n"));

    // "NTService": one query for every unit; a plain process does not count.
    const QString prog = path(QStringLiteral("prog"));
    ctx().Prog_Dir = prog + QLatin1Char('/');
    start(install(prog, QStringLiteral("zlconnector7")));
    // The calls of the rows above are removed, so that what is counted below comes from one
    // GetProcesses alone.
    QFile::remove(path(QStringLiteral("systemctl.calls")));
    ctx().Run_Type = QStringLiteral("NTService");
    RunningFlags f;
    GetProcesses(f);
    // States 2, 3 and 4 all count as running: a unit on its way up or down still sets its flag,
    // while 1 and 0 do not.
    EXPECT_TRUE(f.Scheduler && f.RizEdavi && f.RovErid && f.VedEzo && f.Service);
    EXPECT_FALSE(f.ZovEra || f.Connector[3] || f.Connector[7] || f.MailServer || f.DazAzuzaz);
    const QList<QByteArray> calls = readFile(path(QStringLiteral("systemctl.calls"))).split('\n');
    ASSERT_GE(calls.size(), 1);
    EXPECT_EQ(calls[0].count(".service"), 24);
    EXPECT_EQ(calls.size(), 2);  // one line and the final newline

    // Only the exact spelling selects the units.
    ctx().Run_Type = QStringLiteral("ntservice");
    // The process road is taken again: zlconnector7 counts as a running child, and the scheduler
    // does not, although its unit is still active in the table.
    GetProcesses(f);
    EXPECT_TRUE(f.Connector[7]);
    EXPECT_FALSE(f.Scheduler);
}

TEST_F(ProcessListTest, NoWorkingSystemctl)
{
    ctx().Run_Type = QStringLiteral("NTService");
    states("zlsched.service loaded active\n");
    writeFile(path(QStringLiteral("systemctl.broken")), "");
    // No answer is -1, kept apart from 0 for a unit that is not loaded. The table still says
    // active, so the flag below stays false because of the failure.
    EXPECT_EQ(get_service_status(QStringLiteral("zlsched")), -1);
    RunningFlags f;
    GetProcesses(f);
    EXPECT_FALSE(f.Scheduler);

    ServiceHost::SetSystemctlProgram(path(QStringLiteral("no-such-systemctl")));
    EXPECT_EQ(get_service_status(QStringLiteral("zlsched")), -1);
}

TEST_F(ProcessListTest, RefusedSystemctlIsLogged)
{
    ctx().Run_Type = QStringLiteral("NTService");
    ctx().ModuleName = QStringLiteral("ZLAdmin");
    ctx().log_to_disk = true;
    ctx().Log_Dir = path(QStringLiteral("Logs/"));
    FixtureModes::Folder(path(QStringLiteral("Logs")));
    mdlZLErrorLogging::InitLogQueues();
    const QString fake = path(QStringLiteral("systemctl"));
    // Were it run, this script would answer loaded and active, which is 4; the -1 below therefore
    // shows that its answer was never taken.
    writeFile(fake, "#!/bin/sh\necho 'LoadState=loaded'\necho 'ActiveState=active'\n");
    // The group's write bit is what gets the program refused. It is set explicitly because the
    // umask may strip it from a newly written file.
    QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::WriteGroup);
    ServiceHost::SetSystemctlProgram(fake);
    EXPECT_EQ(get_service_status(QStringLiteral("zlsched")), -1);
    // Log lines wait in a queue, so the file is read only after they have been written out.
    mdlZLErrorLogging::FlushLogQueues();
    const QString logged = QString::fromUtf8(readFile(path(QStringLiteral("Logs/ZLAdmin.log"))));
    EXPECT_EQ(logged.count(QStringLiteral(" - not used: ") + fake), 1) << logged.toStdString();
}

TEST_F(ProcessListTest, FakeSourceFeedsTheFlags)
{
    FakeProcessSource fake;
    SetProcessSource(&fake);
    fake.names = {QStringLiteral("zlmailserver"), QStringLiteral("zlconnector16"), QStringLiteral("zlother")};
    RunningFlags f;
    GetProcesses(f);
    EXPECT_TRUE(f.MailServer && f.Connector[16]);
    EXPECT_FALSE(f.Scheduler);
    // State 3 is a unit being stopped, which still sets its flag.
    fake.states[QStringLiteral("zlgserial")] = 3;
    ctx().Run_Type = QStringLiteral("NTService");
    GetProcesses(f);
    EXPECT_TRUE(f.DazAzuzaz);
    EXPECT_FALSE(f.MailServer);
    // One call each over two GetProcesses: the first asked only for processes and the second only
    // for services, so neither run mixes the two roads.
    EXPECT_EQ(fake.processCalls, 1);
    EXPECT_EQ(fake.serviceCalls, 1);
}

}  // namespace
