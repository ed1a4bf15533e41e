// The static nodes of the settings tree as each kind of login sees them. The
// expected child lists are written out here from the tree's definition, not
// taken from the node table, so that a wrong row, a wrong gate or a wrong
// order shows up as a differing list.
#include "support/ZlTest.h"

#include "admin/tree/TreeNodes.h"
#include "shared/widgets/ZlTree.h"
#include "shared/widgets/mdlZLAdminShared.h"

#include <QSet>

namespace {

using zladmin::tree::TreeState;

class StaticNodes : public ZlTest {
protected:
    void TearDown() override
    {
        mdlZLAdmin::LoginRights = 0;
        ZlTest::TearDown();
    }

    void build(qint32 rights, TreeState state = {})
    {
        mdlZLAdmin::LoginRights = rights;
        tree.Clear();
        zladmin::tree::AddStaticNodes(tree, state);
    }

    // The texts of the children of the node at path ("" for the root's),
    // found by texts as the dispatch finds them; {"<missing>"} when the path
    // does not exist.
    QStringList children(const QString& path) const
    {
        QTreeWidgetItem* item = tree.topLevelItem(0);
        if (!path.isEmpty()) {
            for (const QString& text : path.split(QLatin1Char('\\'))) {
                QTreeWidgetItem* found = nullptr;
                for (int i = 0; item && i < item->childCount() && !found; ++i)
                    if (item->child(i)->text(0) == text)
                        found = item->child(i);
                item = found;
            }
        }
        if (!item)
            return {QStringLiteral("<missing>")};
        QStringList texts;
        for (int i = 0; i < item->childCount(); ++i)
            texts << item->child(i)->text(0);
        return texts;
    }

    ZlTree tree;
};

const QStringList kMissing{QStringLiteral("<missing>")};
const QStringList kExchange{"All", "Settings", "Security", "Connectors", "Carriers", "Recipients", "Groups",
                            "Display Groups", "Templates", "Messages", "Advanced Ascii Polling", "On-Call Schedule",
                            "Ad-Hoc Map", "Mailboxes", "Lookup Table"};
const QStringList kMailLogs{"General", "SMTP Outgoing", "SMTP Incoming", "POP Client", "POP Server"};

QStringList ConnectorTexts(const QString& first = {})
{
    QStringList texts;
    if (!first.isEmpty())
        texts << first;
    for (int n = 1; n <= 16; ++n)
        texts << QStringLiteral("Connector%1").arg(n);
    return texts;
}

TEST_F(StaticNodes, KeysAreUniqueAndEveryParentComesFirst)
{
    QSet<QString> seen;
    for (const auto& node : zladmin::tree::StaticNodes()) {
        EXPECT_FALSE(seen.contains(node.key)) << node.key.toStdString();
        EXPECT_TRUE(node.parent.isEmpty() || seen.contains(node.parent)) << node.key.toStdString();
        EXPECT_GE(node.image, 1);
        EXPECT_LE(node.image, ZlTree::ImageCount);
        seen.insert(node.key);
    }
    build(1);
    EXPECT_EQ(tree.Count(), 1 + 13 + 43 + 32 + 26 + 100 + 4 + 33 + 27 + 1);
}

TEST_F(StaticNodes, AdministratorSeesEveryBranchInOrder)
{
    build(1);
    EXPECT_EQ(tree.Text("zlroot"), QStringLiteral("Zephlink"));
    const QList<std::pair<QString, QStringList>> expected = {
        {"", {"Program", "Database", "Scheduler", "Interfaces", "Connectors", "Carriers", "Recipients", "Groups",
              "Display-groups", "Logging", "Reports", "Help"}},
        {"Program", {"Settings", "Template", "Global Log", "Security", "Tools"}},
        {"Program\\Security", {"Settings", "Users", "Log"}},
        {"Program\\Tools", {"File Versions", "Serial Port Scan", "TCP Port Scan", "DNS Lookup"}},
        {"Database", {"Settings", "SQL Server", "Status", "Tools", "Synchronization"}},
        {"Database\\Tools", {"Export", "Import", "Rebuild Database"}},
        {"Database\\Tools\\Export", kExchange + QStringList{"PinInfo"}},
        {"Database\\Tools\\Import", kExchange + QStringList{"Recipients (simplified)"}},
        {"Database\\Synchronization", {"Export", "Import"}},
        {"Scheduler", {"Settings", "Status", "Log"}},
        {"Interfaces", {"Global", "RizEdavi", "RovErid", "DazAzuzaz", "VedEzo", "ZovEra", "GUI Client"}},
        {"Interfaces\\Global", {"Status"}},
        {"Interfaces\\RizEdavi", {"Settings", "Template", "Status", "Log"}},
        {"Interfaces\\RizEdavi\\Settings\\Advanced Polling",
         {"Files", "Symbols", "Record", "Recipient", "Sender", "Message"}},
        {"Interfaces\\RovErid\\Settings", {"AdHoc", "Domain POP", "DUN"}},
        {"Interfaces\\RovErid\\Log", kMailLogs},
        {"Interfaces\\DazAzuzaz\\Settings", {"Symbols", "Record", "Recipient", "Sender", "Message"}},
        {"Interfaces\\VedEzo\\Settings", {"AdHoc"}},
        {"Interfaces\\ZovEra", {"Settings", "Template", "Status", "Log"}},
        {"Interfaces\\GUI Client\\Settings", {}},
        {"Connectors", ConnectorTexts("Global")},
        {"Connectors\\Global", {"Settings", "Status"}},
        {"Connectors\\Connector16", {"Settings", "Template", "2-Way", "Status", "Log"}},
        {"Carriers", {}},
        {"Logging", {"Settings", "Global", "Scheduler", "RizEdavi", "RovErid", "DazAzuzaz", "VedEzo", "ZovEra",
                     "GUI Client", "Connectors", "Audit"}},
        {"Logging\\RovErid", kMailLogs},
        {"Logging\\Connectors", ConnectorTexts()},
        {"Reports", {"Sent Messages", "Pending Messages", "Statistics", "Carrier List", "Recipient List", "Group List",
                     "Display Group List"}},
        {"Reports\\Sent Messages", {"Carrier", "Connector", "Interface", "List", "Recipient", "Sender", "Station"}},
        {"Reports\\Pending Messages", {"Carrier", "Interface", "List", "Recipient", "Sender", "Station"}},
        {"Reports\\Statistics", {"Carrier", "Connector", "Interface", "Recipient", "Sender", "Station"}},
    };
    for (const auto& [path, texts] : expected)
        EXPECT_EQ(children(path), texts) << path.toStdString();
    EXPECT_EQ(tree.FullPath("dazazuzaz_sender"), QStringLiteral("Zephlink\\Interfaces\\DazAzuzaz\\Settings\\Sender"));
}

TEST_F(StaticNodes, RightsAndStateCutTheBranches)
{
    struct Case {
        qint32 rights;
        TreeState state;
        QString path;
        QStringList texts;
    };
    const TreeState live;
    const TreeState archive{true, true, false};
    const TreeState server{false, true, true};
    const TreeState workstation{false, false, false};
    const QStringList objects{"Carriers", "Recipients", "Groups", "Display-groups"};
    const QList<Case> cases = {
        // Reports alone: every top-level branch, inside only what reports may see.
        {1024, live, "", {"Program", "Database", "Scheduler", "Interfaces", "Connectors", "Carriers", "Recipients",
                          "Groups", "Display-groups", "Logging", "Reports", "Help"}},
        {1024, live, "Program", {"Global Log"}},
        {1024, live, "Database", {"Status"}},
        {1024, live, "Scheduler", {"Status", "Log"}},
        {1024, live, "Interfaces\\RizEdavi", {"Status", "Log"}},
        {1024, live, "Interfaces\\RovErid\\Log", kMailLogs},
        {1024, live, "Interfaces\\VedEzo", {"Status", "Log"}},
        {1024, live, "Connectors\\Global", {"Status"}},
        {1024, live, "Connectors\\Connector3", {"Status", "Log"}},
        {1024, live, "Logging", {"Global", "Scheduler", "RizEdavi", "RovErid", "DazAzuzaz", "VedEzo", "ZovEra",
                                 "GUI Client", "Connectors"}},
        // Interfaces alone.
        {2, live, "", QStringList{"Interfaces"} + objects + QStringList{"Logging", "Help"}},
        {2, live, "Interfaces\\DazAzuzaz\\Settings", {"Symbols", "Record", "Recipient", "Sender", "Message"}},
        {2, live, "Logging", {"RizEdavi", "RovErid", "DazAzuzaz", "VedEzo", "ZovEra", "GUI Client"}},
        // Connectors alone: global settings yes, a connector's own pages no.
        {4, live, "", QStringList{"Connectors"} + objects + QStringList{"Logging", "Help"}},
        {4, live, "Connectors\\Global", {"Settings", "Status"}},
        {4, live, "Connectors\\Connector1", {"Status", "Log"}},
        {4, live, "Logging", {"Connectors"}},
        // A right that opens no static branch.
        {8, live, "", objects + QStringList{"Help"}},
        {8 + 32, archive, "", objects + QStringList{"Help"}},
        // Archive mode: the database without its live parts, objects, reports.
        {1, archive, "", QStringList{"Database"} + objects + QStringList{"Reports", "Help"}},
        {1, archive, "Database", {"SQL Server", "Status", "Tools"}},
        {1, archive, "Database\\Tools", {"Export", "Import", "Rebuild Database"}},
        {1024, archive, "Reports\\Statistics", {"Carrier", "Connector", "Interface", "Recipient", "Sender", "Station"}},
        // The server database has no rebuild; a workstation no SQL Server node.
        {1, server, "Database\\Tools", {"Export", "Import"}},
        {1, server, "Database", {"Settings", "SQL Server", "Status", "Tools", "Synchronization"}},
        {1, workstation, "Database", {"Settings", "Status", "Tools", "Synchronization"}},
    };
    for (const Case& c : cases) {
        build(c.rights, c.state);
        EXPECT_EQ(children(c.path), c.texts) << c.rights << " " << c.path.toStdString();
    }
}

}  // namespace
