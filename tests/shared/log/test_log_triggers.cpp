// Log triggers: which rules a program loads, when they fire, how the command
// is built (placeholders inside arguments, no shell), and the stop flag.
#include "support/FixtureModes.h"
#include "support/HostilePath.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include "shared/files/HomeFolders.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/OsUser.h"
#include "shared/process/ProgramRule.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>

#include <pwd.h>
#include <sys/stat.h>

using namespace mdlZLErrorLogging;

namespace {

class LogTriggersTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        ResetModuleState();
        ctx().DB_Dir = home() + QStringLiteral("/Database/");
        ctx().ModuleName = QStringLiteral("ZLSched");
        ctx().Log_Dir = home() + QStringLiteral("/Logs/");
        InitLogQueues();
        // Records its argument count and its arguments, one a line; the
        // file appears only once complete. A program of the program folder,
        // as the triggers take one.
        ctx().Prog_Dir = home() + QStringLiteral("/prog/");
        FixtureModes::Folder(ctx().Prog_Dir);
        script = ctx().Prog_Dir + QStringLiteral("args.sh");
        writeFile(script, QByteArray("#!/bin/sh\nout=\"$1\"; shift\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$out.part\" && mv \"$out.part\" \"$out\"\n"));
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void rules(const QByteArray& text) { writeFile(path(QStringLiteral("Database/LogMonitorInfo.txt")), text); }
    // The file once a command has made it (the wait ends when it appears).
    QByteArray arrived(const QString& file)
    {
        ::waitFor([&] { return QFileInfo::exists(file); }, 20000);
        return readFile(file);
    }
    // Detached commands may still run: a negative check gives them their
    // chance, and ends at once when one of the files appears.
    bool anyAppears(const QStringList& files)
    {
        const auto there = [&] {
            return std::any_of(files.begin(), files.end(), [](const QString& f) { return QFileInfo::exists(f); });
        };
        return ::waitFor(there, 300);
    }
    QString script;
};

TEST_F(LogTriggersTest, WhichModulesLoadWhichRules)
{
    rules("ZLSched,a,cmd1,True\n"
          "zlsched,b,cmd2,True\n"
          "ZLConnectorX,c,cmd3,True\n"
          "ZLConnector3,d,cmd4,True\n"
          "ZLGAscii,e,cmd5,True\n"
          "ZLConnector3,f,cmd6\n");  // the file ends inside this record
    struct Row {
        const char* module;
        QStringList finds;
    } rows[] = {
        {"ZLSched", {"a", "b"}},
        {"ZLCONNECTOR3", {"c", "d"}},
        {"ZLConnector16", {"c"}},
        {"Zephlink", {}},
        {"ZLGAscii", {"e"}},
    };
    for (const Row& r : rows) {
        ResetLogTriggers();
        ctx().ModuleName = QString::fromLatin1(r.module);
        LoadLogTriggers();
        QStringList finds;
        for (const LogTrigger& t : LogTriggers())
            finds << t.findText;
        EXPECT_EQ(finds, r.finds) << r.module;
    }
}

TEST_F(LogTriggersTest, FieldsQuotesEscapesAndTheHundredLimit)
{
    // Blank lines hold no fields: the rules after them are not shifted.
    QByteArray text = "  ZLSched , \"a, b\" ,\"x y\", False\n\n  \r\n"
                      "ZLSched,\\044,c\\034d,True\n";
    for (int i = 0; i < 150; ++i)
        text += "ZLSched,find" + QByteArray::number(i) + ",cmd,True\n";
    rules(text);
    LoadLogTriggers();
    const QList<LogTrigger>& t = LogTriggers();
    ASSERT_EQ(t.size(), 100);
    EXPECT_EQ(t[0].findText, QStringLiteral("a, b"));
    EXPECT_EQ(t[0].command, QStringLiteral("x y"));
    EXPECT_EQ(t[0].flag, QStringLiteral("False"));
    EXPECT_EQ(t[1].findText, QStringLiteral(","));
    EXPECT_EQ(t[1].command, QStringLiteral("c\"d"));
    EXPECT_EQ(t[99].findText, QStringLiteral("find97"));
    // Read once per process: a changed file counts from the next start.
    rules("ZLSched,z,cmd,True\n");
    LoadLogTriggers();
    EXPECT_EQ(LogTriggers().size(), 100);
}

TEST_F(LogTriggersTest, NoFileNoRules)
{
    LoadLogTriggers();
    EXPECT_TRUE(LogTriggers().isEmpty());
    RunLogTriggers(QStringLiteral("anything"));
}

// A line logged before the settings name the database folder reads no file,
// not even one in the folder the program started in (here one its group may
// write, holding rules): it fires nothing and says nothing, and the rules
// are read by the first line once the folder is known.
TEST_F(LogTriggersTest, LinesBeforeTheDatabaseFolderIsKnownReadNoFileAndTheRulesFollowIt)
{
    const QString out = path(QStringLiteral("late"));
    const QString rule = QStringLiteral("ZLSched,alarm,%1 %2,True\n").arg(script, out);
    const QString startFolder = path(QStringLiteral("started-in"));
    ASSERT_TRUE(QDir().mkpath(startFolder));
    ASSERT_EQ(::chmod(QFile::encodeName(startFolder).constData(), 0775), 0);
    writeFile(startFolder + QStringLiteral("/LogMonitorInfo.txt"), rule.toUtf8());
    rules(rule.toUtf8());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(startFolder));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });

    ctx().DB_Dir.clear();
    ctx().log_to_disk = true;
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("alarm"));
    EXPECT_EQ(OwnLogQueue().size(), 1) << OwnLogQueue().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(LogTriggers().isEmpty());
    EXPECT_FALSE(anyAppears({out}));

    ctx().DB_Dir = home() + QStringLiteral("/Database/");
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("alarm"));
    EXPECT_EQ(QString::fromUtf8(arrived(out)), QStringLiteral("0\n"));
}

TEST_F(LogTriggersTest, SplitCommandTable)
{
    struct Row {
        QString in;
        QStringList out;
    } rows[] = {
        {QStringLiteral("/usr/bin/touch /tmp/a"), {"/usr/bin/touch", "/tmp/a"}},
        {QStringLiteral("  prog   a  b "), {"prog", "a", "b"}},
        {QStringLiteral("\"/opt/my prog\" \"one arg\" x"), {"/opt/my prog", "one arg", "x"}},
        {QStringLiteral("sh -c 'echo \"$1\" > f' zl %Message%"), {"sh", "-c", "echo \"$1\" > f", "zl", "%Message%"}},
        {QStringLiteral("a \"\" b"), {"a", "", "b"}},
        {QString(), {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SplitCommand(r.in), r.out) << r.in.toStdString();
}

TEST_F(LogTriggersTest, MessageIsOneArgumentAndNeverReachesAShell)
{
    const QString out = path(QStringLiteral("args"));
    rules(QStringLiteral("ZLSched,carrier failed,%1 %2 %MESSAGE% [%module%],True\n").arg(script, out).toUtf8());
    const QString text = QStringLiteral("carrier failed; touch %1 $(touch %2) \"q\"\r\n`id`")
                             .arg(path(QStringLiteral("pwned")), path(QStringLiteral("pwned2")));
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), text);
    const QByteArray got = arrived(out);
    const QString expected = QStringLiteral("2\ncarrier failed; touch %1 $(touch %2) q`id`\n[ZLSched]\n")
                                 .arg(path(QStringLiteral("pwned")), path(QStringLiteral("pwned2")));
    EXPECT_EQ(QString::fromUtf8(got), expected);
    anyAppears({path(QStringLiteral("pwned")), path(QStringLiteral("pwned2"))});
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("pwned2"))));
}

TEST_F(LogTriggersTest, DateTimePlaceholderAndCaseOfFindText)
{
    const QString out = path(QStringLiteral("dt"));
    rules(QStringLiteral("ZLSched,alarm,%1 %2 %datetime%,True\n").arg(script, out).toUtf8());
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("ALARM"));
    EXPECT_FALSE(anyAppears({out}));  // find texts are case-sensitive
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("an alarm"));
    const QStringList lines = QString::fromUtf8(arrived(out)).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("1"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d( \d\d:\d\d:\d\d)?$)")).match(lines[1]).hasMatch())
        << lines[1].toStdString();
}

TEST_F(LogTriggersTest, FlagFalseStopsTheScan)
{
    struct Row {
        const char* firstFlag;
        bool secondRuns;
    } rows[] = {{"False", false}, {"True", true}, {"false", true}, {"", true}};
    int n = 0;
    for (const Row& r : rows) {
        ResetLogTriggers();
        const QString a = path(QStringLiteral("first%1").arg(n));
        const QString b = path(QStringLiteral("second%1").arg(n));
        ++n;
        rules(QStringLiteral("ZLSched,x,/usr/bin/touch %1,%2\nZLSched,,/usr/bin/touch %3,True\n")
                  .arg(a, QString::fromLatin1(r.firstFlag), b)
                  .toUtf8());
        LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("x"));
        arrived(a);
        EXPECT_TRUE(QFileInfo::exists(a)) << r.firstFlag;
        if (r.secondRuns)
            arrived(b);
        else
            anyAppears({b});
        EXPECT_EQ(QFileInfo::exists(b), r.secondRuns) << r.firstFlag;
    }
}

TEST_F(LogTriggersTest, NotRunForHeartbeatsFilteredLevelsOrEmptyText)
{
    const QString out = path(QStringLiteral("fired"));
    rules(QStringLiteral("ZLSched,,/usr/bin/touch %1,True\n").arg(out).toUtf8());
    LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("running"), QStringLiteral("x"));
    LogEvent(QStringLiteral("detail"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("x"));
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QString());
    EXPECT_FALSE(anyAppears({out}));
    // "Running" with a capital is no heartbeat.
    LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("Running"), QStringLiteral("x"));
    arrived(out);
    EXPECT_TRUE(QFileInfo::exists(out));
}

// A command the file names outside the program folder runs only as a
// system program: root's, and neither group nor others may write it or a
// folder above it. One in a folder under /tmp, which everybody may write,
// is refused with its line, once however often its rule fires; a system
// program beside it runs.
TEST_F(LogTriggersTest, ACommandOutsideTheProgramFolderRunsOnlyFromRootsOwnFolders)
{
    ctx().log_to_disk = true;
    // A folder anybody may write (a sticky one such as /tmp is no such folder:
    // nobody else may rename or remove root's entries there).
    const QString open = path(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    const QString outside = open + QStringLiteral("/outside.sh");
    writeFile(outside, "#!/bin/sh\ntouch \"$1\"\n");
    QFile::setPermissions(outside, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString ran = path(QStringLiteral("outside-ran"));
    const QString touched = path(QStringLiteral("touched"));
    rules(QStringLiteral("ZLSched,x,%1 %2,True\nZLSched,x,/usr/bin/touch %3,True\n").arg(outside, ran, touched).toUtf8());
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("x"));
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("x again"));
    arrived(touched);
    EXPECT_TRUE(QFileInfo::exists(touched));
    EXPECT_FALSE(anyAppears({ran}));
    const QString tmp = open;
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(tmp).constData(), &st), 0);
    const passwd* pw = ::getpwuid(st.st_uid);
    const QString line = QStringLiteral("Program is reached through a folder that is not root's alone - not used: %1 "
                                        "(%2/: owner %3, mode 0%4; fix: name a program of root's that neither group "
                                        "nor others may write, nor a folder above it)")
                             .arg(outside, tmp, pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(st.st_uid),
                                  QString::number(st.st_mode & 07777, 8));
    const QStringList logged = OwnLogQueue().filter(line);
    EXPECT_EQ(logged.size(), 1) << OwnLogQueue().join(QLatin1Char('\n')).toStdString();
}

TEST_F(LogTriggersTest, MissingProgramIsSkipped)
{
    const QString out = path(QStringLiteral("after"));
    rules(QStringLiteral("ZLSched,x,/nonexistent/prog a,True\nZLSched,x,/usr/bin/touch %1,True\n").arg(out).toUtf8());
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("x"));
    arrived(out);
    EXPECT_TRUE(QFileInfo::exists(out));
}

// A rule whose command is env handing on a name, with a PATH that puts
// another account's folder first (as an operator's su or sudo -E hands it
// on): the name is found on the system's own path, so touch is the
// system's, and a name found nowhere there is refused with its line, once;
// nothing of the other account's runs as this program.
TEST_F(LogTriggersTest, ANameEnvHandsOnIsFoundOnTheSystemsPathNeverTheInheritedOne)
{
    if (!HostilePath::Possible())
        GTEST_SKIP() << "giving a folder to another account needs root";
    ctx().log_to_disk = true;
    HostilePath hostile(path(QStringLiteral("theirs")));
    ASSERT_TRUE(hostile.Ok());
    ASSERT_TRUE(hostile.Plant(QStringLiteral("zlprobe")));
    ASSERT_TRUE(hostile.Plant(QStringLiteral("touch")));
    const QString probed = path(QStringLiteral("probed"));
    const QString touched = path(QStringLiteral("touched"));
    rules(QStringLiteral("ZLSched,x,/usr/bin/env zlprobe %1,True\nZLSched,x,/usr/bin/env touch %2,True\n")
              .arg(probed, touched)
              .toUtf8());
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("Database/LogMonitorInfo.txt"))).constData(), 0640), 0);
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("x"));
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("x again"));
    arrived(touched);
    EXPECT_TRUE(QFileInfo::exists(touched));
    EXPECT_FALSE(anyAppears({probed, hostile.RanFile()}));
    EXPECT_EQ(hostile.Ran(), QByteArray());
    const QString line = QStringLiteral("Program hands on a name found in no folder of the system's path (%1): "
                                        "zlprobe - not used: /usr/bin/env (fix: name the program by its full path: "
                                        "one of root's that neither group nor others may write, nor a folder above it)")
                             .arg(ProgramRule::SystemPath());
    EXPECT_EQ(OwnLogQueue().filter(line).size(), 1) << OwnLogQueue().join(QLatin1Char('\n')).toStdString();
}

// A trigger's script of root's, as the operator writes one for a rule: run
// with this program's rights, root's here, by its interpreter. What the
// program inherited (an operator's sudo -E, a shell of another account's
// session) names another account's file for that interpreter to run first
// or a folder to load its modules from: none of it reaches the script, so
// the script does its own work and nothing of the other account's runs.
TEST_F(LogTriggersTest, AnInterpretersVariableInheritedRunsNothingOfAnotherAccountsInATriggerScript)
{
    if (!HostilePath::Possible())
        GTEST_SKIP() << "giving a folder to another account needs root";
    HostilePath hostile(path(QStringLiteral("theirs")));
    ASSERT_TRUE(hostile.Ok());
    const QString theirs = hostile.Folder();
    const QByteArray ran = QFile::encodeName(hostile.RanFile());
    // The other account's files, each noting that it ran.
    const auto plant = [&](const QString& name, const QByteArray& text) {
        const QString file = theirs + QLatin1Char('/') + name;
        ASSERT_TRUE(FixtureModes::File(file, text));
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), HostilePath::kOther, HostilePath::kOther), 0);
    };
    plant(QStringLiteral("bashenv"), "echo BASH_ENV >> '" + ran + "'\n");
    plant(QStringLiteral("sitecustomize.py"), "open('" + ran + "', 'a').write('PYTHONPATH\\n')\n");
    plant(QStringLiteral("strict.pm"), "package strict; open(my $f, '>>', '" + ran +
                                           "'); print $f \"PERL5\\n\"; close $f; sub import {} 1;\n");
    const struct {
        const char* variable;
        QByteArray value;
        const char* interpreter;
        QByteArray body;  // makes the file its first argument names
    } rows[] = {
        {"BASH_ENV", QFile::encodeName(theirs) + "/bashenv", "/bin/bash", "touch \"$1\"\n"},
        {"PYTHONPATH", QFile::encodeName(theirs), "/usr/bin/python3", "import sys\nopen(sys.argv[1], 'w').close()\n"},
        {"PERL5LIB", QFile::encodeName(theirs), "/usr/bin/perl", "use strict;\nopen(my $f, '>', $ARGV[0]); close $f;\n"},
        {"PERL5OPT", "-I" + QFile::encodeName(theirs) + " -Mstrict", "/usr/bin/perl",
         "open(my $f, '>', $ARGV[0]); close $f;\n"},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.variable);
        ResetModuleState();
        const QString script = ctx().Prog_Dir + QStringLiteral("trigger%1").arg(++n);
        writeFile(script, QByteArray("#!") + r.interpreter + "\n" + r.body);
        ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), 0755), 0);
        const QString out = path(QStringLiteral("trigger%1.out").arg(n));
        rules(QStringLiteral("ZLSched,x,%1 %2,True\n").arg(script, out).toUtf8());
        ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("Database/LogMonitorInfo.txt"))).constData(), 0640), 0);
        const bool wasSet = qEnvironmentVariableIsSet(r.variable);
        const QByteArray was = qgetenv(r.variable);
        ASSERT_TRUE(qputenv(r.variable, r.value));
        LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("x"));
        arrived(out);
        if (wasSet)
            qputenv(r.variable, was);
        else
            qunsetenv(r.variable);
        EXPECT_TRUE(QFileInfo::exists(out));
        EXPECT_EQ(hostile.Ran(), QByteArray());
    }
}

// A root trigger script in Python under a HOME another account may write
// (its own folder, or /tmp): the script runs with the account's own home,
// so nothing of the user site planted there (usercustomize.py, a .pth
// file) runs as root.
TEST_F(LogTriggersTest, AHomeOfAnotherAccountsRunsNothingOfItsUserSiteInATriggerScript)
{
    if (!HostilePath::Possible())
        GTEST_SKIP() << "giving a folder to another account needs root";
    HostilePath hostile(path(QStringLiteral("theirs")));
    ASSERT_TRUE(hostile.Ok());
    const QString theirs = hostile.Folder();
    const QByteArray ran = QFile::encodeName(hostile.RanFile());
    // The user site's folder as Python names it under that HOME.
    QProcess ask;
    QProcessEnvironment askEnv;
    askEnv.insert(QStringLiteral("HOME"), theirs);
    ask.setProcessEnvironment(askEnv);
    ask.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import site; print(site.getusersitepackages())")});
    ASSERT_TRUE(ask.waitForFinished(20000));
    const QString site = QString::fromLocal8Bit(ask.readAllStandardOutput()).trimmed();
    ASSERT_TRUE(site.startsWith(theirs + QLatin1Char('/'))) << site.toStdString();
    const auto plant = [&](const QString& file, const QByteArray& text) {
        ASSERT_TRUE(FixtureModes::File(file, text));
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), HostilePath::kOther, HostilePath::kOther), 0);
    };
    plant(site + QStringLiteral("/usercustomize.py"), "open('" + ran + "', 'a').write('usercustomize\\n')\n");
    plant(site + QStringLiteral("/zz.pth"), "import os; open('" + ran + "', 'a').write('pth\\n')\n");
    for (QString folder = site; folder != theirs; folder = QFileInfo(folder).path())
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), HostilePath::kOther, HostilePath::kOther), 0);
    const QString script = ctx().Prog_Dir + QStringLiteral("trigger.py");
    writeFile(script, "#!/usr/bin/python3\nimport os, sys\nopen(sys.argv[1] + '.part', 'w').write(os.environ.get('HOME', ''))\n"
                      "os.rename(sys.argv[1] + '.part', sys.argv[1])\n");
    ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), 0755), 0);
    const QByteArray was = qgetenv("HOME");
    const auto restore = qScopeGuard([&] { qputenv("HOME", was); });
    int n = 0;
    for (const QString& home : {theirs, QStringLiteral("/tmp")}) {
        SCOPED_TRACE(home.toStdString());
        ResetModuleState();
        const QString out = path(QStringLiteral("trigger%1.out").arg(++n));
        rules(QStringLiteral("ZLSched,x,%1 %2,True\n").arg(script, out).toUtf8());
        ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("Database/LogMonitorInfo.txt"))).constData(), 0640), 0);
        ASSERT_TRUE(qputenv("HOME", QFile::encodeName(home)));
        LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("x"));
        EXPECT_EQ(QString::fromLocal8Bit(arrived(out)), mdlZLCommon::OsUserHome());
    }
    EXPECT_EQ(hostile.Ran(), QByteArray());
}

// A rule whose command is env setting a loader's or an interpreter's
// variable for the program it starts: refused with its line, once, and
// nothing runs; the locale and the zone are env's to set.
TEST_F(LogTriggersTest, EnvSettingAnInterpretersVariableInACommandIsRefused)
{
    if (!HostilePath::Possible())
        GTEST_SKIP() << "giving a folder to another account needs root";
    ctx().log_to_disk = true;
    HostilePath hostile(path(QStringLiteral("theirs")));
    ASSERT_TRUE(hostile.Ok());
    const QString theirs = hostile.Folder();
    const struct {
        const char* name;
        QString words;  // env's, before the file to make
        const char* program;
    } rows[] = {
        {"BASH_ENV", QStringLiteral("BASH_ENV=%1/x /bin/bash -c true").arg(theirs), "/bin/bash"},
        {"PYTHONPATH", QStringLiteral("PYTHONPATH=%1 /usr/bin/python3 -c pass").arg(theirs), "/usr/bin/python3"},
        {"PERL5LIB", QStringLiteral("PERL5LIB=%1 touch").arg(theirs), "touch"},
        {"PERL5OPT", QStringLiteral("PERL5OPT=-I%1 touch").arg(theirs), "touch"},
        {"LD_PRELOAD", QStringLiteral("LD_PRELOAD=%1/x.so touch").arg(theirs), "touch"},
    };
    // Each rule alone: a refused program is named once a start.
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ResetModuleState();
        const QString out = path(QStringLiteral("env-%1").arg(QLatin1String(r.name)));
        const QString kept = path(QStringLiteral("env-kept%1").arg(++n));
        rules(QStringLiteral("ZLSched,x,/usr/bin/env %1 %2,True\n"
                             "ZLSched,x,/usr/bin/env LANG=C.UTF-8 LC_ALL=C TZ=UTC touch %3,True\n")
                  .arg(r.words, out, kept)
                  .toUtf8());
        ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("Database/LogMonitorInfo.txt"))).constData(), 0640), 0);
        LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("x"));
        LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("x again"));
        arrived(kept);
        EXPECT_TRUE(QFileInfo::exists(kept));
        EXPECT_FALSE(anyAppears({out}));
        const QString line = QStringLiteral("Program sets a variable other than LANG, LC_* and TZ for the program it "
                                            "starts: %1 (%2) - not used: /usr/bin/env (fix: set no variable in env's "
                                            "words but LANG, LC_* or TZ)")
                                 .arg(QLatin1String(r.name), QLatin1String(r.program));
        EXPECT_EQ(OwnLogQueue().filter(line).size(), 1) << OwnLogQueue().join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(hostile.Ran(), QByteArray());
}

}  // namespace
