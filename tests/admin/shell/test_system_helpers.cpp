// The system helpers the pages take defaults from: the DNS servers of the
// machine's resolver file (the primary/secondary rule, an unreadable file),
// and the dial-up entries (pppd's peers) added to a combo box after what it
// holds; plus the text cut at a NUL or a zero byte; the safe names made of
// display names; the help file that is not there; and the family's account,
// whose processes alone the running flags count.
#include "support/FixtureModes.h"
#include "support/OtherAccount.h"
#include "support/ScriptedPrompt.h"
#include "support/ZlTest.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/ProcessList.h"
#include "shared/process/ServiceHost.h"

#include <QComboBox>
#include <QDir>
#include <QProcess>

#include <pwd.h>
#include <unistd.h>

namespace {

class SystemHelpers : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        mdlZLAdmin::ResolvConfFile = path(QStringLiteral("resolv.conf"));
        mdlZLAdmin::DialUpPeersFolder = path(QStringLiteral("peers/"));
        qputenv("ZEPHLINK_UNIT_DIR", path(QStringLiteral("units")).toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("ZEPHLINK_UNIT_DIR");
        mdlZLAdmin::ResolvConfFile = QStringLiteral("/etc/resolv.conf");
        mdlZLAdmin::DialUpPeersFolder = QStringLiteral("/etc/ppp/peers/");
        ZlTest::TearDown();
    }
};

TEST_F(SystemHelpers, DnsServersByTheResolverFile)
{
    const struct {
        const char* file;  // nullptr: no file
        const char* primary;
        const char* secondary;
        int count;
    } cases[] = {
        {"nameserver 10.0.0.1\nnameserver 10.0.0.1\nnameserver 10.0.0.2\n", "10.0.0.1", "10.0.0.2", 3},
        {"nameserver 10.0.0.1\nnameserver 10.0.0.1\n", "10.0.0.1", "10.0.0.1", 2},
        {"# none\nsearch example.com\noptions ndots:2\n", "0.0.0.0", "0.0.0.0", 0},
        {"nameserver\t192.0.2.53\n", "192.0.2.53", "0.0.0.0", 1},
        {nullptr, "0.0.0.0", "0.0.0.0", 0},
    };
    for (const auto& c : cases) {
        QFile::remove(mdlZLAdmin::ResolvConfFile);
        if (c.file)
            writeFile(mdlZLAdmin::ResolvConfFile, c.file);
        QString primary = QStringLiteral("x"), secondary = QStringLiteral("y");
        mdlZLAdmin::GetDnsServers(primary, secondary);
        EXPECT_EQ(primary, QLatin1String(c.primary)) << (c.file ? c.file : "no file");
        EXPECT_EQ(secondary, QLatin1String(c.secondary)) << (c.file ? c.file : "no file");
        QString first;
        QStringList list;
        EXPECT_EQ(mdlZLAdmin::ListDnsServers(first, list), c.count);
        EXPECT_GE(list.size(), 1);  // one empty entry when none
    }
}

TEST_F(SystemHelpers, DialUpEntriesAddedAfterWhatTheComboHolds)
{
    QComboBox combo;
    combo.addItem(QStringLiteral("(none)"));
    mdlZLAdmin::FillDialUpEntries(combo);  // no peers folder: unchanged
    EXPECT_EQ(combo.count(), 1);
    FixtureModes::Folder(mdlZLAdmin::DialUpPeersFolder + QStringLiteral("sub"));
    for (const char* name : {"provider", "backup line", ".hidden"})
        writeFile(mdlZLAdmin::DialUpPeersFolder + QLatin1String(name), "noauth\n");
    mdlZLAdmin::FillDialUpEntries(combo);
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("(none)"), QStringLiteral("backup line"), QStringLiteral("provider")}));
    EXPECT_EQ(mdlZLAdmin::TextBeforeNul(QStringLiteral("10.0.0.1") + QChar(0) + QStringLiteral("junk")),
              QStringLiteral("10.0.0.1"));
    EXPECT_EQ(mdlZLAdmin::BytesToText(QByteArray("entry\0rest", 10)), QStringLiteral("entry"));
}

TEST_F(SystemHelpers, SafeNamesOfDisplayNames)
{
    const struct {
        const char* text;
        const char* safe;
    } cases[] = {
        {"Smith, John (Ops)", "smith_john_ops"},  // "__" joined only at the end
        {"a--b___c", "a-b_c"},
        {"_x-_y_", "_x-_y_"},                    // not trimmed, "-" and "_" kept apart
        {"Café Müller", "caf_mller"},  // letters outside A to Z dropped
        {"tab	here!?", "tabhere"},
        {"v1.2 (beta)", "v1_2_beta"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mdlZLAdmin::MakeSafeName(QString::fromUtf8(c.text)), QLatin1String(c.safe)) << c.text;
}

TEST_F(SystemHelpers, AMissingHelpFileShowsNoMessage)
{
    ScriptedPrompt prompt;
    prompt.shellOpenWorks = false;  // no zl.chm in the program folder
    mdlZLAdmin::online_help();
    EXPECT_EQ(prompt.opened.size(), 1);
    EXPECT_TRUE(prompt.opened.value(0).endsWith(QStringLiteral("zl.chm")));
    EXPECT_TRUE(prompt.boxes.isEmpty()) << prompt.titles().join(' ').toStdString();
}

// systemd starts the service program as its unit's account in the service
// run modes (the last User= line; root without one); in "Application", with
// no unit, or with an account this machine lacks, the program's own.
TEST_F(SystemHelpers, TheFamilysAccountByTheRunMode)
{
    const uid_t own = ::geteuid();
    const uid_t nobody = ::getpwnam("nobody")->pw_uid;
    const uid_t daemon = ::getpwnam("daemon")->pw_uid;
    const struct {
        const char* runType;
        const char* unit;  // nullptr: no unit file
        uid_t account;
    } cases[] = {
        {"Application", "[Service]\nUser=nobody\n", own},
        {"ZLService", "[Service]\nUser=nobody\n", nobody},
        {"NTService", "[Service]\nType=simple\nUser=daemon\nRestart=no\n", daemon},
        {"ZLService", "[Service]\nUser=daemon\n  User=nobody  \n", nobody},
        {"NTService", "[Service]\nExecStart=\"/opt/zl/zephlink\"\n", 0},
        {"ZLService", nullptr, own},
        {"ZLService", "[Service]\nUser=no-such-account-here\n", own},
    };
    for (const auto& c : cases) {
        QFile::remove(ServiceHost::UnitFileName(QStringLiteral("zephlink")));
        if (c.unit)
            writeFile(ServiceHost::UnitFileName(QStringLiteral("zephlink")), c.unit);
        ctx().Run_Type = QLatin1String(c.runType);
        EXPECT_EQ(mdlZLAdmin::FamilyAccount(), c.account) << c.runType << " " << (c.unit ? c.unit : "no unit");
    }
}

// The status flags count the family's account: run by its own account the
// program sees its own family, not nobody's stand-in for a connector; with
// the service a unit of nobody's, nobody's processes are the family.
TEST_F(SystemHelpers, RunningProgramsOfTheFamilysAccount)
{
    if (!OtherAccountProcess::Possible())
        GTEST_SKIP() << "another account's process needs root and setpriv";
    const QString oldSystemctl = ServiceHost::SystemctlProgram();
    ServiceHost::SetSystemctlProgram(binDir() + QStringLiteral("/../peers-bin/svcstate/systemctl"));
    const QString prog = path(QStringLiteral("prog/"));
    FixtureModes::Folder(prog);
    for (const char* name : {"zlconnector3", "zlmonitor"})
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), prog + QLatin1String(name)));
    ctx().Prog_Dir = prog;
    QProcess own;
    own.start(prog + QStringLiteral("zlconnector3"), {QStringLiteral("300")});
    ASSERT_TRUE(own.waitForStarted(5000));
    OtherAccountProcess standIn;
    ASSERT_TRUE(standIn.Start(prog + QStringLiteral("zlmonitor"), QStringLiteral("zlconnector2"), home(), false));
    ASSERT_TRUE(waitFor([&] {
        return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(own.processId())).endsWith(QLatin1String("/zlconnector3"));
    }));
    writeFile(ServiceHost::UnitFileName(QStringLiteral("zephlink")), "[Service]\nUser=nobody\n");

    ctx().Run_Type = QStringLiteral("Application");
    mdlZLAdmin::FindRunningPrograms(QStringLiteral("current"));
    EXPECT_TRUE(mdlZLAdmin::ConnectorRunning[3]);
    EXPECT_FALSE(mdlZLAdmin::ConnectorRunning[2]);
    ctx().Run_Type = QStringLiteral("ZLService");
    mdlZLAdmin::FindRunningPrograms(QStringLiteral("current"));
    EXPECT_FALSE(mdlZLAdmin::ConnectorRunning[3]);
    EXPECT_TRUE(mdlZLAdmin::ConnectorRunning[2]);
    // The program's own account counts again afterwards.
    EXPECT_EQ(FamilyAccount(), ::geteuid());

    own.kill();
    own.waitForFinished(5000);
    ServiceHost::SetSystemctlProgram(oldSystemctl);
}

}  // namespace
