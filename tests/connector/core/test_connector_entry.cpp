// The connector's entry: its identity from the name it was started under,
// the command line, the engine options' lock delay, the unit file text, and
// the install/uninstall verbs of the real program (the test build, through
// its links) writing and removing the unit in ZEPHLINK_UNIT_DIR.
#include "support/FixtureModes.h"
#include "support/ZlTest.h"
#include "support/ZoneAndLocale.h"

#include "connector/core/mdlDial.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/process/ServiceHost.h"
#include "shared/log/ZlError.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QSet>

namespace {

// Checks how a connector process learns who it is and what it was asked to do, and what it writes
// when installed as a service. The first tests are tables of inputs and expected results for the
// parsing and text functions, which run inside the test process. The ConnectorVerbs tests then
// start the real program under numbered names and look at its exit code, its log and the unit
// files, so they cover the same rules from end to end.
TEST(ConnectorIdentity, FromTheProgramName)
{
    // The text after "zlconnector" is the instance, whatever the case, folder or .exe ending. The
    // number is its leading digits, so "7ab" gives 7 and "ab" gives 0. With no such text, or a
    // name of another form such as "foo", instance 1 is used.
    struct Row {
        const char* program;
        const char* instance;
        int number;
        const char* module;
    } rows[] = {
        {"/opt/zl/zlconnector13", "13", 13, "ZLConnector13"},
        {"ZLCONNECTOR13", "13", 13, "ZLConnector13"},
        {"zlconnector13.exe", "13", 13, "ZLConnector13"},
        {"./zlconnector", "1", 1, "ZLConnector1"},
        {"zlconnector7ab", "7ab", 7, "ZLConnector7ab"},
        {"zlconnectorab", "ab", 0, "ZLConnectorab"},
        {"foo", "1", 1, "ZLConnector1"},
        {"/usr/bin/zlconnector_test", "_test", 0, "ZLConnector_test"},
    };
    for (const Row& r : rows) {
        const mdlDial::Identity id = mdlDial::IdentityFromProgram(QString::fromLatin1(r.program));
        EXPECT_EQ(id.InstanceText, QLatin1String(r.instance)) << r.program;
        EXPECT_EQ(id.ConnectorNumber, r.number) << r.program;
        EXPECT_EQ(id.ModuleName, QLatin1String(r.module)) << r.program;
    }
}

// The arguments count as one line split at blanks: the verb, the account, and the rest as the
// password. So "two" and "words " become "two words", and a single argument " install  zl   pass "
// reads like three. An account without a domain gets ".\" in front. Verbs are case-sensitive:
// "Install" is kept as typed but is not valid, while an empty line is.
TEST(ConnectorEntry, CommandLines)
{
    struct Row {
        QStringList args;
        const char* verb;
        const char* account;
        const char* password;
        bool valid;
    } rows[] = {
        {{}, "", "", "", true},
        {{"install"}, "install", "", "", true},
        {{"install", "zl"}, "install", ".\\zl", "", true},
        {{"install", "CORP\\zl", "two", "words "}, "install", "CORP\\zl", "two words", true},
        {{" install  zl   pass "}, "install", ".\\zl", "pass", true},
        {{"uninstall"}, "uninstall", "", "", true},
        {{"Install"}, "Install", "", "", false},
        {{"start"}, "start", "", "", false},
    };
    for (const Row& r : rows) {
        const ModuleEntry::CommandLine c = ModuleEntry::ParseCommandLine(r.args);
        const std::string what = r.args.join('_').toStdString();
        EXPECT_EQ(c.verb, QLatin1String(r.verb)) << what;
        EXPECT_EQ(c.account, QLatin1String(r.account)) << what;
        EXPECT_EQ(c.password, QLatin1String(r.password)) << what;
        EXPECT_EQ(c.valid(), r.valid) << what;
        EXPECT_EQ(c.hasAccount, *r.account != 0) << what;
    }
}

// The delay is drawn from 10 to 19 and the retries follow by whole division, so that delay times
// retries stays close to the 500 asked for: 10 gives 50, 13 gives 38 and 19 gives 26.
TEST(ConnectorEntry, LockDelayAndRetries)
{
    QSet<int> delays;
    for (int i = 0; i < 300; ++i) {
        // The draw is seeded from the millisecond clock: draws within one
        // millisecond are alike, so each waits for the clock to move on.
        const qint64 ms = QDateTime::currentMSecsSinceEpoch();
        while (QDateTime::currentMSecsSinceEpoch() == ms) {
        }
        const ModuleEntry::EngineOptions o = ModuleEntry::DrawEngineOptions(500);
        ASSERT_GE(o.lockDelay, 10);
        ASSERT_LE(o.lockDelay, 19);
        EXPECT_EQ(o.lockRetry, 500 / o.lockDelay);
        EXPECT_GE(o.lockRetry, 26);
        EXPECT_LE(o.lockRetry, 50);
        delays << o.lockDelay;
    }
    // The range checks would pass with a constant delay, so this is the one check that the value
    // really varies.
    EXPECT_GT(delays.size(), 1) << "every draw gave the same delay";
}

// A module's unit is part of the service's (a stop of zephlink.service stops
// it), the connectors' and inputs' stop before the scheduler's, none after
// the service's own, each with the service's stop time-out; the service's
// unit and a program that is no module keep their text.
TEST(ConnectorEntry, AModuleUnitIsPartOfTheServiceAndStopsBeforeTheScheduler)
{
    // ZLSched is a module but cannot be ordered after itself, hence its own column for the After
    // line.
    struct Row {
        const char* service;
        bool module;
        bool afterScheduler;
    } rows[] = {{"ZLConnector3", true, true}, {"ZLGAscii", true, true}, {"zlmailserver", true, true},
                {"ZLSched", true, false},     {"Zephlink", false, false}, {"ZLVerify", false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.service);
        const QString base = ServiceHost::UnitFileText("D", "/x", "");
        const QString t = ServiceHost::ModuleUnitText(r.service, base);
        if (!r.module) {
            EXPECT_EQ(t, base);
            continue;
        }
        EXPECT_TRUE(t.contains("[Unit]\nDescription=D\nPartOf=zephlink.service\n")) << t.toStdString();
        // systemd stops units in the reverse of their start order, so starting after the scheduler
        // means stopping before it. The pattern also fixes the place: the line closes the [Unit]
        // section.
        EXPECT_EQ(t.contains("\nAfter=zlsched.service\n\n[Service]\n"), r.afterScheduler) << t.toStdString();
        // Ordering a module after the service would make the service's own stop wait until the
        // module had ended.
        EXPECT_FALSE(t.contains("After=zephlink")) << t.toStdString();
        EXPECT_TRUE(t.contains("\nTimeoutStopSec=200\nRestart=no\nKillMode=process\n")) << t.toStdString();
        // A unit with a stop time-out of its own keeps it.
        const QString own = ServiceHost::ModuleUnitText(r.service, QString(base).replace("Restart=no\n", "TimeoutStopSec=300\nRestart=no\n"));
        EXPECT_EQ(own.count("TimeoutStopSec="), 1);
        EXPECT_TRUE(own.contains("TimeoutStopSec=300"));
    }
}

// The program path is quoted because it may hold a blank, and ".\zl" is reduced to the bare user
// name. An empty account leaves the User line out altogether.
TEST(ConnectorEntry, UnitTextAndAccounts)
{
    const QString t = ServiceHost::UnitFileText("Zephlink Connector3", "/opt/zl bin/zlconnector3", ".\\zl");
    for (const char* line : {"Description=Zephlink Connector3\n", "ExecStart=\"/opt/zl bin/zlconnector3\"\n", "User=zl\n",
                             "Restart=no\n", "KillMode=process\n"})
        EXPECT_TRUE(t.contains(QLatin1String(line))) << line << "\n" << t.toStdString();
    EXPECT_FALSE(ServiceHost::UnitFileText("D", "/x", "").contains("User="));
    // Only the last part of the path is compared, as the folder depends on the environment; the
    // service name is turned to lower case.
    EXPECT_EQ(ServiceHost::UnitFileName("ZLConnector3").section('/', -1), "zlconnector3.service");
    // The part up to the backslash is dropped and the rest must be a plain user name. Dots and
    // hyphens are allowed inside it, but an empty name, "..", a blank, a semicolon or a line break
    // raises ZlError.
    struct Row {
        const char* account;
        const char* user;  // nullptr: refused
    } rows[] = {{".\\zl", "zl"},        {"CORP\\svc.zl-1", "svc.zl-1"}, {"zl", "zl"},
                {".\\zl;rm", nullptr},  {".\\a b", nullptr},           {".\\..", nullptr},
                {"CORP\\", nullptr},    {".\\zl\nUser=root", nullptr}};
    for (const Row& r : rows) {
        if (r.user) {
            EXPECT_EQ(ServiceHost::AccountUser(r.account), r.user) << r.account;
        } else {
            EXPECT_THROW(ServiceHost::AccountUser(r.account), ZlError) << r.account;
        }
    }
}

class ConnectorVerbs : public ZlTest {
protected:
    // Starts the program through the link carrying the number n, since its identity comes from
    // that name. Units go to a folder of the test and not to the system's. If the program does not
    // start or end in time, the result is returned as constructed, without output.
    RunResult connector(int n, const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = environment();
        env.insert("ZEPHLINK_UNIT_DIR", path("units"));
        p.setProcessEnvironment(env);
        p.start(binDir() + "/../peers-bin/zlconnector" + QString::number(n), args);
        RunResult r;
        if (!p.waitForStarted(10000) || !p.waitForFinished(30000))
            return r;
        r.exitCode = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
    QString ownLog(int n) const { return QString::fromUtf8(readFile(path("Logs/ZLConnector" + QString::number(n) + ".log"))); }
    // The order matters: the registry folder and an empty machine file must exist before zlreg
    // stores Log_Dir, and that value must be there before any connector starts, or ownLog would
    // look in the wrong folder.
    void SetUp() override
    {
        ZlTest::SetUp();
        // The log folder from the registry.
        FixtureModes::Folder(path("registry"));
        writeFile(path("registry/machine.reg"), QByteArray());
        const RunResult r = run("zlreg", {"set", "HKLM\\SOFTWARE\\Tessarin\\Zephlink", "Log_Dir", "REG_SZ", path("Logs/")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
};

// The steps build on each other: every install for number 3 works on the same unit file, and the
// later checks depend on what the earlier ones left there.
TEST_F(ConnectorVerbs, InstallUninstallAndRefusals)
{
    const QString unit = path("units/zlconnector3.service");
    ASSERT_EQ(connector(3, {"install"}).exitCode, 0);
    QString text = QString::fromUtf8(readFile(unit));
    EXPECT_TRUE(text.contains("Description=Zephlink Connector3\n")) << text.toStdString();
    // cleanPath only tidies the text and does not follow links, so the expected path keeps the
    // number. A unit naming the link's target would start a program that no longer knows which
    // connector it is.
    EXPECT_TRUE(text.contains("ExecStart=\"" + QDir::cleanPath(binDir() + "/../peers-bin/zlconnector3") + "\"\n"))
        << "the link, not the program it points at: " << text.toStdString();
    EXPECT_FALSE(text.contains("User="));

    // Installing again replaces the unit. The last two words form the password, which must appear
    // neither in the unit nor in the log.
    ASSERT_EQ(connector(3, {"install", "zl", "very", "secret"}).exitCode, 0);
    text = QString::fromUtf8(readFile(unit));
    EXPECT_TRUE(text.contains("User=zl\n"));
    EXPECT_FALSE(text.contains("secret"));
    EXPECT_FALSE(ownLog(3).contains("secret"));

    // A name that would reach the unit file's lines is refused.
    EXPECT_NE(connector(3, {"install", "zl\nExecStartPre=/bin/false"}).exitCode, 0);
    EXPECT_TRUE(ownLog(3).contains("Startup error in Main:5 ")) << ownLog(3).toStdString();
    // The account is refused before the file is touched, so the unit of the previous install
    // survives.
    EXPECT_TRUE(QString::fromUtf8(readFile(unit)).contains("User=zl\n")) << "the unit kept";

    EXPECT_NE(connector(3, {"Install"}).exitCode, 0);
    EXPECT_TRUE(ownLog(3).contains("Invalid commandline option... exiting"));

    // Another number is another unit.
    ASSERT_EQ(connector(12, {"install"}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(path("units/zlconnector12.service")));
    ASSERT_EQ(connector(3, {"uninstall"}).exitCode, 0);
    EXPECT_FALSE(QFile::exists(unit));
    // Uninstalling number 3 removes its own unit and leaves that of number 12 in place.
    EXPECT_TRUE(QFile::exists(path("units/zlconnector12.service")));
}

}  // namespace
