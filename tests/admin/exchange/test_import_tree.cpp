// The settings tree during the imports that add object nodes, on both
// engines: while the rows are read the tree does not repaint and the branch
// the import names is unsorted and collapsed (the Recipients branch also for
// the group and display-group headers); afterwards the tree paints again,
// the branch is sorted with the new nodes in their places and stays
// collapsed.
#include "ExchangeFixture.h"

#include "admin/exchange/CarriersFile.h"
#include "admin/exchange/GroupsFile.h"
#include "admin/exchange/UsersFile.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/ObjectBranches.h"
#include "shared/widgets/ZlTree.h"

using namespace zladmin;
using exchange::kUserFullName;
using exchange::kUserKey;

namespace {

class ImportTree : public ExchangeFixture {};

QByteArray carrierRow(const char* key)
{
    return QByteArray("\"") + key + "\",\"\",\"\",0,\"\",\"\",\"\",#FALSE#,\"tap\",0,\"\",0,#FALSE#,\"\",100\r\n";
}

TEST_P(ImportTree, TheBranchIsCollapsedAndTheTreeUnpaintedWhileTheRowsComeIn)
{
    const QByteArray carriersHeader =
        "\"carrier\",\"phone_number\",\"modem_settings\",\"maxchars\",\"init_string\",\"username\",\"password\",\"pulse\","
        "\"dial_type\",\"message_limit\",\"failover\",\"max_pin_length\",\"relay_mail\",\"relay_server\",\"priority\"\r\n";
    const auto people = [](const char* a, const char* b) {
        return "1000\r\n" + usersHeader() + usersRow({{kUserKey, QString("\"%1\"").arg(a)}, {kUserFullName, "\"A\""}}) +
               usersRow({{kUserKey, QString("\"%1\"").arg(b)}, {kUserFullName, "\"B\""}});
    };
    const QString recipients = tree::BranchOf(tree::ObjectKind::Recipient).rootKey;
    const struct {
        void (*importIt)(QString&);
        const char* file;
        QByteArray text;
        const char* progress;  // a row's wait text begins so
        QString branch;        // held collapsed
        QString parent;        // of the new nodes
        QStringList added;     // their keys in the order they end in
    } cases[] = {
        {import_carriers, "carriers.csv", "1000\r\n" + carriersHeader + carrierRow("zed") + carrierRow("abe"),
         "Importing Carrier:", tree::BranchOf(tree::ObjectKind::Carrier).rootKey,
         tree::BranchOf(tree::ObjectKind::Carrier).rootKey, {"carrier_abe", "carrier_zed"}},
        {import_users, "recipients.csv", people("zoe", "amy"), "Importing Recipient: ", recipients, recipients,
         {"recipient_amy", "recipient_zoe"}},
        {import_groups, "group-headers.csv", people("zgroup", "agroup"), "Importing Group Header: ", recipients,
         tree::BranchOf(tree::ObjectKind::Group).rootKey, {"group_agroup", "group_zgroup"}},
        {import_display_groups, "display-group-headers.csv", people("zview", "aview"),
         "Importing Display Group Header: ", recipients, tree::BranchOf(tree::ObjectKind::DisplayGroup).rootKey,
         {"display_group_aview", "display_group_zview"}},
    };
    ZlTree& tree = MainWindow()->tree()->tree;
    mdlZLAdmin::ImportOption = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(file(c.file), c.text);
        ASSERT_TRUE(tree.Exists(c.branch));
        tree.SetExpanded(c.branch, true);
        ASSERT_TRUE(tree.updatesEnabled());
        ASSERT_TRUE(tree.Sorted(c.branch));
        int seen = 0;
        bool painting = true, sorted = true, expanded = true;
        shell.onWait = [&](const QString& text) {
            if (!text.startsWith(QLatin1String(c.progress)))
                return;
            ++seen;
            painting = tree.updatesEnabled();
            sorted = tree.Sorted(c.branch);
            expanded = tree.Expanded(c.branch);
        };
        QString f = folder();
        c.importIt(f);
        shell.onWait = nullptr;
        QFile::remove(file(c.file));
        ASSERT_GE(seen, 1);
        EXPECT_FALSE(painting);
        EXPECT_FALSE(sorted);
        EXPECT_FALSE(expanded);
        EXPECT_TRUE(tree.updatesEnabled());
        EXPECT_TRUE(tree.Sorted(c.branch));
        EXPECT_FALSE(tree.Expanded(c.branch));
        QStringList ours;
        for (const QString& key : tree.ChildKeys(c.parent))
            if (c.added.contains(key))
                ours << key;
        EXPECT_EQ(ours, c.added);
    }
    // The wait window the imports unloaded goes once the loop would run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AdminFixture::screenshot(MainWindow(), "tadmin-after-imports");
}

}  // namespace

ZL_DB_ENGINES(ImportTree);
