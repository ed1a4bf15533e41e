// The supervisor against the machine's real process list, on both engines:
// another account's process under a module's name with this home in its
// environment is no module (the watch starts the real one again on its next
// pass, the stop neither waits for it nor signals it), and an id recorded at
// a start is signalled only while it still holds the program started there.
#include "ServiceFixture.h"

#include "support/ProgramFaults.h"
#include "support/OtherAccount.h"
#include "support/TestSignal.h"
#include "support/TrustedFolder.h"
#include "support/Wait.h"

#include "shared/process/ProcessIdentity.h"

#include <QProcess>
#include <QScopeGuard>

#include <csignal>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process list of the machine; the unit states stay the fixture's.
class MachineList : public FakeProcesses {
public:
    QStringList ProcessNames() override { return SystemProcessSource().ProcessNames(); }
    QList<ProcessEntry> ProcessEntries() override { return SystemProcessSource().ProcessEntries(); }
};

// Not ended, and no zombie waiting for its parent.
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = stat.readAll();
    const qsizetype close = s.lastIndexOf(')');
    return close >= 0 && s.mid(close + 2, 1) != "Z";
}

class ProcessIds : public ServiceDb {
protected:
    void SetUp() override
    {
        ServiceDb::SetUp();
        if (HasFatalFailure())
            return;
        exec(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = TRUE, \"zephlink_pause\" = FALSE"));
        SetProcessSource(&machine);
    }
    // A copy of sleep in the program folder.
    QString install(const QString& name)
    {
        const QString target = ctx().Prog_Dir + name;
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), target));
        return target;
    }
    // Runs program (for this home, as this account) until the test ends.
    QProcess& start(const QString& program)
    {
        own.push_back(std::make_unique<QProcess>());
        QProcess& p = *own.back();
        p.start(program, {QStringLiteral("300")});
        EXPECT_TRUE(p.waitForStarted(5000));
        const QString exe = QStringLiteral("/proc/%1/exe").arg(p.processId());
        EXPECT_TRUE(waitFor([&] { return QFile::symLinkTarget(exe) == QFileInfo(program).canonicalFilePath(); }));
        return p;
    }
    void TearDown() override
    {
        for (auto& p : own) {
            p->kill();
            p->waitForFinished(5000);
        }
        ServiceDb::TearDown();
    }

    MachineList machine;
    std::vector<std::unique_ptr<QProcess>> own;
};

TEST_P(ProcessIds, AnotherAccountsStandInIsNoModule)
{
    if (!OtherAccountProcess::Possible())
        GTEST_SKIP() << "another account's process needs root and setpriv";
    setSwitch(QStringLiteral("Connector2_Run"), QStringLiteral("true"));
    setSwitch(QStringLiteral("Connector4_Run"), QStringLiteral("true"));
    exec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE, \"pause\" = FALSE"));
    QProcess& connector2 = start(install(QStringLiteral("zlconnector2")));
    // nobody runs the monitor's program as both connectors, for this home;
    // the one named connector 2 ignores SIGTERM.
    const QString monitor = install(QStringLiteral("zlmonitor"));
    OtherAccountProcess two, four;
    ASSERT_TRUE(two.Start(monitor, QStringLiteral("zlconnector2"), home(), true));
    ASSERT_TRUE(four.Start(monitor, QStringLiteral("zlconnector4"), home(), false));

    pass();
    EXPECT_EQ(started.count(QStringLiteral("zlconnector4")), 1);
    EXPECT_EQ(started.count(QStringLiteral("zlconnector2")), 0);
    EXPECT_TRUE(logLines().contains(QStringLiteral("Connector2 start detected")));
    EXPECT_FALSE(flag(QStringLiteral("SELECT \"state\" FROM \"dialers\" WHERE \"num\" = 4")));

    // The real connector 2 is killed: the very next pass asks for it.
    connector2.kill();
    ASSERT_TRUE(connector2.waitForFinished(5000));
    pass();
    EXPECT_EQ(started.count(QStringLiteral("zlconnector2")), 1);
    EXPECT_TRUE(logLines().contains(QStringLiteral("Connector2 stop detected")));
    EXPECT_FALSE(flag(QStringLiteral("SELECT \"state\" FROM \"dialers\" WHERE \"num\" = 2")));

    // The stop: none of the family runs, so neither wait holds it; nobody's
    // processes are not the stop's to signal.
    clock = 0;
    EXPECT_THROW(form->OrderlyStop(true), Ended);
    EXPECT_DOUBLE_EQ(clock, 0);
    EXPECT_TRUE(two.Alive());
    EXPECT_TRUE(four.Alive());
}

// The service's own start records the process that runs the program (its
// start time the program's, across the exec), and the stop ends it though
// its switch is off; a process of this home that took the id of a program
// started here once (here a zlsnpp, recorded as a connector with its
// earlier start time) is judged by its own name and left alone.
TEST_P(ProcessIds, TheStopSignalsItsStartsOnlyWhileTheyHoldTheirIds)
{
    setSwitch(QStringLiteral("Connector3_Run"), QStringLiteral("true"));
    const QString connector5 = install(QStringLiteral("zlconnector5"));
    form->StartRecorded(connector5, {QStringLiteral("300")});
    ASSERT_EQ(form->Started.size(), 1);
    const qint64 pid = form->Started.begin().key();
    // The start time as the service recorded it: the stop ends the process,
    // and its id may pass on before the test's own end.
    const TestSignal::Process started{pid, form->Started.begin()->startTime};
    const auto endIt = qScopeGuard([&] { TestSignal::Send(started, SIGKILL); });
    const QString exe = QStringLiteral("/proc/%1/exe").arg(pid);
    ASSERT_TRUE(waitFor([&] { return QFile::symLinkTarget(exe) == QFileInfo(connector5).canonicalFilePath(); }));
    EXPECT_EQ(form->Started.begin()->name, QStringLiteral("zlconnector5"));
    EXPECT_EQ(form->Started.begin()->startTime, ProcessStartTime(pid));

    QProcess& snpp = start(install(QStringLiteral("zlsnpp")));
    form->Started.insert(snpp.processId(), {QStringLiteral("zlconnector3"), ProcessStartTime(snpp.processId()) - 1});

    EXPECT_THROW(form->OrderlyStop(true), Ended);
    EXPECT_TRUE(waitFor([&] { return !running(pid); }));
    EXPECT_EQ(snpp.state(), QProcess::Running);
    EXPECT_TRUE(running(snpp.processId()));
}

// Every start the service makes from the program folder (a module's with
// its first lines, a module's install verb, the restart program, the
// start-up script the shell is given, the menu's ZL Admin) runs with its
// own rights: from a program folder its group may write, as a program its
// group may write or as another account's, nothing starts, and its line is
// logged once however often it is asked.
TEST_P(ProcessIds, NothingOthersMayChangeIsStarted)
{
    const QString prog = ctx().Prog_Dir;
    const QString marker = path(QStringLiteral("ran"));
    const QString owner = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    struct Start {
        const char* name;
        bool script;
        QStringList args;
        bool menu = false;  // the window's and tray's ZL Admin
    };
    const Start starts[] = {
        {"zlsched", false, {}},
        {"zlconnector3", false, {QStringLiteral("install"), owner}},
        {"zlrestart", false, {}},
        {"auxstart.sh", true, {}},
        {"zladmin", false, {}, true},
    };
    using Fault = ProgramFault;
    for (const Fault fault : {Fault::OpenFolder, Fault::OpenFile, Fault::ForeignFile}) {
        if (fault == Fault::ForeignFile && ::geteuid() != 0)
            continue;
        for (const Start& st : starts) {
            SCOPED_TRACE(std::string(st.name) + ", " + std::to_string(int(fault)));
            const QString file = prog + QLatin1String(st.name);
            QFile::remove(file);
            writeFile(file, "#!/bin/sh\necho \"$0\" >> " + QFile::encodeName(marker) + "\n");
            const QString line = PlantProgramFault(fault, prog, file, owner);
            ASSERT_FALSE(line.isEmpty());
            for (int asked = 0; asked < 2; ++asked) {
                if (st.menu)
                    form->zladmin_Click();
                else if (st.script)
                    form->StartRecorded(QStringLiteral("/bin/sh"), QStringList{file} + st.args);
                else
                    form->StartRecorded(file, st.args);
            }
            ASSERT_EQ(::chmod(QFile::encodeName(prog).constData(), 0755), 0);
            // No process was made: nothing recorded, no pipe, no marker.
            EXPECT_TRUE(form->Started.isEmpty());
            EXPECT_TRUE(form->StartPipes.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(marker)) << readFile(marker).toStdString();
            EXPECT_EQ(count(logLines(), line), 1) << logLines().join(QLatin1Char('\n')).toStdString();
            QFile::remove(file);
        }
    }
}

ZL_DB_ENGINES(ProcessIds);

}  // namespace
