// The restart sequence in virtual time: SleepSeconds advances a clock, a fake
// process source answers the scans, a recorder takes the commands with the
// clock's time. Times count from the timer's firing (10 s after the start).
#include "support/FixtureModes.h"
#include "support/Plantings.h"
#include "support/TrustedFolder.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include "shared/process/ProcessList.h"
#include "shared/process/ServiceHost.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"
#include "utilities/zlrestart/frmRestart.h"
#include "utilities/zlrestart/mdlRestart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>

#include <cstring>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 g_now = 0;

// Processes by pid; a command may change them (a stopped unit ends).
class ScriptedSource : public ProcessSource {
public:
    QMap<qint64, QString> procs;
    QStringList ProcessNames() override { return procs.values(); }
    QList<ProcessEntry> ProcessEntries() override
    {
        QList<ProcessEntry> out;
        for (auto it = procs.cbegin(); it != procs.cend(); ++it)
            out << ProcessEntry{it.key(), it.value()};
        return out;
    }
    QList<qint32> ServiceStates(const QStringList& n) override { return QList<qint32>(n.size(), -1); }
};

class Recorder : public mdlRestart::RestartCommands {
public:
    QStringList lines;
    std::function<void(const QString&)> onCommand;
    // When set, the service program's start after it is recorded.
    std::function<QStringList(const QString&)> serviceStart;
    // The service's run flag as the database would give it.
    std::function<std::optional<bool>()> runFlag;
    std::optional<bool> ServiceRunFlag() override { return runFlag ? runFlag() : std::nullopt; }
    QStringList StartService(const QString& program) override
    {
        Start(program, {});
        return serviceStart ? serviceStart(program) : QStringList{};
    }
    void Start(const QString& program, const QStringList& arguments) override
    {
        QString prog = program == ServiceHost::SystemctlProgram() ? QStringLiteral("systemctl") : program;
        record(QStringList{prog} + arguments);
    }
    void KillTree(const QList<ProcessEntry>& processes) override
    {
        QStringList words{QStringLiteral("kill")};
        for (const ProcessEntry& p : processes)
            words << QString::number(p.pid);
        record(words);
    }
    void Stop(const QList<ProcessEntry>& processes) override
    {
        QStringList words{QStringLiteral("term")};
        for (const ProcessEntry& p : processes)
            words << QString::number(p.pid);
        record(words);
    }

private:
    void record(const QStringList& words)
    {
        const QString line = QString::number(g_now) + QLatin1Char(' ') + words.join(QLatin1Char(' '));
        lines << line;
        if (onCommand)
            onCommand(line);
    }
};

class RestartSequence : public ZlTest {
protected:
    ScriptedSource source;
    Recorder rec;

    void SetUp() override
    {
        ZlTest::SetUp();
        g_now = 0;
        mdlRestart::SetSleepHook([](int ms) { g_now += ms; });
        SetProcessSource(&source);
        mdlRestart::SetCommands(&rec);
        using namespace mdlZLRegistry;
        CreateKey(ProductKey, HKEY_LOCAL_MACHINE);
        CreateKey(ServicesKey, HKEY_LOCAL_MACHINE);
        SetValue(ProductKey, QStringLiteral("Prog_Dir"), VbValue(QStringLiteral("/opt/zl/")), REG_SZ);
    }
    void TearDown() override
    {
        mdlRestart::SetSleepHook(nullptr);
        SetProcessSource(nullptr);
        mdlRestart::SetCommands(nullptr);
        ZlTest::TearDown();
    }
    void runType(const QString& t)
    {
        mdlZLRegistry::SetValue(mdlZLRegistry::ServicesKey, QStringLiteral("Run_Type"), VbValue(t),
                                REG_SZ);
    }
};

struct Case {
    const char* what;
    const char* runType;
    QMap<qint64, QString> procs;
    bool serviceStops;  // a "systemctl stop X" or a "term" ends X's process at once
    QStringList expected;
};

TEST_F(RestartSequence, CommandsAndTheirTimes)
{
    const QMap<qint64, QString> family{{100, "zephlink"}, {101, "zlsched"}, {102, "zlconnector1"},
                                       {103, "zlconnector17"}, {104, "zlsched.old"}};
    const QMap<qint64, QString> twoModules{{201, "zlsched"}, {202, "zlconnector2"}};
    const QStringList stuckService = [] {
        // stop at 0, 5 s, no module, 25 one-second waits, 10 s, kill, 10 s.
        return QStringList{"0 systemctl stop zephlink", "40000 kill 100", "50100 systemctl start zephlink"};
    }();
    const Case cases[] = {
        {"desktop, nothing runs", "Application", {}, false, {"20000 /opt/zl/zephlink"}},
        // Asked to stop, given the service's stop waits (153 s), then killed.
        {"desktop, family and decoys never stop", "Application", family, false,
         {"0 term 100", "0 term 101", "0 term 102", "163000 kill 100", "163100 kill 101", "163200 kill 102",
          "173300 /opt/zl/zephlink"}},
        {"desktop, family stops when asked", "Application", family, true,
         {"0 term 100", "0 term 101", "0 term 102", "21000 /opt/zl/zephlink"}},
        {"service word in other case is desktop", "ntservice", twoModules, true,
         {"0 term 201", "0 term 202", "21000 /opt/zl/zephlink"}},
        {"service down, two modules", "NTService", twoModules, false,
         {"0 systemctl stop zlsched", "100 systemctl stop zlconnector2", "10200 kill 201", "10300 kill 202",
          "20400 systemctl start zephlink"}},
        {"service stops, its modules stop", "ZLService", family, true,
         {"0 systemctl stop zephlink", "5000 systemctl stop zlsched", "5100 systemctl stop zlconnector1",
          "25200 systemctl start zephlink"}},
        {"service never ends", "NTService", {{100, "zephlink"}}, false, stuckService},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_now = 0;
        rec.lines.clear();
        source.procs = c.procs;
        rec.onCommand = [&](const QString& line) {
            if (!c.serviceStops)
                return;
            if (line.contains(QLatin1String(" term "))) {
                for (const QString& pid : line.split(QLatin1Char(' ')).mid(2))
                    source.procs.remove(pid.toLongLong());
                return;
            }
            if (!line.contains(QLatin1String(" stop ")))
                return;
            const QString unit = line.section(QLatin1Char(' '), -1);
            for (auto it = source.procs.begin(); it != source.procs.end();)
                it = it.value() == unit ? source.procs.erase(it) : std::next(it);
        };
        runType(QString::fromLatin1(c.runType));
        mdlRestart::RunSequence([] { return false; });
        EXPECT_EQ(rec.lines, c.expected);
    }
}

TEST_F(RestartSequence, NeverCountsItselfAndKillsEveryCountedProcessOfAName)
{
    source.procs = {{qint64(::getpid()), "zlsched"}, {300, "zlconnector3"}, {301, "zlconnector3"}};
    runType(QStringLiteral("Application"));
    mdlRestart::RunSequence([] { return false; });
    EXPECT_EQ(rec.lines, (QStringList{"0 term 300 301", "163000 kill 300 301", "173100 /opt/zl/zephlink"}));
}

TEST_F(RestartSequence, EmptyProgramFolderIsTheCurrentFolder)
{
    mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, QStringLiteral("Prog_Dir"), VbValue(QString()),
                            REG_SZ);
    // The program is checked before it is started, its folder's way too: a
    // folder of the test's own, whatever the umask the build folders were
    // made under.
    const QString here = path(QStringLiteral("cwd"));
    ASSERT_TRUE(FixtureModes::Folder(here));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(here));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    mdlRestart::RunSequence([] { return false; });
    EXPECT_EQ(rec.lines, QStringList{QStringLiteral("20000 ") + QDir::currentPath() + QStringLiteral("/zephlink")});
}

// WM_CLOSE at the window during any wait ends the program at once: no
// command after it.
TEST_F(RestartSequence, CloseDuringAnyWaitStartsNothingMore)
{
    runType(QStringLiteral("NTService"));
    struct At {
        qint64 ms;
        int commandsBefore;
    };
    // stop zephlink @0, stop zlsched @5000, 25 one-second waits, kills @40100
    // and @40200, the start @50300.
    for (const At at : {At{1, 1}, At{5050, 2}, At{20000, 2}, At{40150, 3}, At{45000, 4}}) {
        SCOPED_TRACE(at.ms);
        g_now = 0;
        rec.lines.clear();
        source.procs = {{100, "zephlink"}, {101, "zlsched"}};
        int ends = 0;
        frmRestart form([&](int) { ++ends; });
        ASSERT_TRUE(form.Window.listen());
        bool sent = false;
        mdlRestart::SetSleepHook([&](int ms) {
            g_now += ms;
            if (!sent && g_now >= at.ms) {
                sent = true;
                form.Window.deliver(WindowMessages::WM_CLOSE, 0, QByteArray());
            }
        });
        form.tmrRestart_Timer();
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(rec.lines.size(), at.commandsBefore) << rec.lines.join(QLatin1Char('\n')).toStdString();
    }
}

// An operator's stop (the service's run flag cleared) that lands while the
// restart waits stands: the family is stopped as it would be, and nothing is
// started again, with a line in the log that says why. The flag is read
// before the restart's own stop, which clears it itself wherever zephlink's
// orderly stop runs: that is no stop asked. A flag that was off already when
// the restart began (a start that failed before it set the flag), or one
// that cannot be read at either end, asks nothing.
TEST_F(RestartSequence, AStopAskedWhileItWaitsStartsNothing)
{
    ctx().ModuleName = QStringLiteral("ZLRestart");
    ASSERT_TRUE(FixtureModes::Folder(mdlZLErrorLogging::LogFolder()));
    const QString log = mdlZLErrorLogging::LogFolder() + QStringLiteral("ZLRestart.log");
    const QString stands = QString::fromLatin1(mdlRestart::StopStandsLine);
    const std::optional<bool> none;
    const QStringList restarted{"0 term 201", "0 term 202", "21000 /opt/zl/zephlink"};
    struct Case {
        const char* what;
        const char* runType;
        std::optional<bool> atStart, beforeStop;
        QStringList expected;
    };
    const Case cases[] = {
        {"no stop asked", "Application", true, true, restarted},
        {"a stop asked meanwhile", "Application", true, false, {"0 term 201", "0 term 202"}},
        {"a stop asked meanwhile, service", "NTService", true, false,
         {"0 systemctl stop zlsched", "100 systemctl stop zlconnector2"}},
        {"off when it began", "Application", false, false, restarted},
        {"not read when it began", "NTService", none, false,
         {"0 systemctl stop zlsched", "100 systemctl stop zlconnector2", "20200 systemctl start zephlink"}},
        {"not read before the stop", "Application", true, none, restarted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(log);
        g_now = 0;
        rec.lines.clear();
        source.procs = {{201, "zlsched"}, {202, "zlconnector2"}};
        rec.onCommand = [&](const QString& line) {
            if (line.contains(QLatin1String(" term ")))
                for (const QString& pid : line.split(QLatin1Char(' ')).mid(2))
                    source.procs.remove(pid.toLongLong());
            if (line.contains(QLatin1String(" stop ")))
                source.procs.remove(line.endsWith(QLatin1String("zlsched")) ? 201 : 202);
        };
        // Once the family is asked to stop, its own orderly stop has
        // cleared the flag.
        rec.runFlag = [&]() -> std::optional<bool> { return rec.lines.isEmpty() ? c.beforeStop : false; };
        runType(QString::fromLatin1(c.runType));
        EXPECT_EQ(mdlRestart::RunSequence([] { return false; }, c.atStart), QStringList{});
        EXPECT_EQ(rec.lines, c.expected);
        const bool stood = c.atStart == true && c.beforeStop == false;
        EXPECT_EQ(QString::fromLocal8Bit(readFile(log)).count(stands), stood ? 1 : 0);
    }

    // The window reads the flag at its load, before its first wait, and
    // while it cannot be read there, every second of that wait: a stop
    // asked after that stands.
    struct Reads {
        const char* what;
        QList<std::optional<bool>> flags;  // at the load, then each later read
        bool starts;
    };
    const Reads reads[] = {
        {"read at the load", {true, false}, false},
        {"not read at the load", {none, true, false}, false},
        {"off at the load", {false, false}, true},
    };
    runType(QStringLiteral("Application"));
    for (const Reads& r : reads) {
        SCOPED_TRACE(r.what);
        g_now = 0;
        rec.lines.clear();
        source.procs.clear();
        QList<std::optional<bool>> flags = r.flags;
        rec.runFlag = [&] { return flags.size() > 1 ? flags.takeFirst() : flags.value(0); };
        int code = -1;
        frmRestart form([&](int end) { code = end; });
        form.Form_Load();
        // Every read but the sequence's own made in the wait.
        ASSERT_TRUE(waitFor([&] { return flags.size() == 1; }, 10000));
        form.tmrRestart_Timer();
        EXPECT_EQ(code, 0);
        EXPECT_EQ(rec.lines, r.starts ? QStringList{"20000 /opt/zl/zephlink"} : QStringList{});
    }
    rec.runFlag = nullptr;
}

// The service program is started with the restart's own rights only from a
// program folder, and as a program, that nobody but root and the service may
// change: a registry that names another account's folder, or a folder or
// program the group may write, starts nothing (and says why).
TEST_F(RestartSequence, StartsNoServiceProgramOthersMayChange)
{
    const QString prog = path(QStringLiteral("prog/"));
    const QString zephlink = prog + QStringLiteral("zephlink");
    const QString marker = path(QStringLiteral("started"));
    // The recorder notes the start and hands it to the system's own.
    rec.serviceStart = [](const QString& program) { return mdlRestart::SystemCommands().StartService(program); };
    struct Case {
        const char* what;
        mode_t folderMode;
        mode_t programMode;
        bool foreignFolder;
        bool starts;
    };
    const Case cases[] = {
        {"sound", 0755, 0755, false, true},
        {"a folder its group may write", 0775, 0755, false, false},
        {"a program its group may write", 0755, 0775, false, false},
        {"a program others may write", 0755, 0757, false, false},
        {"another account's folder", 0755, 0755, true, false},
    };
    runType(QStringLiteral("Application"));
    mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, QStringLiteral("Prog_Dir"), VbValue(prog), REG_SZ);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.foreignFolder && ::geteuid() != 0)
            continue;
        ASSERT_TRUE(FixtureModes::Folder(prog));
        QFile::remove(marker);
        writeFile(zephlink, "#!/bin/sh\necho ran >> " + QFile::encodeName(marker) + "\n");
        ASSERT_EQ(::chmod(QFile::encodeName(zephlink).constData(), c.programMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(prog).constData(), c.folderMode), 0);
        if (c.foreignFolder) {
            ASSERT_TRUE(TrustedFolder::Foreign(prog));
        }
        g_now = 0;
        rec.lines.clear();
        source.procs.clear();
        const QStringList said = mdlRestart::RunSequence([] { return false; });
        // The start the program makes, through the system's commands.
        EXPECT_EQ(rec.lines, QStringList{QStringLiteral("20000 ") + zephlink});
        if (c.starts) {
            EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(marker); }, 20000));
        } else {
            ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(said[0].contains(QStringLiteral(" - not used: "))) << said[0].toStdString();
            EXPECT_FALSE(QFileInfo::exists(marker));
        }
        ASSERT_TRUE(QDir(prog).removeRecursively());
    }
}

// A restart that starts nothing is no clean restart: with no zephlink in the
// program folder, or a machine settings file that stands there but gives
// nothing (refused, or not readable at all: it names no program folder, so
// nothing is stopped either), it ends 1 with the line on standard error and
// in its log, as a refused start does.
TEST_F(RestartSequence, ARestartThatStartsNothingEndsOneWithItsLine)
{
    const QString prog = path(QStringLiteral("prog/"));
    ASSERT_TRUE(FixtureModes::Folder(prog));
    ctx().ModuleName = QStringLiteral("ZLRestart");
    const QString log = mdlZLErrorLogging::LogFolder() + QStringLiteral("ZLRestart.log");
    ASSERT_TRUE(FixtureModes::Folder(mdlZLErrorLogging::LogFolder()));
    runType(QStringLiteral("Application"));
    mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, QStringLiteral("Prog_Dir"), VbValue(prog), REG_SZ);
    const QByteArray machine = QFile::encodeName(Registry::MachineFile());
    const QByteArray sound = readFile(Registry::MachineFile());
    struct Case {
        const char* what;
        std::function<bool()> make;
        QString line;
        QStringList commands;
    } cases[] = {
        {"no zephlink in the program folder", [] { return true; },
         QStringLiteral("Unable to start ") + prog + QStringLiteral("zephlink: no such program"),
         {QStringLiteral("0 term 100")}},
        // Written afresh: a file the store read a moment ago is not read
        // again for a change of mode alone.
        {"a settings file its group may write",
         [&] {
             if (!QFile::remove(Registry::MachineFile()))
                 return false;
             writeFile(Registry::MachineFile(), sound);
             return ::chmod(machine.constData(), 0664) == 0;
         },
         QStringLiteral("Registry file ") + Registry::MachineFile() +
             QStringLiteral(" cannot be read: is writable by its group or others"),
         {}},
        // A link of ours that leads back to itself: the system's own error,
        // whatever account runs the test.
        {"a settings file that cannot be read",
         [&] {
             return QFile::remove(Registry::MachineFile()) &&
                    ::symlink(machine.constData(), machine.constData()) == 0;
         },
         QStringLiteral("Registry file ") + Registry::MachineFile() + QStringLiteral(" cannot be read: ") +
             QString::fromLocal8Bit(strerror(ELOOP)),
         {}},
        {"another account's link at the settings file's name",
         [&] {
             ::unlink(machine.constData());
             return Plantings::All()[2].plant(Registry::MachineFile(), sound);
         },
         QStringLiteral("Registry file ") + Registry::MachineFile() +
             QStringLiteral(" cannot be read: is a link that is not the operator's"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.make()) {
            EXPECT_NE(::geteuid(), 0u) << "could not be made";
            continue;
        }
        QFile::remove(log);
        g_now = 0;
        rec.lines.clear();
        source.procs = {{100, "zlsched"}};
        // The system's own start, with the recorder's stop and kill.
        class SystemStart : public Recorder {
        public:
            QStringList StartService(const QString& program) override { return system.StartService(program); }
            mdlRestart::SystemCommands system;
        } commands;
        mdlRestart::SetCommands(&commands);
        int code = -1;
        frmRestart form([&](int end) { code = end; });
        ASSERT_TRUE(form.Window.listen());
        form.tmrRestart_Timer();
        mdlRestart::SetCommands(&rec);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(commands.lines.filter(QStringLiteral("term")), c.commands);
        const QString logged = QString::fromLocal8Bit(readFile(log));
        EXPECT_EQ(logged.count(c.line), 1) << logged.toStdString();
    }
    Plantings::Remove(Registry::MachineFile());
}

// A settings file the home's rule takes gives the restart what it holds, as
// it gives zephlink: a line it does not understand (an operator's "#"
// comment, a name without its quotes) is said once in the log and passed
// over, and the family in Prog_Dir is stopped and started again.
TEST_F(RestartSequence, ASettingsFileWithALineItDoesNotReadRestartsTheFamily)
{
    ctx().ModuleName = QStringLiteral("ZLRestart");
    ASSERT_TRUE(FixtureModes::Folder(mdlZLErrorLogging::LogFolder()));
    const QString log = mdlZLErrorLogging::LogFolder() + QStringLiteral("ZLRestart.log");
    runType(QStringLiteral("Application"));
    const QByteArray sound = readFile(Registry::MachineFile());
    const QByteArray machine = QFile::encodeName(Registry::MachineFile());
    const struct {
        const char* what;
        QByteArray line;
    } cases[] = {
        {"a comment", "# set by the operator\r\n"},
        {"a name without its quotes", "Unquoted=\"x\"\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written afresh, as an editor leaves it: the file's own mode.
        ASSERT_TRUE(QFile::remove(Registry::MachineFile()));
        writeFile(Registry::MachineFile(), sound + c.line);
        ASSERT_EQ(::chmod(machine.constData(), 0640), 0);
        QFile::remove(log);
        g_now = 0;
        rec.lines.clear();
        source.procs = {{100, "zephlink"}, {101, "zlsched"}};
        rec.onCommand = [&](const QString& line) {
            if (line.contains(QLatin1String(" term ")))
                for (const QString& pid : line.split(QLatin1Char(' ')).mid(2))
                    source.procs.remove(pid.toLongLong());
        };
        EXPECT_EQ(mdlRestart::RunSequence([] { return false; }), QStringList{});
        EXPECT_EQ(rec.lines, (QStringList{"0 term 100", "0 term 101", "21000 /opt/zl/zephlink"}));
        const QString logged = QString::fromLocal8Bit(readFile(log));
        EXPECT_EQ(logged.count(QStringLiteral("Registry file ") + Registry::MachineFile() +
                               QStringLiteral(" holds lines that are not registry entries")),
                  1)
            << logged.toStdString();
    }
}

TEST(SleepSeconds, RoundsAndSleepsInSteps)
{
    struct Row {
        float seconds;
        QList<int> sleeps;
    };
    const Row rows[] = {
        {10, QList<int>(10, 1000)}, {2.5f, {1000, 1000}}, {3.5f, {1000, 1000, 1000, 1000}},
        {1.5f, {1000, 1000}},       {1, {1000}},          {0.1f, {100}},
        {0.0005f, {0}},             {0.0015f, {2}},       {0, {0}},
        {-1, {0}},
    };
    for (const Row& r : rows) {
        QList<int> got;
        mdlRestart::SetSleepHook([&](int ms) { got << ms; });
        mdlRestart::SleepSeconds(r.seconds);
        EXPECT_EQ(got, r.sleeps) << r.seconds;
    }
    mdlRestart::SetSleepHook(nullptr);
}

}  // namespace
