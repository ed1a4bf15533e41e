// The system helpers the pages take defaults from: the DNS servers of the
// machine's resolver file (the primary/secondary rule, an unreadable file),
// and the dial-up entries (pppd's peers) added to a combo box after what it
// holds; plus the text cut at a NUL or a zero byte; the safe names made of
// display names; and the help file that is not there.
#include "support/ScriptedPrompt.h"
#include "support/ZlTest.h"

#include "admin/shell/mdlZLAdmin.h"

#include <QComboBox>
#include <QDir>

namespace {

class SystemHelpers : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        mdlZLAdmin::ResolvConfFile = path(QStringLiteral("resolv.conf"));
        mdlZLAdmin::DialUpPeersFolder = path(QStringLiteral("peers/"));
    }
    void TearDown() override
    {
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
    QDir().mkpath(mdlZLAdmin::DialUpPeersFolder + QStringLiteral("sub"));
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

}  // namespace
